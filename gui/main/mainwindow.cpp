#include "gui/main/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <string>

#include "engine/info/programidentity.h"
#include "engine/info/versioninfo.h"
#include "engine/localisation/language.h"
#include "engine/settings/settingsfile.h"
#include "gui/main/filterbar.h"
#include "gui/main/imagelist.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/main/sievegateapplication.h"

namespace sievegate {

namespace {

// Sizes in pixels at 96 dots per inch; Qt scales them for the screen.
constexpr int panelHeight = 38;
constexpr int buttonWidth = 85;
constexpr int buttonHeight = 32;
constexpr int gap = 3;
constexpr int statusBarHeight = 19;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch
// The columns' first widths, in the model's order.
constexpr int columnWidths[ProxyListModel::ColumnCount] = {323, 140, 200, 70, 110, 85, 60, 55, 115};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(imagelist::applicationIcon());
    // The sizes of the controls are made for this font; the list's row height
    // is taken from it.
    QFont windowFont = font();
    windowFont.setPixelSize(fontPixelSize);
    setFont(windowFont);

    m_model = new ProxyListModel(this);
    m_shownRows = new ShownRowsModel(m_model, this);
    createMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createButtonPanel());
    // The filter bar opens on request (Ctrl+F) between the buttons and the
    // list; until then the list lies right under the buttons.
    m_filterBar = new FilterBar(central);
    m_filterBar->hide();
    connect(m_filterBar, &FilterBar::filterChanged, this,
            [this] { m_shownRows->setFilter(m_filterBar->filter()); });
    connect(m_filterBar, &FilterBar::closeRequested, this, &MainWindow::closeFilterBar);
    connect(m_filterBar, &FilterBar::runSummaryRequested, this, &MainWindow::openRunSummary);
    layout->addWidget(m_filterBar);
    createProxyTable();
    auto* tableHolder = new QWidget(central);
    auto* tableLayout = new QVBoxLayout(tableHolder);
    tableLayout->setContentsMargins(gap, 0, gap, gap);
    tableLayout->addWidget(m_proxyTable);
    layout->addWidget(tableHolder, 1);
    setCentralWidget(central);

    createStatusBar();
    createFileDialogs();
    createListLoader();
    createPoolLink();

    // An error of the creation steps is shown, and the window is still made,
    // with the steps after the failing one left out.
    try {
        createWindow();
    } catch (const std::exception& error) {
        SievegateApplication::showException(QString::fromUtf8(error.what()));
    }
    // The update check starts a second after the window is made.
    QTimer::singleShot(1000, this, &MainWindow::startUpdateCheck);
    placeOnScreen();
}

MainWindow::~MainWindow() {
    // QWidget's destructor still closes the window and hides its children, and
    // the list's header then reports its sections resized: no slot of this
    // window, whose own members are gone by then, may run.
    m_proxyTable->horizontalHeader()->disconnect(this);
}

