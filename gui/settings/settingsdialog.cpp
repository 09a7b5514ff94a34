/*
 * Shows the settings in a fixed-size, non-modal dialog and writes them back on OK. The constructor
 * sets the font, makes the controls and then fills them from the settings in effect. Until OK is
 * pressed, edits live only in the controls; saveSettings then passes them to the settings store,
 * saves the file and makes them the values in effect, and closes the dialog only if the save
 * worked. Resetting takes another way: it deletes the settings file, starts a new process and
 * quits. OK, Cancel, Esc and the close box all end in closeEvent, which has the dialog freed.
 */
#include "gui/settings/settingsdialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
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
#include "engine/platform/openfileslimit.h"
#include "engine/run/checkrun.h"
#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"
#include "gui/settings/custommessagedialog.h"
#include "gui/settings/integerspinedit.h"

namespace sievegate {

namespace {

// In pixels. The controls are placed by hand without a layout, so these must agree with the
// coordinates in createControls: the buttons end at 332 + 25 = 357, 13 above the bottom edge, and
// the fields at 152 + 200 = 352, 14 from the right edge.
constexpr int clientWidth = 366;
constexpr int clientHeight = 370;
constexpr int buttonTop = 332;
// 8 * 96 / 72 = 10.67, rounded to 11. A size in pixels keeps the text in step with the fixed
// coordinates.
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
QString translated(const char* english) {
    return fromUtf8(translateText(english));
}

} // namespace

// Held in a variable, so another function can be put in its place. The default starts the program
// detached, so the new process lives on when this one quits.
std::function<bool(const QString&)> SettingsDialog::startNewProcess =
    [](const QString& programFile) { return QProcess::startDetached(programFile, {}); };

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(false);
    // A fixed-size window with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont dialogFont = font();
    dialogFont.setPixelSize(fontPixelSize);
    // Set before the controls are made: they inherit it, and the labels are sized to their text in
    // it.
    setFont(dialogFont);
    // Qt holds back the resize event of a hidden window until it is shown, so resizeEvent, which
    // reads the protocol box, runs after createControls has made that box.
    setFixedSize(clientWidth, clientHeight);

    createControls();
    fillFromSettings();

    // The centre of the dialog's own rectangle serves as the offset: with an available area of
    // 1920 x 1080 at the origin, (959, 539) minus (182, 184) puts the window at (777, 355).
    // Without a screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SettingsDialog::createControls() {
    const auto label = [this](const char* name, const char* caption, int left, int top) {
        auto* control = new QLabel(QString::fromLatin1(caption), this);
        control->setObjectName(QString::fromLatin1(name));
        control->move(left, top);
        // No layout sizes the label, so it has to be fitted to its caption here.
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
        control->setGeometry(left, buttonTop, width, 25);
        // Enter presses no button of this dialog.
        control->setAutoDefault(false);
        control->setDefault(false);
        return control;
    };

