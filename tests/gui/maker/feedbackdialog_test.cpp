/*
 * Drives the real feedback dialog from the outside and compares what reaches a test server with
 * what was typed. The fixture points the program at that server through an environment variable
 * and sets the identity and a default answer; a test then opens a dialog, fills it with type() and
 * click(), and presses Send. A BoxAnswerer, created before Send, records and answers the message
 * boxes, and the server keeps the requests for comparison. Tests of failures and of a slow request
 * put their own sender into the dialog after open(). The address check is tested by itself,
 * without server or dialog.
 */
#include "gui/maker/feedbackdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/info/programidentity.h"
#include "engine/localisation/language.h"
#include "engine/maker/feedbackrequest.h"
#include "gui/maker/choicepanel.h"
#include "tests/gui/support/boxanswerer.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"
#include "tests/support/makerserver.h"
#include "tests/support/scratchfolder.h"

namespace sievegate {
namespace {

using testsupport::MakerServer;
using testsupport::namedChild;
using testsupport::ScratchFolder;
using testsupport::waitFor;
using namespace std::chrono_literals;

constexpr int patience = 30000; // ms; only a limit, never a measure

// One dialog at a time, with its own server and language folder. open() replaces m_dialog and
// part() searches it, so pointers from part() belong to the dialog that was open when they were
// fetched.
class FeedbackDialogTest : public ::testing::Test {
protected:
    // Host and identity are in place before a dialog exists. The last argument of setenv makes it
    // replace a value inherited from the caller. The caption set here is the text the tests later
    // expect in the "appname" field, and the version the one in "version".
    void SetUp() override {
        setenv("SIEVEGATE_VENDOR_HOST", m_server.host().c_str(), 1);
        ProgramIdentity identity;
        identity.companyName = "KESTRAN";
        identity.productName = "Sievegate";
        identity.versionText = "1.3";
        identity.applicationCaption = "KESTRAN - Sievegate";
        setIdentity(identity);
        answer("OK");
    }
    // The dialog goes while the server and the folder still exist, because members are destroyed
    // only after TearDown. Resetting the language keeps the translations of one test from showing
    // up in the next.
    void TearDown() override {
        m_dialog.reset();
        useLanguage("");
    }
    // Translations from a language file of this text; "" for none.
    void useLanguage(const std::string& lines) {
        // Empty text still writes an empty Test.lang.txt, but then the name loaded is
        // None.lang.txt, which the fixture never writes. So "no translation" means a missing
        // language file here, not an empty one.
        m_program.write("Languages/Test.lang.txt", lines);
        loadLanguage(lines.empty() ? "None.lang.txt" : "Test.lang.txt", m_program.path(), 1033);
    }
    // The last value tells the server whether to hold the request without answering; false answers
    // at once. A later call for the same path sets what the following requests get.
    void answer(const std::string& body) {
        m_server.answer("/php/feedback.php", {200, "text/plain", body, false});
    }
    // The new dialog is constructed before the assignment destroys the former one. In a loop this
    // means that anything fetched from the former dialog is dangling once open() returns.
    FeedbackDialog* open() {
        m_dialog = std::make_unique<FeedbackDialog>(QIcon());
        m_dialog->show();
        return m_dialog.get();
    }
    template <class T> T* part(const char* name) { return namedChild<T>(m_dialog.get(), name); }
    // The events go straight to the given widget, so a click can be aimed at a child such as the
    // picture in a panel. sendEvent is synchronous: the effect can be checked on the next line.
    void click(QWidget* widget) {
        const QPoint at = widget->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        // The held buttons describe the state after the event, so a release of the only pressed
        // button reports none.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                            QPointF(widget->mapToGlobal(at)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    // Clicks Send and lets the request run: true once the box that tells how it
    // ended has been answered.
    bool sendAndAnswer(BoxAnswerer& boxes) {
        // The count is taken before the click, because the box may come at any time afterwards.
        // Comparing with it instead of with zero lets one BoxAnswerer serve several sends: for the
        // second, before is 1 and the wait ends at 2.
        const auto before = boxes.seen.size();
        part<QPushButton>("sendButton")->click();
        return waitFor([&] { return boxes.seen.size() > before; }, patience);
    }
    // Replaces both fields. Leaving out the address empties the e-mail field rather than keeping
    // its text.
    void type(const QString& text, const QString& email = {}) {
        part<QPlainTextEdit>("feedbackText")->setPlainText(text);
        part<QLineEdit>("emailEdit")->setText(email);
    }

    MakerServer m_server;
    ScratchFolder m_program;
    // Declared last and therefore destroyed first, ahead of the server and the folder above, even
    // without the reset in TearDown.
    std::unique_ptr<FeedbackDialog> m_dialog;
};

TEST_F(FeedbackDialogTest, LayoutAndTexts) {
    FeedbackDialog* dialog = open();
    EXPECT_EQ(dialog->size(), QSize(525, 326));
    EXPECT_EQ(dialog->windowTitle(), "Sievegate feedback");
    EXPECT_EQ(part<ChoicePanel>("likePanel")->caption(), "I like it!");
    EXPECT_EQ(part<ChoicePanel>("dislikePanel")->caption(), "I dislike it!");
    EXPECT_EQ(part<QPushButton>("sendButton")->text(), "Send");
    EXPECT_EQ(part<QPushButton>("sendButton")->size(), QSize(172, 33));
    EXPECT_EQ(part<QLineEdit>("emailEdit")->maxLength(), 100);
    EXPECT_FALSE(part<ChoicePanel>("likePanel")->isSelected());
    EXPECT_FALSE(part<ChoicePanel>("dislikePanel")->isSelected());
    EXPECT_EQ(part<ChoicePanel>("likePanel")->focusPolicy(), Qt::NoFocus);
    // Tab order: text, e-mail, Send; the panels take no focus.
    QStringList order;
    // The focus chain is a ring through the widgets of the window, so the walk ends when it is
    // back at its start. The loop tests at its end because otherwise it would stop before the
    // first step.
    QWidget* start = part<QPlainTextEdit>("feedbackText");
    QWidget* next = start;
    do {
        // The ring also holds widgets that Tab never reaches and unnamed inner ones; both are left
        // out. The focus policy is a set of bits: StrongFocus contains TabFocus and passes,
        // ClickFocus and NoFocus do not.
        if ((next->focusPolicy() & Qt::TabFocus) && !next->objectName().isEmpty() &&
            !order.contains(next->objectName()))
            order.push_back(next->objectName());
        next = next->nextInFocusChain();
    } while (next != start);
    EXPECT_EQ(order, (QStringList{"feedbackText", "emailEdit", "sendButton"}));
}

TEST_F(FeedbackDialogTest, ChoiceSwitchesButIsNeverCleared) {
    open();
    auto* like = part<ChoicePanel>("likePanel");
    auto* dislike = part<ChoicePanel>("dislikePanel");
    click(like);
    EXPECT_TRUE(like->isSelected());
    // A second click on the chosen panel must not work as a toggle. Once a choice is made, it can
    // only move to the other panel.
    click(like);
    EXPECT_TRUE(like->isSelected());
    // The picture inside the panel chooses it as the panel does.
    click(namedChild<QLabel>(dislike, "choicePicture"));
    EXPECT_TRUE(dislike->isSelected());
    EXPECT_FALSE(like->isSelected());
    // The choice has to be visible too: the chosen panel takes the highlight colour of its palette
    // as its background.
    EXPECT_EQ(dislike->palette().color(QPalette::Window),
              dislike->palette().color(QPalette::Highlight));
}

TEST_F(FeedbackDialogTest, SendsTheFieldsInOrder) {
    const struct {
        const char* what;
        const char* panel; // nullptr: no choice
        QString text;
        QString email;
        // The complete list of field names in sending order. "email" is in it only when an address
        // was typed; an empty field is left out, not sent empty.
        std::vector<std::string> names;
        std::string feedback;
    } cases[] = {
        {"no choice, no e-mail",
         nullptr,
         "  Works well.\n\n",
         "",
         {"cmd", "appname", "version", "feedback"},
         "Works well."},
        {"like, e-mail trimmed",
         "likePanel",
         "Fast\nand small",
         "  me@mail.example.org ",
         {"cmd", "appname", "version", "feedback", "email"},
         "I like it!\rFast\r\nand small"},
        {"dislike",
         "dislikePanel",
         "Too slow",
         "",
         {"cmd", "appname", "version", "feedback"},
         "I dislike it!\rToo slow"},
    };
    for (const auto& c : cases) {
        // A new recorder for each round, so that the check for exactly one box counts this round
        // alone.
        BoxAnswerer boxes(QMessageBox::Ok);
        FeedbackDialog* dialog = open();
        if (c.panel)
            click(part<ChoicePanel>(c.panel));
        type(c.text, c.email);
        ASSERT_TRUE(sendAndAnswer(boxes));
        // The server's list grows over the rounds; the last entry is the one just sent.
        const auto request = m_server.requests().back();
        EXPECT_EQ(request.target, "/php/feedback.php") << c.what;
        EXPECT_TRUE(request.secure) << c.what;
        EXPECT_EQ(request.fieldNames(), c.names) << c.what;
        EXPECT_EQ(request.field("cmd"), "feedback");
        EXPECT_EQ(request.field("appname"), "KESTRAN - Sievegate");
        EXPECT_EQ(request.field("version"), "1.3");
        EXPECT_EQ(request.field("feedback"), c.feedback) << c.what;
        // In the rounds without an address this compares with an empty string, which is what
        // field() gives for a name that was not sent.
        EXPECT_EQ(request.field("email"), c.email.trimmed().toStdString()) << c.what;
        ASSERT_EQ(boxes.seen.size(), 1) << c.what;
        EXPECT_EQ(boxes.seen[0].title, "Success");
        EXPECT_EQ(boxes.seen[0].text, "Your feedback is received.\r\rThank you!");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
        EXPECT_FALSE(dialog->isVisible()) << c.what;
    }
}

TEST_F(FeedbackDialogTest, ChoiceLabelsCarryTheTranslation) {
    useLanguage("{I dislike it!}Gefällt mir nicht!\n{Send}Senden\n{Success}Erfolg\n");
    BoxAnswerer boxes(QMessageBox::Ok);
    open();
    EXPECT_EQ(part<ChoicePanel>("dislikePanel")->caption(), "Gefällt mir nicht!");
    EXPECT_EQ(part<QPushButton>("sendButton")->text(), "Senden");
    click(part<ChoicePanel>("dislikePanel"));
    type("Zu langsam");
    ASSERT_TRUE(sendAndAnswer(boxes));
    // A translated choice is sent in English with the translation in parentheses, so the start of
    // the field is the same in whatever language the dialog was shown.
    EXPECT_EQ(m_server.requests().back().field("feedback"),
              "I dislike it! (Gefällt mir nicht!)\rZu langsam");
    // Untranslated, the English wording alone.
    open();
    click(part<ChoicePanel>("likePanel"));
    type("Gut");
    ASSERT_TRUE(sendAndAnswer(boxes));
    EXPECT_EQ(m_server.requests().back().field("feedback"), "I like it!\rGut");
    // Both sends went through the same recorder: entry 0 belongs to the first one, and its title
    // shows that the box is translated as well.
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_EQ(boxes.seen[0].title, "Erfolg");
}

TEST_F(FeedbackDialogTest, NothingIsSentWithoutText) {
    BoxAnswerer boxes(QMessageBox::Ok);
    FeedbackDialog* dialog = open();
    click(part<ChoicePanel>("likePanel"));
    // Spaces, a tab and line ends only: after trimming nothing is left, which counts as no text
    // even though a panel is chosen and the address is valid.
    type(" \t\r\n\n ", "me@mail.example.org");
    // Puts the focus elsewhere first. Otherwise the last check could pass merely because the text
    // field had the focus from the beginning.
    part<QLineEdit>("emailEdit")->setFocus();
    part<QPushButton>("sendButton")->click();
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_TRUE(boxes.seen.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->focusWidget(), part<QPlainTextEdit>("feedbackText"));
}

TEST_F(FeedbackDialogTest, InvalidEmailIsRefusedWithABox) {
    BoxAnswerer boxes(QMessageBox::Ok);
    FeedbackDialog* dialog = open();
    type("Fine", "me@localhost");
    // The address is checked before anything is sent, and the box runs within click(): it is
    // already recorded on return, so no wait is needed.
    part<QPushButton>("sendButton")->click();
    EXPECT_TRUE(m_server.requests().empty());
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, "Failure");
    EXPECT_EQ(boxes.seen[0].text, "Invalid e-mail address!");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialog->isVisible());
    // The focus moves to the field that has to be corrected, and the text typed so far is kept.
    EXPECT_EQ(dialog->focusWidget(), part<QLineEdit>("emailEdit"));
    EXPECT_EQ(part<QPlainTextEdit>("feedbackText")->toPlainText(), "Fine");
}

// Most refused addresses break one rule each: no dot in the domain, a dot at its end, nothing
// before the @, two of them, an underscore in the domain, a letter outside ASCII. The one ending
// in \n matters because a pattern that closes with $ can also match just before a final line end.
TEST(EmailPattern, AcceptsWhatThePatternAccepts) {
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"me@mail.example.org", true}, {"first.last+tag@ex-ample.co", true},
        {"a_b-c@x.y9", true},          {"me@localhost", false}, // no dot in the domain
        {"me@example.", false},                                 // ends with a dot
        {"me@example.org.", false},    {"@example.org", false},
        {"me@@example.org", false},    {"me@exa_mple.org", false},
        {"Ich@bücher.de", false},      {"me@example.org\n", false},
        {"me @example.org", false},    {"", false},
    };
    // The table holds UTF-8, hence fromUtf8; the address with the umlaut would otherwise not be
    // the one meant.
    for (const auto& c : cases)
        EXPECT_EQ(isValidEmailAddress(QString::fromUtf8(c.address)), c.valid) << c.address;
}

