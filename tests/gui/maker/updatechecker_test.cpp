/*
 * Tests the update check at three levels against one test server: the checker alone, the main
 * window that starts it, and the built program as a separate process. The fixture sends the
 * program's requests to the server and its settings to a temporary folder, both through
 * environment variables. A test sets the server's answer, starts a check, waits for its end, and
 * then compares the result, the requests and the settings file. store() and stored() work on that
 * file directly, so its contents are checked apart from the checker.
 */
#include "gui/maker/updatechecker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "engine/maker/scrambler.h"
#include "gui/main/mainwindow.h"
#include "gui/maker/iniupdatestore.h"
#include "gui/maker/updatenotice.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"
#include "tests/support/makerserver.h"

namespace sievegate {
namespace {

using testsupport::MakerServer;
using testsupport::namedChild;
using testsupport::waitFor;
using namespace std::chrono_literals;

constexpr int patience = 30000; // ms; only a limit, never a measure

// The server, the store's folder and the environment of one program start.
class UpdateCheckerTest : public ::testing::Test {
protected:
    // Without a valid folder the test must stop here, since the store could otherwise end up
    // elsewhere. Setting XDG_CONFIG_HOME keeps the tests away from the settings of the user who
    // runs them.
    void SetUp() override {
        ASSERT_TRUE(m_config.isValid());
        setenv("XDG_CONFIG_HOME", m_config.path().toUtf8().constData(), 1);
        setenv("SIEVEGATE_VENDOR_HOST", m_server.host().c_str(), 1);
    }
    void answer(const std::string& body) {
        m_server.answer("/php/check2.php", {200, "text/plain", body, false});
    }
    QString storePath() const { return IniUpdateStore::defaultPath(); }
    // Opens the file anew on each call. A missing key gives an empty string, which the tests use
    // to tell that nothing was stored.
    QString stored(const char* name) const {
        return QSettings(storePath(), QSettings::IniFormat)
            .value(QStringLiteral("Settings/") + QLatin1String(name))
            .toString();
    }
    // The value is written to the file at the latest when the local QSettings object is destroyed,
    // so it is there for a program start that follows the call.
    void store(const char* name, const QString& value) const {
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Settings/") + QLatin1String(name), value);
    }
    // One complete check with a fixed date and version, so the outcome doesn't depend on the day
    // or the build. The checker is returned so that its result can still be read.
    std::unique_ptr<UpdateChecker> check(const std::string& today) {
        UpdateChecker::Start start = UpdateChecker::startOfThisProgram();
        start.setup.todayText = today;
        start.setup.versionText = "1.3";
        auto checker = std::make_unique<UpdateChecker>(start);
        int finishedSignals = 0;
        QObject::connect(checker.get(), &UpdateChecker::finished, [&] { ++finishedSignals; });
        // The constructor must not finish the check by itself; otherwise the signal connected
        // above would come too early to be noticed.
        EXPECT_FALSE(checker->isFinished());
        EXPECT_TRUE(waitFor([&] { return checker->isFinished(); }, patience));
        // Counted rather than just noted, so a second signal for the same check would fail the
        // test.
        EXPECT_EQ(finishedSignals, 1);
        return checker;
    }
    // The folder may not exist yet, as no check has run, so it is created first. A failing ASSERT
    // leaves only this helper; the test calling it goes on.
    void writeStoreFile(const QByteArray& content) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir m_config;
    MakerServer m_server;
};

TEST_F(UpdateCheckerTest, PublishesItsResultAndKeepsTheStoreInItsOwnFile) {
    answer("<version>1.4</version>\r\n<url>https://dl.test/1.4.deb</url>");
    const auto checker = check("24/05/2025");
    const UpdateCheckResult& result = checker->result();
    EXPECT_FALSE(result.errors.hasErrors()) << result.errors.text();
    EXPECT_TRUE(result.updateFound);
    EXPECT_EQ(result.latestVersion, "1.4");
    EXPECT_EQ(result.downloadAddress, "https://dl.test/1.4.deb");

    EXPECT_TRUE(storePath().startsWith(m_config.path() + "/"));
    EXPECT_TRUE(storePath().endsWith("/Sievegate/UpdateCheck.ini"));
    EXPECT_EQ(stored("LastUpdateCheck"), "24/05/2025");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    EXPECT_EQ(stored("CurrentVersion"), "1.4");
    // The download address is not stored in plain form: it reads back only through unscrambleText
    // with the same seed.
    EXPECT_EQ(unscrambleText(stored("CurrentURL").toStdString(), downloadAddressSeed),
              "https://dl.test/1.4.deb");

    // The next start of the same day counts on.
    check("24/05/2025");
    // The stored date equals today's, so the count goes from 1 to 2 instead of starting over.
    EXPECT_EQ(stored("LastUpdateCheckCount"), "2");
    // check() puts in a fixed date, so this is where the real date text is tried; as it changes
    // daily, only its presence is checked.
    EXPECT_FALSE(UpdateChecker::todayText().empty());
}

TEST_F(UpdateCheckerTest, StoreThatCannotBeReadSpoilsTheAnswer) {
    answer("<version>1.4</version>");
    // A folder where the file should be: QSettings can't read it.
    ASSERT_TRUE(QDir().mkpath(storePath()));
    const auto checker = check("24/05/2025");
    EXPECT_EQ(checker->result().errors.text(), "Error: Registry open problem!");
    EXPECT_FALSE(checker->result().updateFound);
    // The request goes out in spite of the store error. The answer names 1.4 against the running
    // 1.3, yet no update is reported, because the error spoils the result.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(UpdateCheckerTest, StoreWithLinesItCannotParseIsReadAsFarAsItCan) {
    answer("<version>1.4</version>");
    // Each file has one line that is not valid INI, before or after ShowUpdate. The setting must
    // still be found: 0 keeps the request back, 1 lets it go.
    const struct {
        const char* what;
        const char* content;
        bool requestSent;
    } cases[] = {
        {"a # comment", "[Settings]\n# my choice\nShowUpdate=0\n", false},
        {"a line without =", "[Settings]\nShowUpdate=0\nnot a value\n", false},
        {"a section line that never closes", "[Settings]\nShowUpdate=0\n[Notes\n", false},
        {"the same, check on", "# mine\n[Settings]\nShowUpdate=1\n[Notes\n", true},
    };
    for (const auto& c : cases) {
        writeStoreFile(c.content);
        // The server's list grows over the rounds, so a request of this round shows as growth, not
        // as a fixed number.
        const std::size_t before = m_server.requests().size();
        const auto checker = check("24/05/2025");
        const UpdateCheckResult& result = checker->result();
        EXPECT_FALSE(result.errors.hasErrors()) << c.what << ": " << result.errors.text();
        EXPECT_EQ(m_server.requests().size() > before, c.requestSent) << c.what;
        EXPECT_EQ(result.showUpdate, c.requestSent ? 1 : 0) << c.what;
        // An answer is taken, and the command's choice is stored.
        EXPECT_EQ(stored("LastUpdateCheckCount"), c.requestSent ? "1" : "") << c.what;
        // Stores the opposite of what the file said, so a write that got lost would be noticed: a
        // file with 0 sent no request, gets true here and must then read 1.
        UpdateChecker::storeShowUpdate(storePath(), !c.requestSent);
        EXPECT_EQ(stored("ShowUpdate"), c.requestSent ? "0" : "1") << c.what;
        // The next round starts from its own file, without the count or choice left by this one.
        ASSERT_TRUE(QFile::remove(storePath()));
    }
}

// The main window of the desktop program, as it starts.
class ProgramStartTest : public UpdateCheckerTest {
protected:
    // Showing the window is enough to get the check going; it begins once the event loop runs,
    // which happens in the waits of the tests.
    std::unique_ptr<MainWindow> startWindow() {
        auto window = std::make_unique<MainWindow>();
        window->show();
        return window;
    }
    static QAction* updateNotifications(MainWindow* window) {
        return namedChild<QAction>(window, "updateNotificationsAction");
    }
};

TEST_F(ProgramStartTest, ChecksOnceAndShowsTheNoticeForAnotherVersion) {
    answer("<version>9.9</version>\r\n<url>https://dl.test/9.9.deb</url>\r\n");
    auto window = startWindow();
    QAction* command = updateNotifications(window.get());
    // The command is disabled while the check runs. It is ticked although nothing is stored yet,
    // so notifications are on by default.
    EXPECT_FALSE(command->isEnabled());
    EXPECT_TRUE(command->isChecked());

    // Waits for the notice to exist, while its being visible is awaited separately below: it need
    // not be on screen as soon as it has been created.
    ASSERT_TRUE(waitFor([&] { return window->findChild<UpdateNotice*>() != nullptr; }, patience));
    EXPECT_TRUE(command->isEnabled());
    EXPECT_TRUE(command->isChecked());
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("cmd"), "check");
    EXPECT_EQ(requests[0].field("appname"), window->windowTitle().toStdString());
    auto* notice = window->findChild<UpdateNotice*>();
    EXPECT_EQ(namedChild<QLabel>(notice, "noticeLink")->text(), "Click to download Sievegate 9.9");
    EXPECT_TRUE(waitFor([&] { return notice->isVisible(); }, patience));

