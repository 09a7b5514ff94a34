#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QIcon;
class QLabel;
class QTimer;
class QToolButton;

namespace sievegate {

// The small window in the screen's top-right corner that says a new version is
// out and offers its download link. It shows itself with a short grow animation,
// closes itself after eleven one-second ticks, and frees itself when closed.
// Its parts, by object name: "noticeIcon", "noticeTitle", "noticeLink",
// "noticeClose", and the timers "startTimer", "closeTimer", "linkTimer".
class UpdateNotice : public QWidget {
    Q_OBJECT
public:
    UpdateNotice(const QString& latestVersion, const QString& downloadAddress,
                 const QIcon& applicationIcon, QWidget* parent = nullptr);

    // One tick of the self-closing countdown (closeTimer's job).
    void countDown();
    int ticksLeft() const { return m_ticksLeft; }

    // Colours the link for a cursor at this screen position (linkTimer's job,
    // with the cursor's position: hovering is found by polling).
    void colourLink(const QPoint& globalCursor);

    // Opens the download address, or the maker's home page when the address is
    // not a web address, and closes the notice (a click on the link).
    void openLink();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAnimated();
    void closeAnimated();

    QString m_downloadAddress;
    QLabel* m_link = nullptr;
    QTimer* m_startTimer = nullptr;
    QTimer* m_closeTimer = nullptr;
    QTimer* m_linkTimer = nullptr;
    int m_ticksLeft = 11;
    bool m_dragging = false;
    QPoint m_dragFrom; // the cursor's last screen position while dragging
};

} // namespace sievegate