    label("connectionTimeoutLabel", "Connect Timeout (ms):", 16, 16);
    m_connectionTimeoutEdit = spinEdit("connectionTimeoutEdit", 13);
    label("responseTimeoutLabel", "Read Timeout (ms):", 16, 48);
    m_responseTimeoutEdit = spinEdit("responseTimeoutEdit", 45);
    label("userAgentLabel", "User Agent:", 16, 80);
    m_userAgentEdit = edit("userAgentEdit", 77);
    label("testUrlLabel", "Test URL:", 16, 112);
    m_testUrlEdit = edit("testUrlEdit", 109);
    label("defaultProtocolLabel", "Default Protocol:", 16, 144);
    m_defaultProtocolBox = new QComboBox(this);
    m_defaultProtocolBox->setObjectName(QStringLiteral("defaultProtocolBox"));
    m_defaultProtocolBox->setEditable(false); // a choice of the items, no typing
    m_defaultProtocolBox->addItems({QStringLiteral("http"), QStringLiteral("socks4"),
                                    QStringLiteral("socks4a"), QStringLiteral("socks5")});
    m_defaultProtocolBox->setGeometry(152, 141, 200, 21);
    label("multiThreadLabel", "Multi-Threading:", 16, 176);
    m_multiThreadBox = new QCheckBox(QStringLiteral("Enable"), this);
    m_multiThreadBox->setObjectName(QStringLiteral("multiThreadBox"));
    m_multiThreadBox->setGeometry(153, 175, 97, 17);
    QLabel* parallelChecksLabel = label("parallelChecksLabel", "Parallel checks:", 16, 208);
    m_parallelChecksEdit = spinEdit("parallelChecksEdit", 205);
    // Limits only the arrows; a number outside the range can still be typed and is brought into it
    // by saveSettings.
    m_parallelChecksEdit->setStepBounds(automaticParallelChecks, maxParallelChecks);
    // How far the width can go on this machine, as a run would fit it.
    const QString allowance =
        QStringLiteral("The open-files limit allows about %1 probes in flight.")
            .arg(CheckRun::openFilesAllowance(openFilesLimit(), openDescriptorCount()));
    // The figure is worked out once, from the descriptors open while the dialog is being built.
    parallelChecksLabel->setToolTip(allowance);
    m_parallelChecksEdit->setToolTip(allowance);
    QLabel* expectedTextLabel = label("expectedTextLabel", "Expected text:", 16, 240);
    m_expectedTextEdit = edit("expectedTextEdit", 237);
    const QString expectedTextHint =
        QStringLiteral("A page must contain this text for its proxy to count as working. "
                       "Empty: any page.");
    expectedTextLabel->setToolTip(expectedTextHint);
    m_expectedTextEdit->setToolTip(expectedTextHint);
    QLabel* countryDatabaseLabel = label("countryDatabaseLabel", "Country database:", 16, 272);
    m_countryDatabaseEdit = edit("countryDatabaseEdit", 269);
    // Narrower than edit() made it, to leave room for the button: 152 + 172 = 324, a gap of 4,
    // then 328 + 24 = 352, the same right edge as the full-width fields.
    m_countryDatabaseEdit->setGeometry(152, 269, 172, 21);
    m_countryDatabaseButton = new QPushButton(QStringLiteral("..."), this);
    m_countryDatabaseButton->setObjectName(QStringLiteral("countryDatabaseButton"));
    m_countryDatabaseButton->setGeometry(328, 269, 24, 21);
    m_countryDatabaseButton->setAutoDefault(false);
    m_countryDatabaseButton->setDefault(false);
    const QString countryDatabaseHint =
        QStringLiteral("The MaxMind country database (.mmdb) that tells each exit address's "
                       "country. Empty: the first one found in the usual places.");
    countryDatabaseLabel->setToolTip(countryDatabaseHint);
    m_countryDatabaseEdit->setToolTip(countryDatabaseHint);
    QLabel* poolDatabaseLabel = label("poolDatabaseLabel", "Pool database:", 16, 304);
    m_poolDatabaseEdit = edit("poolDatabaseEdit", 301);
    m_poolDatabaseEdit->setGeometry(152, 301, 172, 21);
    m_poolDatabaseButton = new QPushButton(QStringLiteral("..."), this);
    m_poolDatabaseButton->setObjectName(QStringLiteral("poolDatabaseButton"));
    m_poolDatabaseButton->setGeometry(328, 301, 24, 21);
    m_poolDatabaseButton->setAutoDefault(false);
    m_poolDatabaseButton->setDefault(false);
    const QString poolDatabaseHint =
        QStringLiteral("The pool file (SQLite) that records every run, made when missing; the "
                       "list then shows each known proxy's uptime and when it last worked. "
                       "Empty: no pool.");
    poolDatabaseLabel->setToolTip(poolDatabaseHint);
    m_poolDatabaseEdit->setToolTip(poolDatabaseHint);
    m_resetButton = button("resetButton", "Reset to Defaults", 16, 109);
    m_okButton = button("okButton", "OK", 152, 95);
    m_cancelButton = button("cancelButton", "Cancel", 257, 95);