    // The command stores the choice for the next start: off, then on again.
    // trigger() moves the tick first, as a click on the menu does.
    command->trigger();
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(stored("ShowUpdate"), "0");
    command->trigger();
    EXPECT_TRUE(command->isChecked());
    EXPECT_EQ(stored("ShowUpdate"), "1");
    // Switching the command off and on only stores the choice; it starts no second check.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(ProgramStartTest, SameVersionOrSwitchedOffShowsNoNotice) {
    // With 0 no request is made and the command loses its tick. With 2 the request is made and the
    // tick stays, but no notice appears even though the answer names version 9.9.
    const struct {
        const char* showUpdate; // stored before the start; nullptr: none
        bool requestSent;
        bool checkedAfter;
    } cases[] = {
        {"0", false, false},
        {"2", true, true},
    };
    answer("<version>9.9</version>");
    for (const auto& c : cases) {
        // Stored before the window is created, because the setting is read for the check at the
        // start.
        store("ShowUpdate", QLatin1String(c.showUpdate));
        const std::size_t before = m_server.requests().size();
        auto window = startWindow();
        QAction* command = updateNotifications(window.get());
        // The command becomes enabled when the check is over. Only then does the absence of a
        // notice mean anything; earlier it could still be on its way.
        ASSERT_TRUE(waitFor([&] { return command->isEnabled(); }, patience)) << c.showUpdate;
        EXPECT_EQ(command->isChecked(), c.checkedAfter) << c.showUpdate;
        EXPECT_EQ(m_server.requests().size() > before, c.requestSent) << c.showUpdate;
        EXPECT_EQ(window->findChild<UpdateNotice*>(), nullptr) << c.showUpdate;
    }
}

TEST_F(ProgramStartTest, WindowMayCloseWhileTheCheckWaitsForTheServer) {
    // The last value makes the server hold the request, so the check is certain to be unfinished
    // when the window goes.
    m_server.answer("/php/check2.php", {200, "text/plain", "<version>9.9</version>", true});
    auto window = startWindow();
    // The window starts the check from its event loop.
    ASSERT_TRUE(waitFor([&] { return m_server.requests().size() == 1; }, patience));
    EXPECT_FALSE(updateNotifications(window.get())->isEnabled());
    // The check waits for an answer that does not come; the window goes at once.
    window.reset();
    // Destroying the window neither waits for the answer nor sends anything more.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(ProgramStartTest, DesktopProgramAsksTheHostOfItsEnvironment) {
    answer("<version>1.3</version>");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SIEVEGATE_VENDOR_HOST", QString::fromStdString(m_server.host()));
    // The child process verifies the server's certificate by itself, so it is given the authority
    // that signed it; without this the TLS connection would fail.
    environment.insert("SSL_CERT_FILE", QString::fromStdString(MakerServer::authorityFile()));
    environment.insert("XDG_CONFIG_HOME", m_config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    // The path of the built program is a string literal that the build passes in as a macro.
    program.start(QStringLiteral(SIEVEGATE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // The outcome is kept in variables instead of being asserted at once, since a failing ASSERT
    // would leave the test with the program still running. If no request came, the wait for the
    // store is skipped. The local variable hides the fixture's stored(), hence this-> in the call.
    const bool asked = m_server.waitForRequests(1, std::chrono::milliseconds(patience));
    // The answer is taken once the store holds it.
    const bool stored =
        asked && waitFor([&] { return this->stored("LastUpdateCheckCount") == "1"; }, patience);
    // The program would run until its window is closed, so it is ended from here; only then are
    // the results judged.
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(asked);
    const auto request = m_server.requests()[0];
    EXPECT_TRUE(request.secure);
    EXPECT_EQ(request.target, "/php/check2.php");
    // Compares the names together with their order, so a new, missing or moved field fails the
    // test.
    EXPECT_EQ(request.fieldNames(),
              (std::vector<std::string>{"cmd", "appname", "version", "os", "local", "guid"}));
    EXPECT_EQ(request.field("appname"), "KESTRAN - Sievegate");
    EXPECT_TRUE(stored);
}

} // namespace
} // namespace sievegate
