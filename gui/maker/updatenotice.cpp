/*
 * Shows a small frameless window that announces a newer version, and runs it from its first
 * showing to its deletion. The constructor lays out the parts, places the window and starts three
 * timers, so the rest needs a running event loop. One timer shows the window, one counts down to
 * the closing animation, and one recolours the link by polling the cursor. Mouse events on the
 * parts, apart from the close button, go through one event filter that tells a click on the link
 * from a drag. Every way out ends in close(), which also deletes the notice.
 */
#include "gui/maker/updatenotice.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "engine/info/programidentity.h"
#include "engine/localisation/language.h"
#include "engine/maker/updatecheck.h"
#include "gui/maker/makerimages.h"

namespace sievegate {

namespace {

constexpr int noticeWidth = 320;
// The picture and its margins fill the height exactly: 4 + 60 + 4 = 68. Changing one of these
// values means adjusting the others.
constexpr int noticeHeight = 68;
constexpr int screenGap = 5;
constexpr int inner = 4;
constexpr int pictureSize = 60;
constexpr int buttonSize = 22;
constexpr int animationMs = 100;

QString translated(const char* english) {
    return QString::fromStdString(translateText(english));
}

// Sized in pixels because the parts have fixed pixel rectangles. The family comes from base, but
// its bold and underline settings are overwritten.
QFont pixelFont(const QFont& base, int pixels, bool bold = false, bool underline = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// A rectangle of no size at the centre of rect, where the animations start and end.
QRect centreOf(const QRect& rect) {
    return QRect(rect.center(), QSize(1, 1));
}

} // namespace

// The parts get fixed positions instead of a layout, so a window made smaller by an animation cuts
// them off rather than squeezing them.
UpdateNotice::UpdateNotice(const QString& latestVersion, const QString& downloadAddress,
                           const QIcon& applicationIcon, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_downloadAddress(downloadAddress) {
    setObjectName(QStringLiteral("updateNotice"));
    // Closing deletes the object, so it must be created with new, and a pointer kept elsewhere is
    // invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // The notice must not take the keyboard from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(pixelFont(font(), 11));
    // Not a fixed size: the animations pass through smaller ones.
    resize(noticeWidth, noticeHeight);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("noticeFrame"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setGeometry(0, 0, noticeWidth, noticeHeight);

    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("noticeIcon"));
    picture->setGeometry(inner, inner, pictureSize, pictureSize);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(applicationIcon.pixmap(48, 48));

    // The middle column takes what the picture and the button leave: it starts at 4 + 60 + 4 = 68,
    // the button starts at 320 - 4 - 22 = 294, and the width between them is 294 - 4 - 68 = 222.
    const int middleLeft = inner + pictureSize + inner;
    const int buttonLeft = noticeWidth - inner - buttonSize;
    const int middleWidth = buttonLeft - inner - middleLeft;

    auto* title = new QLabel(translated("UPDATE AVAILABLE"), frame);
    title->setObjectName(QStringLiteral("noticeTitle"));
    title->setFont(pixelFont(font(), 13, true));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setGeometry(middleLeft, inner, middleWidth, 18);

    m_link =
        new QLabel(translated("Click to download") + ' ' +
                       QString::fromStdString(currentIdentity().productName) + ' ' + latestVersion,
                   frame);
    m_link->setObjectName(QStringLiteral("noticeLink"));
    m_link->setFont(pixelFont(font(), 13, false, true));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setWordWrap(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setGeometry(middleLeft, inner + 18, middleWidth, noticeHeight - 2 * inner - 18);

    // The column is 60 pixels high and the button covers its top 22; the strip below the button
    // belongs to the column and can be dragged.
    auto* buttonColumn = new QWidget(frame);
    buttonColumn->setObjectName(QStringLiteral("noticeButtonColumn"));
    buttonColumn->setGeometry(buttonLeft, inner, buttonSize, noticeHeight - 2 * inner);
    auto* close = new QToolButton(buttonColumn);
    close->setObjectName(QStringLiteral("noticeClose"));
    close->setIcon(makerimages::picture("close"));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setGeometry(0, 0, buttonSize, buttonSize);
    connect(close, &QToolButton::clicked, this, &QWidget::close);

    // Dragging works on everything but the link and the close button.
    for (QWidget* part :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(frame), static_cast<QWidget*>(picture),
          static_cast<QWidget*>(title), buttonColumn})
        part->installEventFilter(this);
    m_link->installEventFilter(this);

    // Top-right corner of the screen, not yet shown.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. On a screen 1920
        // wide starting at 0, x is 1919 + 1 - 320 - 5 = 1595, which leaves 5 pixels free at the
        // right.
        move(area.right() + 1 - noticeWidth - screenGap, area.top() + screenGap);
    }

    // The first showing waits for the event loop, so the creator doesn't call show() itself.
    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("startTimer"));
    m_startTimer->setInterval(1);
    connect(m_startTimer, &QTimer::timeout, this, &UpdateNotice::showAnimated);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("closeTimer"));
    m_closeTimer->setInterval(1000);
    connect(m_closeTimer, &QTimer::timeout, this, &UpdateNotice::countDown);
    m_linkTimer = new QTimer(this);
    m_linkTimer->setObjectName(QStringLiteral("linkTimer"));
    m_linkTimer->setInterval(100);
    connect(m_linkTimer, &QTimer::timeout, this, [this] { colourLink(QCursor::pos()); });
    m_startTimer->start();
    m_closeTimer->start();
    m_linkTimer->start();
}

