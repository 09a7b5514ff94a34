/*
 * Shows the real update notice on screen and works it with synthetic mouse events, checking its
 * place, texts, count-down, link, dragging and link colour. A test gets its notice from
 * showNotice() and watches it through a QPointer, because the notice deletes itself on closing.
 * For the link test, a URL handler takes the place of the browser and records the addresses.
 * Timers of the notice are stopped where the test makes the calls itself, and tests that depend on
 * geometry first wait for the opening growth to end.
 */
#include "gui/maker/updatenotice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "engine/info/programidentity.h"
#include "engine/maker/makerhost.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

// Stands in for the browser: records every address handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by the slot name "open", which needs the meta-object and so the moc
    // file included at the end. The schemes that must not be opened are registered too: a wrong
    // address is then recorded here instead of reaching the desktop.
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The registrations are global and hold this object as receiver, so they must not outlast it.
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

namespace {

using testsupport::namedChild;
using testsupport::waitFor;

class UpdateNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramIdentity identity;
        identity.companyName = "KESTRAN";
        identity.productName = "Sievegate";
        identity.versionText = "1.3";
        identity.applicationCaption = "KESTRAN - Sievegate";
        setIdentity(identity);
    }
    // A shown notice; it frees itself when it closes.
    UpdateNotice* showNotice(const QString& downloadAddress) {
        // Created without a parent and owned by nobody here: the plain pointer is good only until
        // the notice closes, while m_notice turns null by itself.
        auto* notice = new UpdateNotice(QStringLiteral("1.4"), downloadAddress, QIcon(), nullptr);
        m_notice = notice;
        EXPECT_TRUE(waitFor([&] { return m_notice && m_notice->isVisible(); }, 5000));
        return notice;
    }
    // Waits for the deletion, not just for the window to be hidden. After a true result the
    // pointer from showNotice() must not be used.
    bool closed() {
        return waitFor([&] { return m_notice.isNull(); }, 5000);
    }
    static void mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button) {
        // The held buttons are those after the event: none once the button is released.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Frees a notice the test left open. If it has already closed, the pointer is null and delete
    // does nothing.
    void TearDown() override { delete m_notice.data(); }

    QPointer<UpdateNotice> m_notice;
};

