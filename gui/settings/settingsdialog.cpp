#include "gui/settings/settingsdialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <exception>
#include <unistd.h>

#include "engine/localisation/language.h"
#include "gui/settings/custommessagedialog.h"
#include "gui/settings/integerspinedit.h"
#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"

namespace {

constexpr int clientWidth = 366;
constexpr int clientHeight = 242;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
QString translated(const char* english) {
    return fromUtf8(sievegate::TranslateText(english));
}

} // namespace

std::function<bool(const QString&)> SettingsDialog::StartNewProcess =
    [](const QString& programFile) { return QProcess::startDetached(programFile, {}); };

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(false);
    // A fixed-size window with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont dialogFont = font();
    dialogFont.setPixelSize(fontPixelSize);
    setFont(dialogFont);
    setFixedSize(clientWidth, clientHeight);

    createControls();
    FormCreate();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SettingsDialog::createControls() {
    const auto label = [this](const char* name, const char* caption, int left, int top) {
        auto* control = new QLabel(QString::fromLatin1(caption), this);
        control->setObjectName(QString::fromLatin1(name));
        control->move(left, top);
        control->adjustSize();
        return control;
    };
    const auto spinEdit = [this](const char* name, int top) {
        auto* control = new IntegerSpinEdit(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(152, top, 200, 22);
        return control;
    };
    const auto edit = [this](const char* name, int top) {
        auto* control = new QLineEdit(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(152, top, 200, 21);
        return control;
    };
    const auto button = [this](const char* name, const char* caption, int left, int width) {
        auto* control = new QPushButton(QString::fromLatin1(caption), this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(left, 204, width, 25);
        // Enter presses no button of this dialog.
        control->setAutoDefault(false);
        control->setDefault(false);
        return control;
    };

    Label1 = label("Label1", "Connect Timeout (ms):", 16, 16);
    SpinEdit1 = spinEdit("SpinEdit1", 13);
    Label2 = label("Label2", "Read Timeout (ms):", 16, 48);
    SpinEdit2 = spinEdit("SpinEdit2", 45);
    Label5 = label("Label5", "User Agent:", 16, 80);
    Edit2 = edit("Edit2", 77);
    Label3 = label("Label3", "Test URL:", 16, 112);
    Edit1 = edit("Edit1", 109);
    Label4 = label("Label4", "Default Protocol:", 16, 144);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false); // a choice of the items, no typing
    ComboBox1->addItems({QStringLiteral("http"), QStringLiteral("socks4"),
                         QStringLiteral("socks4a"), QStringLiteral("socks5")});
    ComboBox1->setGeometry(152, 141, 200, 21);
    Label6 = label("Label6", "Multi-Threading:", 16, 176);
    CheckBox1 = new QCheckBox(QStringLiteral("Enable"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(153, 175, 97, 17);
    Button3 = button("Button3", "Reset to Defaults", 16, 109);
    Button1 = button("Button1", "OK", 152, 95);
    Button2 = button("Button2", "Cancel", 257, 95);

    // Tab order follows the rows from top to bottom.
    QWidget* order[] = {SpinEdit1, SpinEdit2, Edit2,   Edit1,  ComboBox1,
                        CheckBox1, Button3,   Button1, Button2};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    SpinEdit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &SettingsDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &SettingsDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &SettingsDialog::Button3Click);
}

void SettingsDialog::FormCreate() {
    // Filled from the values in effect, not from the file.
    const auto settings = sievegate::CurrentSettings();
    SpinEdit1->setValue(settings->ConnectionTimeout);
    SpinEdit2->setValue(settings->ResponseTimeout);
    Edit1->setText(fromUtf8(settings->TestURL));
    Edit2->setText(fromUtf8(settings->UserAgent));
    // A long text shows its beginning, not its end.
    Edit1->setCursorPosition(0);
    Edit2->setCursorPosition(0);
    CheckBox1->setChecked(settings->MultiThread);
    // Only an exact match (letter case included) is selected; otherwise the
    // first item stays.
    const int match = ComboBox1->findText(fromUtf8(settings->DefaultProtocol),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
    ComboBox1->setCurrentIndex(match >= 0 ? match : 0);
}

void SettingsDialog::FormResize() {
    // The protocol's text is never shown highlighted.
    if (QLineEdit* text = ComboBox1->lineEdit())
        text->deselect();
}

void SettingsDialog::FormClose(QCloseEvent* event) {
    // Every way of closing frees the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
    FormClose(event);
}

void SettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void SettingsDialog::reject() {
    close();
}

void SettingsDialog::Button1Click() {
    sievegate::SettingsValues values;
    values.ConnectionTimeout = SpinEdit1->value();
    values.ResponseTimeout = SpinEdit2->value();
    values.TestURL = Edit1->text().toStdString();
    values.UserAgent = Edit2->text().toStdString();
    values.DefaultProtocol = ComboBox1->currentText().toStdString();
    values.MultiThread = CheckBox1->isChecked();
    sievegate::WriteSettingsValues(sievegate::SettingsFile(), values);

    // Multi-threading takes effect together with its key, before the save: a
    // failed save leaves the other values as they were, but not this one.
    sievegate::SettingsValues multiThreadOnly = *sievegate::CurrentSettings();
    multiThreadOnly.MultiThread = values.MultiThread;
    sievegate::ReplaceSettings(std::move(multiThreadOnly));

    try {
        sievegate::SaveSettingsFile();
    } catch (const std::exception& error) {
        // The dialog stays open; the store keeps the new values for the next save.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromUtf8(error.what()), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SaveErrorBox"));
        box.exec();
        return;
    }

    sievegate::ReplaceSettings(std::move(values));
    close();
}

void SettingsDialog::Button2Click() {
    close();
}

void SettingsDialog::Button3Click() {
    const int answer =
        CustomMessageDialog(translated("Restart Application?"), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No, translated("Confirmation"),
                            {translated("Yes"), translated("No")}, this);
    if (answer != mrYes)
        return;

    // A file that is already gone, or cannot be deleted, is no error: the new
    // process then reads what is there.
    const std::string fileName = sievegate::DataFolder() + sievegate::SettingsFileName;
    ::unlink(fileName.c_str());

    QCoreApplication::processEvents();
    StartNewProcess(QCoreApplication::applicationFilePath());
    // The running program ends the usual way; nothing is saved and a check that
    // is under way is not waited for.
    QCoreApplication::quit();
}