// The answer must be OK in capitals; a line end after it does no harm. Any other body counts as
// not delivered, although the status is 200 in these rounds too.
TEST_F(FeedbackDialogTest, OnlyOkIsDelivered) {
    const struct {
        const char* answer;
        bool refuseTls;
        bool delivered;
    } cases[] = {
        {"OK\r\n", false, true},
        {"ok", false, false},
        {"ERROR", false, false},
        {"OK", true, false}, // TLS fails: no plain attempt follows
    };
    for (const auto& c : cases) {
        answer(c.answer);
        // Set in every round, because the server keeps the setting until it is changed.
        m_server.refuseTls(c.refuseTls);
        BoxAnswerer boxes(QMessageBox::Ok);
        FeedbackDialog* dialog = open();
        type("Some text", "me@mail.example.org");
        ASSERT_TRUE(sendAndAnswer(boxes));
        ASSERT_EQ(boxes.seen.size(), 1) << c.answer;
        // The dialog closes only after a delivery; after a failure it stays open with its
        // contents.
        EXPECT_EQ(dialog->isVisible(), !c.delivered) << c.answer;
        if (!c.delivered) {
            EXPECT_EQ(boxes.seen[0].title, "Failure");
            EXPECT_EQ(boxes.seen[0].text, "Something went wrong. Your feedback could not be "
                                          "delivered.\r\rPlease try again later.");
            // Everything stays as typed, for another try.
            EXPECT_EQ(part<QPlainTextEdit>("feedbackText")->toPlainText(), "Some text");
            EXPECT_EQ(part<QLineEdit>("emailEdit")->text(), "me@mail.example.org");
        }
    }
    // Four rounds, but three requests: the connection refused during the TLS handshake never
    // becomes a request and is counted separately. Had a plain attempt followed, there would be a
    // fourth.
    EXPECT_EQ(m_server.requests().size(), 3u);
    EXPECT_EQ(m_server.refusedTlsConnections(), 1);
}

