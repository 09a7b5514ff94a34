#include "gui/main/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <string>

#include "gui/main/imagelist.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/sievegateapplication.h"
#include "engine/info/programidentity.h"
#include "engine/info/versioninfo.h"
#include "engine/localisation/language.h"
#include "engine/settings/settingsfile.h"

namespace {

// Sizes in pixels at 96 dots per inch; Qt scales them for the screen.
constexpr int clientWidth = 695;
constexpr int clientHeight = 521;
constexpr int panelHeight = 38;
constexpr int buttonWidth = 85;
constexpr int buttonHeight = 32;
constexpr int gap = 3;
constexpr int statusBarHeight = 19;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch

QAction* separator(QMenu* menu) {
    return menu->addSeparator();
}

QAction* command(QMenu* menu, const QString& caption, int image = -1) {
    QAction* action = menu->addAction(caption);
    if (image >= 0)
        action->setIcon(imagelist::Icon(image));
    return action;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AppForm"));
    setWindowIcon(imagelist::ApplicationIcon());
    // The sizes of the controls are made for this font; the list's row height
    // is taken from it.
    QFont windowFont = font();
    windowFont.setPixelSize(fontPixelSize);
    setFont(windowFont);

    m_model = new ProxyListModel(this);
    createMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createPanel();
    createList();
    layout->addWidget(Panel1);
    auto* listHolder = new QWidget(central);
    auto* listLayout = new QVBoxLayout(listHolder);
    listLayout->setContentsMargins(gap, 0, gap, gap);
    listLayout->addWidget(ListView1);
    layout->addWidget(listHolder, 1);
    setCentralWidget(central);

    createStatusBar();
    createDialogs();

    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    connect(TimerChecker, &QTimer::timeout, this, &MainWindow::TimerCheckerTimer);

    // An error of the creation steps is shown, and the window is still made,
    // with the steps after the failing one left out.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        SievegateApplication::ShowException(QString::fromUtf8(error.what()));
    }
    TimerChecker->start();
    placeOnScreen();
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    File1 = MainMenu1->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    Clear1 = command(File1, QStringLiteral("Clear"), imagelist::ImageClear);
    Add1 = command(File1, QStringLiteral("Add..."), imagelist::ImageAdd);
    Load1 = command(File1, QStringLiteral("Load..."), imagelist::ImageFolder);
    Save1 = command(File1, QStringLiteral("Save..."), imagelist::ImageSave);
    N1 = separator(File1);
    Settings1 = command(File1, QStringLiteral("Settings..."), imagelist::ImageSettings);
    N2 = separator(File1);
    Exit1 = command(File1, QStringLiteral("Exit"), imagelist::ImageExit);

    Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help2 = command(Help1, QStringLiteral("Online Help"), imagelist::ImageHelp);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::ApplicationShortcut);
    N3 = separator(Help1);
    UpdateNotifications1 = command(Help1, QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false); // until the update check enables it
    UpdateNotificationsBar = separator(Help1);
    SendFeedback1 = command(Help1, QStringLiteral("Send &Feedback..."), imagelist::ImageFeedback);
    About1 = command(Help1, QStringLiteral("&About..."), imagelist::ImageAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    CheckSelected1 = command(PopupMenu1, QStringLiteral("Check"));
    ShowResult1 = command(PopupMenu1, QStringLiteral("Show Result"));
    N4 = separator(PopupMenu1);
    CopyProxyServer1 = command(PopupMenu1, QStringLiteral("Copy Proxy Server"));
    CopyStatus1 = command(PopupMenu1, QStringLiteral("Copy Status"));
    CopyError1 = command(PopupMenu1, QStringLiteral("Copy Error"));
    N5 = separator(PopupMenu1);
    Delete1 = command(PopupMenu1, QStringLiteral("Delete"));
    DeleteAll1 = command(PopupMenu1, QStringLiteral("Delete All"));

    const struct {
        QAction* action;
        const char* name;
        void (MainWindow::*handler)();
    } commands[] = {
        {Clear1, "Clear1", &MainWindow::Clear1Click},
        {Add1, "Add1", &MainWindow::Add1Click},
        {Load1, "Load1", &MainWindow::Load1Click},
        {Save1, "Save1", &MainWindow::Save1Click},
        {Settings1, "Settings1", &MainWindow::Settings1Click},
        {Exit1, "Exit1", &MainWindow::Exit1Click},
        {Help2, "Help2", &MainWindow::Help2Click},
        {UpdateNotifications1, "UpdateNotifications1", &MainWindow::UpdateNotifications1Click},
        {SendFeedback1, "SendFeedback1", &MainWindow::SendFeedback1Click},
        {About1, "About1", &MainWindow::About1Click},
        {CheckSelected1, "CheckSelected1", &MainWindow::CheckSelected1Click},
        {ShowResult1, "ShowResult1", &MainWindow::ShowResult1Click},
        {CopyProxyServer1, "CopyProxyServer1", &MainWindow::CopyProxyServer1Click},
        {CopyStatus1, "CopyStatus1", &MainWindow::CopyStatus1Click},
        {CopyError1, "CopyError1", &MainWindow::CopyError1Click},
        {Delete1, "Delete1", &MainWindow::Delete1Click},
        {DeleteAll1, "DeleteAll1", &MainWindow::DeleteAll1Click},
    };
    for (const auto& c : commands) {
        c.action->setObjectName(QLatin1String(c.name));
        connect(c.action, &QAction::triggered, this, c.handler);
    }
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    UpdateNotificationsBar->setObjectName(QStringLiteral("UpdateNotificationsBar"));
    N4->setObjectName(QStringLiteral("N4"));
    N5->setObjectName(QStringLiteral("N5"));
    // F1 must work with the menu closed: the action lives in the window too.
    addAction(Help2);
}

