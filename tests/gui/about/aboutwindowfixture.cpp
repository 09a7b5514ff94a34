/*
 * Keeps one shown window per test in m_window. SetUp opens it, loadLanguage replaces it with one
 * built after the new language has been loaded, and TearDown closes it and loads language 1033
 * again for whatever test runs next.
 */
#include "tests/gui/about/aboutwindowfixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>

#include "engine/localisation/language.h"

namespace sievegate {

void AboutWindowTest::SetUp() {
    openWindow();
}

void AboutWindowTest::TearDown() {
    if (m_window)
        m_window->close();
    settle();
    sievegate::loadLanguage("", m_program.path(), 1033); // no language file from here on
}

void AboutWindowTest::loadLanguage(const std::string& lines) {
    m_program.write("Languages/LanguageCodes.csv", "1031,German.lang.txt\r\n");
    m_program.write("Languages/German.lang.txt", "\xEF\xBB\xBF" + lines);
    sievegate::loadLanguage("", m_program.path(), 1031);
    openWindow();
}

void AboutWindowTest::openWindow() {
    // On the call from SetUp the pointer is still null, so there is nothing to close.
    if (m_window)
        m_window->close();
    settle();
    QPixmap icon(32, 32);
    icon.fill(Qt::blue);
    AboutDetails details{QStringLiteral("Sievegate"), QStringLiteral("1.3"), QIcon(icon),
                         QString::fromStdString(m_program.path())};
    m_window = new AboutWindow(details);
    m_window->show();
    settle();
}

void AboutWindowTest::sendMouse(QWidget* part, QEvent::Type type, Qt::MouseButton button,
                                QPoint screenPosition) {
    // Qt reports the buttons still held after the event, so a release has none. A move names no
    // causing button but keeps the held one, which is what makes it a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(part->mapFromGlobal(screenPosition)), QPointF(screenPosition),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(part, &event);
}

} // namespace sievegate