TEST_F(FeedbackDialogTest, EveryKindOfFailureShowsTheFailureBox) {
    const struct {
        const char* what;
        FeedbackDialog::Sender sender;
    } cases[] = {
        {"an exception of no exception class",
         [](std::vector<std::string>) -> boost::asio::awaitable<bool> {
             // An int is not derived from std::exception, so a handler for that class alone would
             // miss it. The co_return below is never reached, but it makes the lambda a coroutine:
             // the exception comes out when the result is awaited, not from the call itself.
             throw 42;
             co_return true;
         }},
        {"a standard exception",
         [](std::vector<std::string>) -> boost::asio::awaitable<bool> {
             throw std::runtime_error("broken");
             co_return true;
         }},
        {"no memory",
         [](std::vector<std::string>) -> boost::asio::awaitable<bool> {
             throw std::bad_alloc();
             co_return true;
         }},
    };
    for (const auto& c : cases) {
        BoxAnswerer boxes(QMessageBox::Ok);
        FeedbackDialog* dialog = open();
        // The sender belongs to one dialog, so it is set again after each open() and before Send.
        dialog->setSender(c.sender);
        type("Some text", "me@mail.example.org");
        ASSERT_TRUE(sendAndAnswer(boxes)) << c.what;
        ASSERT_EQ(boxes.seen.size(), 1) << c.what;
        EXPECT_EQ(boxes.seen[0].title, "Failure") << c.what;
        EXPECT_EQ(boxes.seen[0].text, "Something went wrong. Your feedback could not be "
                                      "delivered.\r\rPlease try again later.");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(dialog->isVisible()) << c.what;
        // The sending state must end on the failure path too, or the dialog would stay busy and
        // allow no further try.
        EXPECT_FALSE(dialog->isSending()) << c.what;
        EXPECT_EQ(part<QPlainTextEdit>("feedbackText")->toPlainText(), "Some text");
    }
}