void MainWindow::createPanel() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(panelHeight);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);

    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        int image;
        void (MainWindow::*handler)();
    } buttons[] = {
        {&Button5, "Button5", "Clear", imagelist::ImageClear, &MainWindow::Button5Click},
        {&Button1, "Button1", "Add", imagelist::ImageAdd, &MainWindow::Button1Click},
        {&Button4, "Button4", "Load", imagelist::ImageFolder, &MainWindow::Button4Click},
        {&Button3, "Button3", "Save", imagelist::ImageSave, &MainWindow::Button3Click},
        {&Button6, "Button6", "Settings", imagelist::ImageSettings, &MainWindow::Button6Click},
        {&ButtonStart, "ButtonStart", "Start", imagelist::ImageNextArrow,
         &MainWindow::ButtonStartClick},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(imagelist::Icon(b.image), QLatin1String(b.caption), Panel1);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(buttonWidth, buttonHeight);
        button->setIconSize(QSize(20, 20));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
        row->addWidget(button);
        *b.button = button;
    }
    QFont bold = ButtonStart->font();
    bold.setBold(true);
    ButtonStart->setFont(bold);
    row->addStretch(1);
}

void MainWindow::createList() {
    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSortingEnabled(false);
    ListView1->setWordWrap(false);
    ListView1->setCornerButtonEnabled(false);
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    ListView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListView1->setIconSize(QSize(16, 16));

    // Every row has the same height, fixed: the view then never measures rows,
    // which keeps a list of a million rows as quick as a short one.
    QHeaderView* rows = ListView1->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(qMax(18, ListView1->fontMetrics().height() + 4));

    QHeaderView* columns = ListView1->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->resizeSection(ProxyListModel::ColumnProxyServer, 323);
    columns->resizeSection(ProxyListModel::ColumnStatus, 140);
    columns->resizeSection(ProxyListModel::ColumnError, 200);

    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
}

void MainWindow::createStatusBar() {
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(statusBarHeight);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(m_statusPanel, 1);
}

void MainWindow::createDialogs() {
    // Kept for the life of the window, so each opens with the name chosen last.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // No default suffix here: the dialog would put it on every typed name
    // without a dot, and files named without an extension, common on this
    // system, could not be opened by name. Load1Click adds "txt" itself, only
    // to a name that names no file; a name that names none is the load's error.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    // "*" rather than "*.*": on this system a name needs no dot.
    OpenDialog1->setNameFilters({QStringLiteral("Any File (*)")});

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("csv"));
    SaveDialog1->setNameFilters(
        {QStringLiteral("CSV File (*.csv)"), QStringLiteral("Any File (*)")});
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveDialog1->setSizeGripEnabled(true);
}

void MainWindow::placeOnScreen() {
    // The client area is the part below the menu bar.
    resize(clientWidth, clientHeight + MainMenu1->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

void MainWindow::FormCreate() {
    // Who the program is, from the version record of its own file: company
    // and product name, the version text and the application caption.
    const std::string programFile = sievegate::ProgramFilePath();
    const sievegate::ProgramIdentity identity = sievegate::ReadProgramIdentity(programFile);
    setWindowTitle(QString::fromStdString(identity.ApplicationCaption));
    sievegate::SetIdentity(identity);

    // 4. Files dropped on the window are taken (dropEvent).
    setAcceptDrops(true);

    // 5. The data folder and the settings read from "settings.ini" there.
    sievegate::LoadSettingsFile(programFile, identity.CompanyName, identity.ProductName);

    // 6. The language of the secondary windows, chosen by the user's language.
    sievegate::LoadLanguage("");
}

void MainWindow::setStatusText(const QString& text) {
    m_statusPanel->setText(text);
}

QString MainWindow::statusText() const {
    return m_statusPanel->text();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, whatever other windows are open.
    event->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
