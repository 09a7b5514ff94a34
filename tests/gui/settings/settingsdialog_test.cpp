// The settings dialog over a real settings file in a scratch data folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

#include "engine/localisation/language.h"
#include "gui/settings/integerspinedit.h"
#include "engine/settings/settingsfile.h"
#include "gui/settings/settingsdialog.h"
#include "engine/settings/settingsvalues.h"
#include "tests/gui/settings/boxanswerer.h"
#include "tests/support/scratchfolder.h"

using sievegate::CurrentSettings;
using sievegate::ReplaceSettings;
using sievegate::SettingsValues;

namespace sievegate {

bool operator==(const SettingsValues& a, const SettingsValues& b) {
    return a.ConnectionTimeout == b.ConnectionTimeout && a.ResponseTimeout == b.ResponseTimeout &&
           a.TestURL == b.TestURL && a.UserAgent == b.UserAgent &&
           a.DefaultProtocol == b.DefaultProtocol && a.MultiThread == b.MultiThread;
}

void PrintTo(const SettingsValues& v, std::ostream* out) {
    *out << "{" << v.ConnectionTimeout << ", " << v.ResponseTimeout << ", \"" << v.TestURL
         << "\", \"" << v.UserAgent << "\", \"" << v.DefaultProtocol << "\", "
         << (v.MultiThread ? "on" : "off") << "}";
}

} // namespace sievegate

namespace {

const std::string bom = "\xEF\xBB\xBF";

SettingsValues someValues() {
    return {1234, -5, "http://origin.test/page", "agent 1", "socks4a", false};
}

// Replaces the text of a box the way a user does: select everything, then type.
void retype(QWidget* box, const QString& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_realStart = SettingsDialog::StartNewProcess;
        SettingsDialog::StartNewProcess = [this](const QString& programFile) {
            m_started.push_back(programFile);
            return true;
        };
        sievegate::LoadSettingsFileFrom(m_data.path());
    }
    void TearDown() override {
        for (const QPointer<SettingsDialog>& dialog : m_dialogs)
            delete dialog.data();
        SettingsDialog::StartNewProcess = m_realStart;
        ReplaceSettings({});
    }

    SettingsDialog* openDialog() {
        auto* dialog = new SettingsDialog;
        m_dialogs.push_back(dialog);
        dialog->show();
        return dialog;
    }
    // Lets a closed dialog free itself.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::string settingsFile() const { return m_data / "settings.ini"; }
    std::string fileText() const { return ScratchFolder::read(settingsFile()); }

    ScratchFolder m_data;
    QStringList m_started;
    std::function<bool(const QString&)> m_realStart;
    QList<QPointer<SettingsDialog>> m_dialogs;
};

TEST_F(SettingsFormTest, IsFilledFromTheValuesInEffectNotFromTheFile) {
    m_data.write("settings.ini", "[Settings]\r\nConnectionTimeout=1\r\nUserAgent=from file\r\n");
    sievegate::LoadSettingsFileFrom(m_data.path());
    ReplaceSettings(someValues());

    SettingsDialog* dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog->size(), QSize(366, 242));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->SpinEdit1->text(), QStringLiteral("1234"));
    EXPECT_EQ(dialog->SpinEdit2->text(), QStringLiteral("-5"));
    EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("http://origin.test/page"));
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("agent 1"));
    EXPECT_EQ(dialog->ComboBox1->currentText(), QStringLiteral("socks4a"));
    EXPECT_FALSE(dialog->CheckBox1->isChecked());
    EXPECT_FALSE(dialog->ComboBox1->isEditable());
    EXPECT_EQ(dialog->ComboBox1->count(), 4);
}