TEST_F(FeedbackDialogTest, MayGoWhileTheServerKeepsTheRequest) {
    m_server.answer("/php/feedback.php", {200, "text/plain", "OK", true});
    // The real request with a short time-out, which tells when it has ended.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const std::string address = "https://" + m_server.host() + "/php/feedback.php";
    BoxAnswerer boxes(QMessageBox::Ok);
    FeedbackDialog* dialog = open();
    dialog->setSender(
        [ended, address](std::vector<std::string> fields) -> boost::asio::awaitable<bool> {
            // The server never answers, so the time-out of 300 ms ends the wait. The flag is set
            // after that and marks the end of the request itself, whatever has become of the
            // dialog by then.
            const bool delivered = co_await deliverFeedback(address, std::move(fields), 300ms);
            ended->store(true);
            co_return delivered;
        });
    type("Some text");
    // Clicked directly instead of through sendAndAnswer(), which would wait for a box that must
    // not come.
    part<QPushButton>("sendButton")->click();
    // Send returned at once; the dialog waits without blocking anything.
    EXPECT_TRUE(dialog->isSending());
    // The request has to be at the server before the dialog is destroyed; otherwise the test would
    // only show that an unsent request can be dropped.
    ASSERT_TRUE(m_server.waitForRequests(1, std::chrono::milliseconds(patience)));
    EXPECT_TRUE(dialog->isSending());
    // The server holds the request unanswered: the dialog goes regardless, and
    // the busy cursor with it.
    m_dialog.reset();
    // Qt returns null here when no override cursor is set. The cursor belongs to the application,
    // so one left behind would outlive the dialog.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The request's end finds the dialog gone and tells nobody.
    ASSERT_TRUE(waitFor([&] { return ended->load(); }, patience));
    // The condition is never true, which makes this a plain wait of 50 ms: time for a late box to
    // appear before the check that there is none.
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

// Each control gets the key itself, because an edit field or a button could keep Escape instead of
// passing it on to the dialog. A new dialog is needed per round, since the key closes it.
TEST_F(FeedbackDialogTest, EscapeClosesFromEachControlWithoutSending) {
    for (const char* name : {"feedbackText", "emailEdit", "sendButton"}) {
        FeedbackDialog* dialog = open();
        type("Unsent", "me@mail.example.org");
        auto* control = part<QWidget>(name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible()) << name;
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << name;
    }
    EXPECT_TRUE(m_server.requests().empty());
}

} // namespace
} // namespace sievegate