TEST_F(UpdateNoticeTest, SitsInTheTopRightCornerWithItsTexts) {
    UpdateNotice* notice = showNotice(QStringLiteral("https://dl.test/a.deb"));
    EXPECT_TRUE(notice->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(notice->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Grown from its centre to its full size.
    ASSERT_TRUE(waitFor([&] { return notice->geometry().size() == QSize(320, 68); }, 5000));
    // right() is the last pixel column inside the rectangle. On a screen 800 wide that starts at 0
    // it is 799, so the right edge of the notice lies at 794 and its top at 5.
    EXPECT_EQ(notice->geometry().topRight(), QPoint(screen.right() - 5, screen.top() + 5));
    EXPECT_EQ(namedChild<QLabel>(notice, "noticeTitle")->text(), "UPDATE AVAILABLE");
    EXPECT_EQ(namedChild<QLabel>(notice, "noticeLink")->text(), "Click to download Sievegate 1.4");
    EXPECT_TRUE(namedChild<QLabel>(notice, "noticeLink")->font().underline());
}

TEST_F(UpdateNoticeTest, ClosesItselfAfterElevenTicks) {
    UpdateNotice* notice = showNotice(QStringLiteral("https://dl.test/a.deb"));
    // The test counts the ticks itself.
    namedChild<QTimer>(notice, "closeTimer")->stop();
    // The count starts at 11: ten ticks leave 1 with the notice still visible, and the eleventh
    // closes it. With the timer running, extra ticks could slip in between.
    for (int i = 0; i < 10; ++i)
        notice->countDown();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->ticksLeft(), 1);
    notice->countDown();
    EXPECT_TRUE(closed());
}

TEST_F(UpdateNoticeTest, CloseButtonClosesIt) {
    UpdateNotice* notice = showNotice({});
    namedChild<QToolButton>(notice, "noticeClose")->click();
    EXPECT_TRUE(closed());
}

TEST_F(UpdateNoticeTest, LinkOpensOnlyWebAddresses) {
    const struct {
        const char* address;
        QString opened;
    } cases[] = {
        {"https://dl.test/sievegate-1.4.deb", "https://dl.test/sievegate-1.4.deb"},
        {"HTTP://dl.test/a.deb", "http://dl.test/a.deb"},
        {"", QString::fromStdString(makerHomePage())},
        {"/home/user/evil.sh", QString::fromStdString(makerHomePage())},
        {"file:///etc/passwd", QString::fromStdString(makerHomePage())},
        {"ftp://dl.test/a.deb", QString::fromStdString(makerHomePage())},
    };
    for (const auto& c : cases) {
        // Registered before the click and new for each round, so the list must hold exactly the
        // one address of this round.
        UrlCatcher browser;
        UpdateNotice* notice = showNotice(QString::fromUtf8(c.address));
        auto* link = namedChild<QLabel>(notice, "noticeLink");
        const QPoint middle = link->rect().center();
        mouse(link, QEvent::MouseButtonPress, middle, Qt::LeftButton);
        mouse(link, QEvent::MouseButtonRelease, middle, Qt::LeftButton);
        EXPECT_EQ(browser.opened, QStringList{c.opened}) << c.address;
        // Following the link also closes the notice, whichever address was opened.
        EXPECT_TRUE(closed()) << c.address;
    }
}

TEST_F(UpdateNoticeTest, DraggedByItsPartsButNotWithTheRightButton) {
    UpdateNotice* notice = showNotice({});
    // The notice changes its geometry while it grows, so a position read before the end would move
    // without any dragging.
    ASSERT_TRUE(waitFor([&] { return notice->geometry().size() == QSize(320, 68); }, 5000));
    for (const char* part : {"noticeIcon", "noticeTitle", "noticeFrame", "noticeButtonColumn"}) {
        auto* widget = namedChild<QWidget>(notice, part);
        const QPoint start = notice->pos();
        mouse(widget, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
        // The local position stays at (2, 2) and only the global one changes, by -30 and 12; the
        // notice must follow the global position by exactly that much. For a move, Qt expects no
        // button as the cause and the pressed one among those held.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2),
                         QPointF(widget->mapToGlobal(QPoint(2, 2)) + QPoint(-30, 12)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        mouse(widget, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton);
        EXPECT_EQ(notice->pos(), start + QPoint(-30, 12)) << part;
    }

    // Tells only whether the notice moved at all, for comparing the buttons. The start is read
    // anew in each call, since earlier drags have left the notice elsewhere.
    const auto dragged = [&](QWidget* widget, Qt::MouseButton button) {
        const QPoint start = notice->pos();
        mouse(widget, QEvent::MouseButtonPress, QPoint(2, 2), button);
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2),
                         QPointF(widget->mapToGlobal(QPoint(2, 2)) + QPoint(25, 25)), Qt::NoButton,
                         button, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        mouse(widget, QEvent::MouseButtonRelease, QPoint(2, 2), button);
        return notice->pos() != start;
    };
    EXPECT_FALSE(dragged(namedChild<QWidget>(notice, "noticeTitle"), Qt::RightButton));
    // Dragging is not limited to the left button; the middle one moves the notice as well.
    EXPECT_TRUE(dragged(namedChild<QWidget>(notice, "noticeTitle"), Qt::MiddleButton));
    // The link is no handle (its press is its own click; a right press does nothing).
    EXPECT_FALSE(dragged(namedChild<QWidget>(notice, "noticeLink"), Qt::RightButton));
}

TEST_F(UpdateNoticeTest, LinkIsColouredWhileTheCursorIsOverIt) {
    UpdateNotice* notice = showNotice({});
    ASSERT_TRUE(waitFor([&] { return notice->geometry().size() == QSize(320, 68); }, 5000));
    // With this timer running, the real cursor position could change the colour between a call and
    // its check.
    namedChild<QTimer>(notice, "linkTimer")->stop();
    auto* link = namedChild<QLabel>(notice, "noticeLink");
    notice->colourLink(link->mapToGlobal(link->rect().center()));
    EXPECT_EQ(link->palette().color(QPalette::WindowText),
              notice->palette().color(QPalette::Highlight));
    // Three pixels left of and above the label's corner is just outside, so the link must return
    // to the ordinary text colour.
    notice->colourLink(link->mapToGlobal(QPoint(-3, -3)));
    EXPECT_EQ(link->palette().color(QPalette::WindowText),
              notice->palette().color(QPalette::WindowText));
}

} // namespace
} // namespace sievegate

#include "updatenotice_test.moc"