    // Tab order follows the rows from top to bottom.
    QWidget* order[] = {m_connectionTimeoutEdit, m_responseTimeoutEdit,
                        m_userAgentEdit,         m_testUrlEdit,
                        m_defaultProtocolBox,    m_multiThreadBox,
                        m_parallelChecksEdit,    m_expectedTextEdit,
                        m_countryDatabaseEdit,   m_countryDatabaseButton,
                        m_poolDatabaseEdit,      m_poolDatabaseButton,
                        m_resetButton,           m_okButton,
                        m_cancelButton};
    // Each call links one pair of neighbours, so a new control needs only its place in the array
    // to join the chain.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_connectionTimeoutEdit->setFocus();

    connect(m_okButton, &QPushButton::clicked, this, &SettingsDialog::saveSettings);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::close);
    connect(m_resetButton, &QPushButton::clicked, this, &SettingsDialog::resetToDefaults);
    connect(m_countryDatabaseButton, &QPushButton::clicked, this,
            &SettingsDialog::chooseCountryDatabase);
    connect(m_poolDatabaseButton, &QPushButton::clicked, this, &SettingsDialog::choosePoolDatabase);
}

void SettingsDialog::fillFromSettings() {
    // Filled from the values in effect, not from the file.
    const auto settings = currentSettings();
    m_connectionTimeoutEdit->setValue(settings->connectionTimeout);
    m_responseTimeoutEdit->setValue(settings->responseTimeout);
    m_testUrlEdit->setText(fromUtf8(settings->testUrl));
    m_userAgentEdit->setText(fromUtf8(settings->userAgent));
    m_expectedTextEdit->setText(fromUtf8(settings->expectedText));
    m_countryDatabaseEdit->setText(fromUtf8(settings->geoDatabase));
    m_poolDatabaseEdit->setText(fromUtf8(settings->poolDatabase));
    // A long text shows its beginning, not its end.
    for (QLineEdit* text : {m_testUrlEdit, m_userAgentEdit, m_expectedTextEdit,
                            m_countryDatabaseEdit, m_poolDatabaseEdit})
        text->setCursorPosition(0);
    m_multiThreadBox->setChecked(settings->multiThread);
    m_parallelChecksEdit->setValue(settings->parallelChecks);
    // Only an exact match (letter case included) is selected; otherwise the
    // first item stays.
    const int match = m_defaultProtocolBox->findText(fromUtf8(settings->defaultProtocol),
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for no match. A stored "SOCKS5" would therefore show as "http", and
    // pressing OK would then save "http".
    m_defaultProtocolBox->setCurrentIndex(match >= 0 ? match : 0);
}

// Qt looks at the attribute after this event, so setting it here is in time. The dialog must
// therefore be made with new, and pointers to it must not be used once it has closed. QDialog's
// own handler, which would call reject() and so close() again, is not called.
void SettingsDialog::closeEvent(QCloseEvent* event) {
    // Every way of closing frees the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void SettingsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The protocol's text is never shown highlighted; this also runs when the
    // window is first shown.
    if (QLineEdit* text = m_defaultProtocolBox->lineEdit())
        text->deselect();
}

void SettingsDialog::reject() {
    // Esc arrives here. Going through close() brings in closeEvent, which has the dialog freed;
    // merely hiding it would not.
    close();
}

void SettingsDialog::saveSettings() {
    SettingsValues values;
    // value() gives 0 for text that is no integer, so an emptied timeout box is saved as 0.
    values.connectionTimeout = m_connectionTimeoutEdit->value();
    values.responseTimeout = m_responseTimeoutEdit->value();
    values.testUrl = m_testUrlEdit->text().toStdString();
    values.userAgent = m_userAgentEdit->text().toStdString();
    values.defaultProtocol = m_defaultProtocolBox->currentText().toStdString();
    values.multiThread = m_multiThreadBox->isChecked();
    // The store's rule for the file holds for the value in effect too: below 1
    // is automatic, above the largest is the largest.
    values.parallelChecks = clampParallelChecks(m_parallelChecksEdit->value());
    values.expectedText = m_expectedTextEdit->text().toStdString();
    values.geoDatabase = m_countryDatabaseEdit->text().toStdString();
    values.poolDatabase = m_poolDatabaseEdit->text().toStdString();
    // Must come before saveSettingsFile, which is handed no values and so depends on what the
    // store holds.
    writeSettingsValues(settingsFile(), values);

    // Multi-threading takes effect together with its key, before the save: a
    // failed save leaves the other values as they were, but not this one.
    SettingsValues multiThreadOnly = *currentSettings();
    // For example, if multi-threading is newly ticked, the connect timeout goes from 5000 to 8000
    // and the save fails, the settings in effect have multi-threading on but still 5000.
    multiThreadOnly.multiThread = values.multiThread;
    replaceSettings(std::move(multiThreadOnly));

    try {
        saveSettingsFile();
    } catch (const std::exception& error) {
        // The dialog stays open; the store keeps the new values for the next save.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromUtf8(error.what()), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("saveErrorBox"));
        box.exec();
        return;
    }

    // Reached only after a successful save. values is moved from, so it must not be read below.
    replaceSettings(std::move(values));
    close();
}

void SettingsDialog::chooseCountryDatabase() {
    QFileDialog dialog(this, QStringLiteral("Country Database"));
    dialog.setObjectName(QStringLiteral("countryDatabaseDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("MaxMind database (*.mmdb)"), QStringLiteral("Any File (*)")});
    if (const QString current = m_countryDatabaseEdit->text(); !current.isEmpty())
        dialog.selectFile(current);
    // A cancelled dialog leaves the field as it was. A chosen name only goes into the field and
    // takes effect with OK.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_countryDatabaseEdit->setText(dialog.selectedFiles().front());
    m_countryDatabaseEdit->setCursorPosition(0);
}

void SettingsDialog::resetToDefaults() {
    const ModalResult answer =
        customMessageDialog(translated("Restart Application?"), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No, translated("Confirmation"),
                            {translated("Yes"), translated("No")}, this);
    // The box has no Cancel button, so leaving it without a press gives None, which counts as a No
    // here.
    if (answer != ModalResult::Yes)
        return;

    // A file that is already gone, or cannot be deleted, is no error: the new
    // process then reads what is there.
    const std::string fileName = dataFolder() + settingsFileName;
    ::unlink(fileName.c_str());

    // Lets waiting events run, such as repainting where the question stood. The deletion above has
    // to come before the start below, or the new process could still read the old settings.
    QCoreApplication::processEvents();
    startNewProcess(QCoreApplication::applicationFilePath());
    // The running program ends the usual way; nothing is saved and a check that
    // is under way is not waited for.
    QCoreApplication::quit();
}

void SettingsDialog::choosePoolDatabase() {
    // A pool is opened or made: an existing file is no overwrite.
    QFileDialog dialog(this, QStringLiteral("Pool Database"));
    dialog.setObjectName(QStringLiteral("poolDatabaseDialog"));
    // Save mode lets a name be given for a file that does not exist yet, and the option below
    // drops the question about replacing one that does. Nothing is created here; only the name is
    // kept.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(
        {QStringLiteral("Sievegate pool (*.db)"), QStringLiteral("Any File (*)")});
    // Added to a name typed without a suffix: "proxies" becomes "proxies.db".
    dialog.setDefaultSuffix(QStringLiteral("db"));
    if (const QString current = m_poolDatabaseEdit->text(); !current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_poolDatabaseEdit->setText(dialog.selectedFiles().front());
    m_poolDatabaseEdit->setCursorPosition(0);
}

} // namespace sievegate