void UpdateNotice::showAnimated() {
    // The timer repeats; left running, it would start a new grow animation at each tick.
    m_startTimer->stop();
    // Read before the animation starts, because the animation changes this very property.
    const QRect full = geometry();
    auto* grow = new QPropertyAnimation(this, "geometry", this);
    grow->setDuration(animationMs);
    grow->setStartValue(centreOf(full));
    grow->setEndValue(full);
    show();
    grow->start(QAbstractAnimation::DeleteWhenStopped);
    // The keyboard stays with the main window.
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
}

void UpdateNotice::countDown() {
    // Keeps a further call after the end from counting below zero or starting a second closing
    // animation.
    if (m_ticksLeft <= 0)
        return;
    // From 11, ten calls merely count down to 1; the eleventh reaches 0 and closes.
    if (--m_ticksLeft == 0) {
        m_closeTimer->stop();
        closeAnimated();
    }
}

void UpdateNotice::closeAnimated() {
    // With nothing on the screen to shrink, the notice closes directly, which still deletes it.
    if (!isVisible()) {
        close();
        return;
    }
    auto* shrink = new QPropertyAnimation(this, "geometry", this);
    shrink->setDuration(animationMs);
    shrink->setStartValue(geometry());
    shrink->setEndValue(centreOf(geometry()));
    // The window closes when the animation ends; closing it here would hide the shrinking.
    connect(shrink, &QPropertyAnimation::finished, this, &QWidget::close);
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void UpdateNotice::colourLink(const QPoint& globalCursor) {
    const bool over = m_link->rect().contains(m_link->mapFromGlobal(globalCursor));
    QPalette colours = m_link->palette();
    // The colours come from the notice's own palette, which stays unchanged. The link's palette
    // already holds the colour set by the previous call.
    const QPalette& style = palette();
    colours.setColor(QPalette::WindowText,
                     over ? style.color(QPalette::Highlight) : style.color(QPalette::WindowText));
    m_link->setPalette(colours);
}

void UpdateNotice::openLink() {
    const std::string target = downloadLinkTarget(m_downloadAddress.toStdString());
    // A browser that can't be started is no concern of the notice.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(target)));
    // Deletion on close is deferred to the event loop, so the event filter that called this can
    // still return normally.
    close();
}

// Returning true ends an event here, and false lets the part handle it as usual. The link is dealt
// with first, since a press on it must not count as a drag.
bool UpdateNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_link) {
        // The link takes its own presses, so they don't start a drag of the frame.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A click counts on release, with the left button and the cursor still over the link;
            // moving off before letting go cancels it.
            if (mouse->button() == Qt::LeftButton &&
                m_link->rect().contains(mouse->position().toPoint()))
                openLink();
            return true;
        }
        return false;
    }
    // Each drag event is taken where it arrives, so that it does not travel on
    // to the parts beneath and move the window twice.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The right button doesn't start a drag, but its press is taken all the same.
        if (mouse->button() != Qt::RightButton) {
            m_dragging = true;
            m_dragFrom = mouse->globalPosition().toPoint();
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Screen positions are used because positions within a part shift as the window moves.
            // Each move adds the step since the last one: from (1700, 30) to (1690, 34) the window
            // goes 10 left and 4 down.
            move(pos() + (at - m_dragFrom));
            m_dragFrom = at;
        }
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

} // namespace sievegate