TEST_F(SettingsFormTest, SelectsTheProtocolThatMatchesExactlyElseHttp) {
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
        values.DefaultProtocol = c.protocol;
        ReplaceSettings(values);
        SettingsDialog* dialog = openDialog();
        EXPECT_EQ(dialog->ComboBox1->currentText(), QString::fromLatin1(c.shown));
        dialog->close();
    }

    // Written in capitals by hand, the file's value reads as "socks5" and selects it.
    m_data.write("settings.ini", "[Settings]\r\nDefaultProtocol=SOCKS5\r\n");
    sievegate::LoadSettingsFileFrom(m_data.path());
    EXPECT_EQ(openDialog()->ComboBox1->currentText(), QStringLiteral("socks5"));
}

TEST_F(SettingsFormTest, OkWritesAllSixKeysKeepsOtherLinesAndTakesEffectAtOnce) {
    m_data.write("settings.ini", bom + "; made by hand\r\n[Other]\r\nName=Value\r\n\r\n"
                                       "[settings]\r\nUserAgent=old agent\r\nExtra=kept\r\n");
    sievegate::LoadSettingsFileFrom(m_data.path());
    ReplaceSettings(someValues());

    QPointer<SettingsDialog> dialog = openDialog();
    retype(dialog->SpinEdit1, QStringLiteral("1500"));
    retype(dialog->SpinEdit2, QString()); // a cleared box stores 0
    retype(dialog->Edit1, QString());     // an empty test URL is kept as it is
    retype(dialog->Edit2, QStringLiteral("agent 2"));
    dialog->ComboBox1->setCurrentIndex(dialog->ComboBox1->findText(QStringLiteral("socks4")));
    dialog->CheckBox1->setChecked(true);
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    settle();

    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(*CurrentSettings(), (SettingsValues{1500, 0, "", "agent 2", "socks4", true}));
    EXPECT_EQ(fileText(), bom + "[Other]\r\nName=Value\r\n\r\n"
                                "[settings]\r\nUserAgent=agent 2\r\nExtra=kept\r\n"
                                "ConnectionTimeout=1500\r\nResponseTimeout=0\r\nTestURL=\r\n"
                                "DefaultProtocol=socks4\r\nMultiThread=ON\r\n\r\n");

    // The next start replaces the empty test URL by the default.
    sievegate::LoadSettingsFileFrom(m_data.path());
    EXPECT_EQ(CurrentSettings()->TestURL, sievegate::DefaultTestURL);
    EXPECT_EQ(CurrentSettings()->ResponseTimeout, 0);
}

TEST_F(SettingsFormTest, OkWithNothingChangedWritesTheFileWithAllSixKeys) {
    ASSERT_FALSE(std::filesystem::exists(settingsFile()));
    SettingsValues values = someValues();
    values.DefaultProtocol = "https"; // shown as "http", so stored as "http"
    ReplaceSettings(values);

    QTest::mouseClick(openDialog()->Button1, Qt::LeftButton);
    settle();

    values.DefaultProtocol = "http";
    EXPECT_EQ(*CurrentSettings(), values);
    EXPECT_EQ(fileText(), bom + "[Settings]\r\nConnectionTimeout=1234\r\nResponseTimeout=-5\r\n"
                                "TestURL=http://origin.test/page\r\nUserAgent=agent 1\r\n"
                                "DefaultProtocol=http\r\nMultiThread=OFF\r\n\r\n");
}

TEST_F(SettingsFormTest, CancelEscAndTheCloseBoxChangeNothing) {
    const std::function<void(SettingsDialog*)> closers[] = {
        [](SettingsDialog* d) { QTest::mouseClick(d->Button2, Qt::LeftButton); },
        [](SettingsDialog* d) { QTest::keyClick(d->Edit1, Qt::Key_Escape); },
        [](SettingsDialog* d) { QTest::keyClick(d->SpinEdit1, Qt::Key_Escape); },
        [](SettingsDialog* d) { d->close(); },
    };
    ReplaceSettings(someValues());
    for (const auto& closeIt : closers) {
        QPointer<SettingsDialog> dialog = openDialog();
        retype(dialog->SpinEdit1, QStringLiteral("99"));
        retype(dialog->Edit2, QStringLiteral("changed"));
        dialog->CheckBox1->setChecked(true);
        closeIt(dialog);
        settle();

        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(*CurrentSettings(), someValues());
        EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    }
}

