// The settings dialog over a real settings file in a scratch data folder.
#include "tests/gui/settings/settingsdialogfixture.h"

#include <QCoreApplication>
#include <QLabel>

#include <filesystem>
#include <limits>

#include "engine/localisation/language.h"
#include "engine/platform/openfileslimit.h"
#include "engine/run/checkrun.h"
#include "tests/gui/support/boxanswerer.h"

namespace sievegate {

namespace {

// File and values in effect differ on purpose: the file says 1 for the connection timeout, while
// replaceSettings puts 1234 in effect afterwards. A dialog that read the file again would show 1
// and "from file".
TEST_F(SettingsDialogTest, IsFilledFromTheValuesInEffectNotFromTheFile) {
    m_data.write("settings.ini", "[Settings]\r\nConnectionTimeout=1\r\nUserAgent=from file\r\n");
    loadSettingsFileFrom(m_data.path());
    replaceSettings(someValues());

    SettingsDialog* dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    // The six values' dialog (366 x 242) with four rows more, for "Parallel
    // checks:", "Expected text:", "Country database:" and "Pool database:"; its
    // rows are 32 pixels apart.
    EXPECT_EQ(dialog->size(), QSize(366, 242 + 4 * 32));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(spinEdit(dialog, "connectionTimeoutEdit")->text(), QStringLiteral("1234"));
    EXPECT_EQ(spinEdit(dialog, "responseTimeoutEdit")->text(), QStringLiteral("-5"));
    EXPECT_EQ(lineEdit(dialog, "testUrlEdit")->text(), QStringLiteral("http://origin.test/page"));
    EXPECT_EQ(lineEdit(dialog, "userAgentEdit")->text(), QStringLiteral("agent 1"));
    EXPECT_EQ(protocolBox(dialog)->currentText(), QStringLiteral("socks4a"));
    EXPECT_FALSE(multiThreadBox(dialog)->isChecked());
    EXPECT_FALSE(protocolBox(dialog)->isEditable());
    EXPECT_EQ(protocolBox(dialog)->count(), 4);
}

TEST_F(SettingsDialogTest, ParallelChecksRowSitsUnderTheOthers) {
    SettingsValues values;
    values.parallelChecks = 500;
    replaceSettings(values);
    SettingsDialog* dialog = openDialog();
    auto* label = namedChild<QLabel>(dialog, "parallelChecksLabel");
    IntegerSpinEdit* edit = spinEdit(dialog, "parallelChecksEdit");
    EXPECT_EQ(label->text(), QStringLiteral("Parallel checks:"));
    EXPECT_EQ(edit->text(), QStringLiteral("500"));
    // One row (32 pixels) below "Multi-Threading:", its spin box placed in its
    // row as the timeouts' spin boxes are in theirs; the buttons, at 204 in
    // the six values' dialog, move down by that row and the three after it.
    const int row = 32;
    EXPECT_EQ(label->pos(), namedChild<QLabel>(dialog, "multiThreadLabel")->pos() + QPoint(0, row));
    const auto* timeoutLabel = namedChild<QLabel>(dialog, "connectionTimeoutLabel");
    // The timeout's spin box is moved down by the distance between the two labels and must then
    // match exactly, which compares its size and its offset within the row, not just its position.
    EXPECT_EQ(edit->geometry(), spinEdit(dialog, "connectionTimeoutEdit")
                                    ->geometry()
                                    .translated(0, label->y() - timeoutLabel->y()));
    EXPECT_GT(edit->y(), multiThreadBox(dialog)->geometry().bottom());
    for (const char* name : {"resetButton", "okButton", "cancelButton"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button(dialog, name)->y(), 204 + 4 * row);
    }
    // Tab goes from the multi-threading box to it, and on to the buttons.
    QWidget* next = multiThreadBox(dialog)->nextInFocusChain();
    // The focus chain also holds widgets that Tab passes over, so the loop walks on to the first
    // one that accepts Tab.
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    // The Tab stop may be the spin box itself or a widget inside it; either counts.
    EXPECT_TRUE(next == edit || edit->isAncestorOf(next));
    // Pointing at the row tells how many probes a run could keep in flight.
    const std::size_t allowed = CheckRun::fitToOpenFiles(std::numeric_limits<std::size_t>::max(),
                                                         openFilesLimit(), openDescriptorCount())
                                    .width;
    const QString hint =
        QStringLiteral("The open-files limit allows about %1 probes in flight.").arg(allowed);
    EXPECT_EQ(edit->toolTip(), hint);
    EXPECT_EQ(label->toolTip(), hint);
}

// What is typed is read as an integer and then held between 0 and 100000: 100001 is stored as
// 100000, -3 as 0, and an empty box as 0. The value in effect and the line in the file must agree.
TEST_F(SettingsDialogTest, OkStoresParallelChecksByTheStoresRule) {
    const struct {
        const char* typed;
        std::int32_t stored;
    } cases[] = {
        {"500", 500}, {"1", 1}, {"100000", 100000}, {"100001", 100000},
        {"0", 0},     {"", 0},  {"-3", 0},          {"+7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each round starts from the same values, so a count stored by the round before cannot
        // make this one pass.
        replaceSettings(someValues());
        // The QPointer turns null once the dialog is deleted, which is how the test sees that "OK"
        // closed it.
        QPointer<SettingsDialog> dialog = openDialog();
        retype(spinEdit(dialog, "parallelChecksEdit"), QString::fromLatin1(c.typed));
        QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(currentSettings()->parallelChecks, c.stored);
        // The line end is part of the searched text; without it, "ParallelChecks=1" would also be
        // found in "ParallelChecks=100000".
        EXPECT_NE(fileText().find("ParallelChecks=" + std::to_string(c.stored) + "\r\n"),
                  std::string::npos);
    }
}

// The comparison in the dialog is exact, so capitals or a trailing blank are enough to fall back
// to "http". These values are put in effect directly and so skip whatever the file's reader does
// to them.
TEST_F(SettingsDialogTest, SelectsTheProtocolThatMatchesExactlyElseHttp) {
    const struct {
        const char* protocol;
        const char* shown;
    } cases[] = {
        {"http", "http"},  {"socks4", "socks4"}, {"socks4a", "socks4a"}, {"socks5", "socks5"},
        {"https", "http"}, {"SOCKS5", "http"},   {"socks5 ", "http"},    {"", "http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        SettingsValues values;
        values.defaultProtocol = c.protocol;
        replaceSettings(values);
        SettingsDialog* dialog = openDialog();
        EXPECT_EQ(protocolBox(dialog)->currentText(), QString::fromLatin1(c.shown));
        dialog->close();
    }

    // Written in capitals by hand, the file's value reads as "socks5" and selects it.
    m_data.write("settings.ini", "[Settings]\r\nDefaultProtocol=SOCKS5\r\n");
    loadSettingsFileFrom(m_data.path());
    EXPECT_EQ(protocolBox(openDialog())->currentText(), QStringLiteral("socks5"));
}

// The section is found as "[settings]" in small letters and keeps that spelling. UserAgent is
// replaced where it stands, Extra stays, and the keys that were absent are appended in a fixed
// order. The comment line above the first section is not carried over. ParallelChecks is written
// as well, next to the six keys of the name.
TEST_F(SettingsDialogTest, OkWritesAllSixKeysKeepsOtherLinesAndTakesEffectAtOnce) {
    m_data.write("settings.ini", bom + "; made by hand\r\n[Other]\r\nName=Value\r\n\r\n"
                                       "[settings]\r\nUserAgent=old agent\r\nExtra=kept\r\n");
    loadSettingsFileFrom(m_data.path());
    replaceSettings(someValues());

    QPointer<SettingsDialog> dialog = openDialog();
    retype(spinEdit(dialog, "connectionTimeoutEdit"), QStringLiteral("1500"));
    retype(spinEdit(dialog, "responseTimeoutEdit"), QString()); // a cleared box stores 0
    retype(lineEdit(dialog, "testUrlEdit"), QString()); // an empty test URL is kept as it is
    retype(lineEdit(dialog, "userAgentEdit"), QStringLiteral("agent 2"));
    protocolBox(dialog)->setCurrentIndex(protocolBox(dialog)->findText(QStringLiteral("socks4")));
    multiThreadBox(dialog)->setChecked(true);
    QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
    settle();

    EXPECT_TRUE(dialog.isNull());
    // The list names the first six fields; the others keep their defaults, as they did in
    // someValues().
    EXPECT_EQ(*currentSettings(), (SettingsValues{1500, 0, "", "agent 2", "socks4", true}));
    EXPECT_EQ(fileText(),
              bom + "[Other]\r\nName=Value\r\n\r\n"
                    "[settings]\r\nUserAgent=agent 2\r\nExtra=kept\r\n"
                    "ConnectionTimeout=1500\r\nResponseTimeout=0\r\nTestURL=\r\n"
                    "DefaultProtocol=socks4\r\nMultiThread=ON\r\nParallelChecks=0\r\n\r\n");

    // The next start replaces the empty test URL by the default.
    loadSettingsFileFrom(m_data.path());
    // Saving accepts the empty URL but loading does not, so the default appears only after the
    // file is read again. The response timeout of 0 gets no such replacement and survives the
    // reload.
    EXPECT_EQ(currentSettings()->testUrl, defaultTestUrl);
    EXPECT_EQ(currentSettings()->responseTimeout, 0);
}

TEST_F(SettingsDialogTest, OkWithNothingChangedWritesTheFileWithAllSixKeys) {
    // Loading from the empty folder in SetUp must not create the file, or this test could not show
    // that "OK" does.
    ASSERT_FALSE(std::filesystem::exists(settingsFile()));
    SettingsValues values = someValues();
    values.defaultProtocol = "https"; // shown as "http", so stored as "http"
    replaceSettings(values);

    QTest::mouseClick(button(openDialog(), "okButton"), Qt::LeftButton);
    settle();

    values.defaultProtocol = "http";
    EXPECT_EQ(*currentSettings(), values);
    // A newly made file starts with the byte order mark and ends with an empty line after the
    // section. Negative timeouts are written as they are: -5 is neither refused nor raised to 0.
    EXPECT_EQ(fileText(),
              bom + "[Settings]\r\nConnectionTimeout=1234\r\nResponseTimeout=-5\r\n"
                    "TestURL=http://origin.test/page\r\nUserAgent=agent 1\r\n"
                    "DefaultProtocol=http\r\nMultiThread=OFF\r\nParallelChecks=0\r\n\r\n");
}

// Esc is sent to a line edit and to a spin box, because the key has to get from the focused
// control to the dialog and either kind of control could swallow it.
TEST_F(SettingsDialogTest, CancelEscAndTheCloseBoxChangeNothing) {
    const std::function<void(SettingsDialog*)> closers[] = {
        [](SettingsDialog* d) { QTest::mouseClick(button(d, "cancelButton"), Qt::LeftButton); },
        [](SettingsDialog* d) { QTest::keyClick(lineEdit(d, "testUrlEdit"), Qt::Key_Escape); },
        [](SettingsDialog* d) {
            QTest::keyClick(spinEdit(d, "connectionTimeoutEdit"), Qt::Key_Escape);
        },
        [](SettingsDialog* d) { d->close(); },
    };
    // Set once, before the loop: if one way of closing let a change through, the comparison in
    // that round would fail.
    replaceSettings(someValues());
    for (const auto& closeIt : closers) {
        QPointer<SettingsDialog> dialog = openDialog();
        retype(spinEdit(dialog, "connectionTimeoutEdit"), QStringLiteral("99"));
        retype(lineEdit(dialog, "userAgentEdit"), QStringLiteral("changed"));
        retype(lineEdit(dialog, "expectedTextEdit"), QStringLiteral("changed"));
        retype(lineEdit(dialog, "countryDatabaseEdit"), QStringLiteral("/changed.mmdb"));
        // The box is ticked as well because multi-threading is switched apart from the other
        // values on "OK"; ticking it alone must have no effect.
        multiThreadBox(dialog)->setChecked(true);
        closeIt(dialog);
        settle();

        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(*currentSettings(), someValues());
        EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    }
}

// In a QDialog, Enter normally presses the default button, which here could save or close while
// the user is still typing.
TEST_F(SettingsDialogTest, EnterInTheDialogPressesNoButton) {
    QPointer<SettingsDialog> dialog = openDialog();
    // The casts give the list one element type; the controls are of three different classes, which
    // a braced list in a range-for cannot mix.
    for (QWidget* control : {static_cast<QWidget*>(spinEdit(dialog, "connectionTimeoutEdit")),
                             static_cast<QWidget*>(lineEdit(dialog, "testUrlEdit")),
                             static_cast<QWidget*>(multiThreadBox(dialog)),
                             static_cast<QWidget*>(lineEdit(dialog, "expectedTextEdit")),
                             static_cast<QWidget*>(lineEdit(dialog, "countryDatabaseEdit"))}) {
        QTest::keyClick(control, Qt::Key_Return);
        settle();
        // An assertion that ends the test, because the remaining controls in the list belong to
        // the dialog and would be gone with it.
        ASSERT_FALSE(dialog.isNull());
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(SettingsDialogTest, AFailedSaveShowsTheErrorKeepsTheDialogAndTheOldValues) {
    // A data folder that is a regular file: "settings.ini" cannot be made in it,
    // whatever the rights of the user running the test.
    const std::string dataFolder = m_data.write("data", "not a folder");
    // This also makes the regular file the place where "OK" will try to save, which is what makes
    // the save fail.
    loadSettingsFileFrom(dataFolder);
    replaceSettings(someValues());

    QPointer<SettingsDialog> dialog = openDialog();
    retype(spinEdit(dialog, "connectionTimeoutEdit"), QStringLiteral("4321"));
    multiThreadBox(dialog)->setChecked(true);
    {
        // The answerer lives only in this block, so it is gone before the second "OK", which is
        // expected to save without a message.
        BoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
        settle();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen.front().icon, QMessageBox::Critical);
        EXPECT_TRUE(answerer.seen.front().text.contains(QStringLiteral("settings.ini")))
            << answerer.seen.front().text.toStdString();
    }
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // Multi-threading was switched together with its key, before the save.
    SettingsValues expected = someValues();
    // The connection timeout stays at 1234 here although 4321 was typed: the other values take
    // effect only after a successful save.
    expected.multiThread = true;
    EXPECT_EQ(*currentSettings(), expected);

    // Once the folder can hold the file, the next "OK" saves and takes effect.
    std::filesystem::remove(dataFolder);
    // The folder takes the very path the file had, so the settings need not be pointed anywhere
    // else.
    std::filesystem::create_directory(dataFolder);
    // Nothing is typed again: the dialog still holds 4321 from before the failure, and that is
    // what gets saved.
    QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialog.isNull());
    expected.connectionTimeout = 4321;
    EXPECT_EQ(*currentSettings(), expected);
    EXPECT_NE(ScratchFolder::read(dataFolder + "/settings.ini").find("ConnectionTimeout=4321\r\n"),
              std::string::npos);
}

// The file holds a value of its own, 777, which is also loaded, so a reset that went ahead in
// spite of "No" would show both in the file and in the values in effect.
TEST_F(SettingsDialogTest, ResetAnsweredNoLeavesEverythingAsItWas) {
    const std::string text = "[Settings]\r\nConnectionTimeout=777\r\n";
    m_data.write("settings.ini", text);
    loadSettingsFileFrom(m_data.path());
    const SettingsValues before = *currentSettings();

    QPointer<SettingsDialog> dialog = openDialog();
    BoxAnswerer answerer(QMessageBox::No);
    QTest::mouseClick(button(dialog, "resetButton"), Qt::LeftButton);
    settle();

    ASSERT_EQ(answerer.seen.size(), 1);
    const BoxAnswerer::Seen& box = answerer.seen.front();
    EXPECT_EQ(box.title, QStringLiteral("Confirmation"));
    EXPECT_EQ(box.text, QStringLiteral("Restart Application?"));
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.captions.value(QMessageBox::Yes), QStringLiteral("Yes"));
    EXPECT_EQ(box.captions.value(QMessageBox::No), QStringLiteral("No"));
    EXPECT_EQ(box.captions.size(), 2);

    EXPECT_FALSE(dialog.isNull());
    EXPECT_EQ(fileText(), text);
    EXPECT_EQ(*currentSettings(), before);
    // The fixture's replacement for the start function records each call, so an empty list means
    // that no new process was asked for.
    EXPECT_TRUE(m_started.isEmpty());
}

TEST_F(SettingsDialogTest, ResetAnsweredYesDeletesTheFileAndStartsTheProgramAgain) {
    // The question is asked in the user's language.
    ScratchFolder program;
    // The table maps language number 1031 to a file, and that file gives each text after its
    // English key in braces. The loadLanguage call below passes the same number to pick it.
    program.write("Languages/LanguageCodes.csv", "1031,German.lang.txt\r\n");
    program.write("Languages/German.lang.txt", bom + "{Restart Application?}Neu starten?\r\n"
                                                     "{Confirmation}Bestätigung\r\n"
                                                     "{Yes}Ja\r\n{No}Nein\r\n");
    loadLanguage("", program.path(), 1031);
    m_data.write("settings.ini", "[Settings]\r\nConnectionTimeout=777\r\nParallelChecks=500\r\n");
    loadSettingsFileFrom(m_data.path());

    SettingsDialog* dialog = openDialog();
    BoxAnswerer answerer(QMessageBox::Yes);
    QTest::mouseClick(button(dialog, "resetButton"), Qt::LeftButton);
    // The language is shared by the whole test program, so it is put back before the first ASSERT,
    // which would leave the test early on failure and let German texts reach later tests.
    loadLanguage("", m_data.path(), 1033); // no language file from here on

    ASSERT_EQ(answerer.seen.size(), 1);
    const BoxAnswerer::Seen& box = answerer.seen.front();
    EXPECT_EQ(box.title, QStringLiteral("Bestätigung"));
    EXPECT_EQ(box.text, QStringLiteral("Neu starten?"));
    EXPECT_EQ(box.captions.value(QMessageBox::Yes), QStringLiteral("Ja"));
    EXPECT_EQ(box.captions.value(QMessageBox::No), QStringLiteral("Nein"));

    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    // The program is started again from its own path, exactly once so far.
    EXPECT_EQ(m_started, QStringList{QCoreApplication::applicationFilePath()});

    // A file that is already gone is no error.
    QTest::mouseClick(button(dialog, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(m_started.size(), 2);
}

} // namespace

} // namespace sievegate