void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    QMenu* fileMenu = bar->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QMenu* listBarMenu = bar->addMenu(QStringLiteral("&List"));
    listBarMenu->setObjectName(QStringLiteral("listBarMenu"));
    QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));

    // Each menu's items in order; an item without a caption is a separator.
    const struct {
        QMenu* menu;
        const char* name;
        const char* caption;
        int image;
        void (MainWindow::*command)();
    } items[] = {
        {fileMenu, "clearAction", "Clear", imagelist::imageClear, &MainWindow::clearList},
        {fileMenu, "addAction", "Add...", imagelist::imageAdd, &MainWindow::addProxies},
        {fileMenu, "loadAction", "Load...", imagelist::imageFolder,
         &MainWindow::loadListFromDialog},
        {fileMenu, "saveAction", "Save...", imagelist::imageSave, &MainWindow::saveListFromDialog},
        {fileMenu, "settingsSeparator", nullptr, -1, nullptr},
        {fileMenu, "settingsAction", "Settings...", imagelist::imageSettings,
         &MainWindow::openSettings},
        {fileMenu, "exitSeparator", nullptr, -1, nullptr},
        {fileMenu, "exitAction", "Exit", imagelist::imageExit, &MainWindow::exitProgram},
        {helpMenu, "onlineHelpAction", "Online Help", imagelist::imageHelp,
         &MainWindow::openOnlineHelp},
        {helpMenu, "onlineHelpSeparator", nullptr, -1, nullptr},
        {helpMenu, "updateNotificationsAction", "Update Notifications", -1,
         &MainWindow::toggleUpdateNotifications},
        {helpMenu, "updateNotificationsSeparator", nullptr, -1, nullptr},
        {helpMenu, "sendFeedbackAction", "Send &Feedback...", imagelist::imageFeedback,
         &MainWindow::sendFeedback},
        {helpMenu, "aboutAction", "&About...", imagelist::imageAbout, &MainWindow::showAbout},
        {m_listMenu, "checkSelectedAction", "Check", -1, &MainWindow::checkSelected},
        {m_listMenu, "showResultAction", "Show Result", -1, &MainWindow::showSelectedResults},
        {m_listMenu, "copySeparator", nullptr, -1, nullptr},
        {m_listMenu, "copyProxyServerAction", "Copy Proxy Server", -1,
         &MainWindow::copyProxyServer},
        {m_listMenu, "copyStatusAction", "Copy Status", -1, &MainWindow::copyStatus},
        {m_listMenu, "copyErrorAction", "Copy Error", -1, &MainWindow::copyError},
        {m_listMenu, "deleteSeparator", nullptr, -1, nullptr},
        {m_listMenu, "deleteAction", "Delete", -1, &MainWindow::deleteSelectedRows},
        // "Delete All" is "Clear" under another caption.
        {m_listMenu, "deleteAllAction", "Delete All", -1, &MainWindow::clearList},
    };
    QAction* onlineHelp = nullptr;
    for (const auto& item : items) {
        if (!item.caption) {
            item.menu->addSeparator()->setObjectName(QLatin1String(item.name));
            continue;
        }
        QAction* action = item.menu->addAction(QLatin1String(item.caption));
        action->setObjectName(QLatin1String(item.name));
        if (item.image >= 0)
            action->setIcon(imagelist::icon(item.image));
        connect(action, &QAction::triggered, this, item.command);
        if (item.command == &MainWindow::openOnlineHelp)
            onlineHelp = action;
        else if (item.command == &MainWindow::toggleUpdateNotifications)
            m_updateNotificationsAction = action;
    }

    onlineHelp->setShortcut(QKeySequence(Qt::Key_F1));
    onlineHelp->setShortcutContext(Qt::ApplicationShortcut);
    // F1 must work with the menu closed: the action lives in the window too.
    addAction(onlineHelp);
    m_updateNotificationsAction->setCheckable(true);
    m_updateNotificationsAction->setChecked(true);
    m_updateNotificationsAction->setEnabled(false); // until the update check enables it

    createResultActions(fileMenu, listBarMenu);
}

QWidget* MainWindow::createButtonPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("buttonPanel"));
    panel->setFixedHeight(panelHeight);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);

    // Each button runs the menu command of the same caption; "Start" is its own.
    const struct {
        const char* name;
        const char* caption;
        int image;
        void (MainWindow::*command)();
    } buttons[] = {
        {"clearButton", "Clear", imagelist::imageClear, &MainWindow::clearList},
        {"addButton", "Add", imagelist::imageAdd, &MainWindow::addProxies},
        {"loadButton", "Load", imagelist::imageFolder, &MainWindow::loadListFromDialog},
        {"saveButton", "Save", imagelist::imageSave, &MainWindow::saveListFromDialog},
        {"settingsButton", "Settings", imagelist::imageSettings, &MainWindow::openSettings},
        {"startButton", "Start", imagelist::imageNextArrow, &MainWindow::startOrStop},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(imagelist::icon(b.image), QLatin1String(b.caption), panel);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(buttonWidth, buttonHeight);
        button->setIconSize(QSize(20, 20));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.command);
        row->addWidget(button);
        if (b.command == &MainWindow::startOrStop)
            m_startButton = button;
    }
    QFont bold = m_startButton->font();
    bold.setBold(true);
    m_startButton->setFont(bold);
    row->addStretch(1);
    return panel;
}