TEST_F(SettingsFormTest, EnterInTheDialogPressesNoButton) {
    QPointer<SettingsDialog> dialog = openDialog();
    for (QWidget* control :
         {static_cast<QWidget*>(dialog->SpinEdit1), static_cast<QWidget*>(dialog->Edit1),
          static_cast<QWidget*>(dialog->CheckBox1)}) {
        QTest::keyClick(control, Qt::Key_Return);
        settle();
        ASSERT_FALSE(dialog.isNull());
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(SettingsFormTest, AFailedSaveShowsTheErrorKeepsTheDialogAndTheOldValues) {
    // A data folder that is a regular file: "settings.ini" cannot be made in it,
    // whatever the rights of the user running the test.
    const std::string dataFolder = m_data.write("data", "not a folder");
    sievegate::LoadSettingsFileFrom(dataFolder);
    ReplaceSettings(someValues());

    QPointer<SettingsDialog> dialog = openDialog();
    retype(dialog->SpinEdit1, QStringLiteral("4321"));
    dialog->CheckBox1->setChecked(true);
    {
        BoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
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
    expected.MultiThread = true;
    EXPECT_EQ(*CurrentSettings(), expected);

    // Once the folder can hold the file, the next "OK" saves and takes effect.
    std::filesystem::remove(dataFolder);
    std::filesystem::create_directory(dataFolder);
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialog.isNull());
    expected.ConnectionTimeout = 4321;
    EXPECT_EQ(*CurrentSettings(), expected);
    EXPECT_NE(ScratchFolder::read(dataFolder + "/settings.ini").find("ConnectionTimeout=4321\r\n"),
              std::string::npos);
}

TEST_F(SettingsFormTest, ResetAnsweredNoLeavesEverythingAsItWas) {
    const std::string text = "[Settings]\r\nConnectionTimeout=777\r\n";
    m_data.write("settings.ini", text);
    sievegate::LoadSettingsFileFrom(m_data.path());
    const SettingsValues before = *CurrentSettings();

    QPointer<SettingsDialog> dialog = openDialog();
    BoxAnswerer answerer(QMessageBox::No);
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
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
    EXPECT_EQ(*CurrentSettings(), before);
    EXPECT_TRUE(m_started.isEmpty());
}

TEST_F(SettingsFormTest, ResetAnsweredYesDeletesTheFileAndStartsTheProgramAgain) {
    // The question is asked in the user's language.
    ScratchFolder program;
    program.write("Languages/LanguageCodes.csv", "1031,German.lang.txt\r\n");
    program.write("Languages/German.lang.txt", bom + "{Restart Application?}Neu starten?\r\n"
                                                     "{Confirmation}Bestätigung\r\n"
                                                     "{Yes}Ja\r\n{No}Nein\r\n");
    sievegate::LoadLanguage("", program.path(), 1031);
    m_data.write("settings.ini", "[Settings]\r\nConnectionTimeout=777\r\n");
    sievegate::LoadSettingsFileFrom(m_data.path());

    SettingsDialog* dialog = openDialog();
    BoxAnswerer answerer(QMessageBox::Yes);
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    sievegate::LoadLanguage("", m_data.path(), 1033); // no language file from here on

    ASSERT_EQ(answerer.seen.size(), 1);
    const BoxAnswerer::Seen& box = answerer.seen.front();
    EXPECT_EQ(box.title, QStringLiteral("Bestätigung"));
    EXPECT_EQ(box.text, QStringLiteral("Neu starten?"));
    EXPECT_EQ(box.captions.value(QMessageBox::Yes), QStringLiteral("Ja"));
    EXPECT_EQ(box.captions.value(QMessageBox::No), QStringLiteral("Nein"));

    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_EQ(m_started, QStringList{QCoreApplication::applicationFilePath()});

    // A file that is already gone is no error.
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    EXPECT_EQ(m_started.size(), 2);
}

} // namespace