void MainWindow::createProxyTable() {
    m_proxyTable = new QTableView(this);
    m_proxyTable->setObjectName(QStringLiteral("proxyTable"));
    m_proxyTable->setModel(m_shownRows);
    m_proxyTable->setShowGrid(true);
    m_proxyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_proxyTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_proxyTable->setSortingEnabled(false);
    m_proxyTable->setWordWrap(false);
    m_proxyTable->setCornerButtonEnabled(false);
    m_proxyTable->setEditTriggers(QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed);
    m_proxyTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_proxyTable->setIconSize(QSize(16, 16));

    // Every row has the same height, fixed: the view then never measures rows,
    // which keeps a list of a million rows as quick as a short one.
    QHeaderView* rows = m_proxyTable->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(qMax(18, m_proxyTable->fontMetrics().height() + 4));

    QHeaderView* columns = m_proxyTable->horizontalHeader();
    // A click on a column's caption sorts by it; a second click reverses.
    // Cut texts show whole in their tooltips. The last column shown reaches
    // the list's right edge.
    columns->setStretchLastSection(true);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(false); // until the first click
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fact columns (Latency, Exit IP, ...) show once some row has their fact.
    for (int column = 0; column < ProxyListModel::ColumnCount; ++column) {
        columns->resizeSection(column, columnWidths[column]);
        columns->setSectionHidden(column, ProxyListModel::isFactColumn(column));
    }
    m_columnWidths.assign(std::begin(columnWidths), std::end(columnWidths));
    connect(columns, &QHeaderView::sectionResized, this, &MainWindow::keepColumnWidth);
    connect(m_model, &ProxyListModel::factColumnsChanged, this, &MainWindow::showFactColumns);
    connect(columns, &QHeaderView::sectionClicked, this, &MainWindow::sortByColumn);

    m_proxyTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_proxyTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_listMenu->popup(m_proxyTable->viewport()->mapToGlobal(at));
    });
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setFixedHeight(statusBarHeight);
    m_statusPanel = new QLabel(bar);
    m_statusPanel->setObjectName(QStringLiteral("statusPanel"));
    bar->addWidget(m_statusPanel, 1);
    connect(m_shownRows, &ShownRowsModel::orderApplied, this, &MainWindow::showShownCount);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_shownRows, signal, this, &MainWindow::showShownCount);
    connect(m_shownRows, &QAbstractItemModel::modelReset, this, &MainWindow::showShownCount);
    // A list that changes makes the last run's counts out of date.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { showRunSummary({}); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showRunSummary({}); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.column() == ProxyListModel::ColumnProxyServer)
            showRunSummary({});
    });
}

void MainWindow::createWindow() {
    // Who the program is, from the version record of its own file: company
    // and product name, the version text and the application caption.
    const std::string programFile = programFilePath();
    const ProgramIdentity identity = readProgramIdentity(programFile);
    setWindowTitle(QString::fromStdString(identity.applicationCaption));
    setIdentity(identity);

    // Files dropped on the window are taken (dropEvent).
    setAcceptDrops(true);

    // The data folder and the settings read from "settings.ini" there.
    loadSettingsFile(programFile, identity.companyName, identity.productName);
    // A settings file that could not be read is not lost; the user learns why.
    if (!settingsLoadProblem().empty())
        setStatusText(QString::fromStdString(settingsLoadProblem()));

    // The language of the secondary windows, chosen by the user's language.
    loadLanguage("");
}

void MainWindow::setStatusText(const QString& text) {
    m_statusText = text;
    // A panel no run writes to tells of the filter, which the closed filter
    // bar can't.
    m_statusPanel->setText(text.isEmpty() ? m_filterStatusText : text);
}

QString MainWindow::statusText() const {
    return m_statusPanel->text();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, whatever other windows are open.
    saveWindowState();
    event->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace sievegate
