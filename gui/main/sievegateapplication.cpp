/*
 * Wraps event delivery in a try block, so an exception thrown by an event handler ends in a modal
 * error box instead of unwinding through Qt's event loop.
 */
#include "gui/main/sievegateapplication.h"

#include <QMessageBox>

#include <exception>

namespace sievegate {

SievegateApplication::SievegateApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Sievegate"));
    // Ties the windows to the desktop entry (its icon in the task bar).
    setDesktopFileName(QStringLiteral("sievegate"));
}

bool SievegateApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(QString::fromUtf8(error.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown error."));
    }
    // Reached after the error box is closed: Qt is told that the event was not handled.
    return false;
}

void SievegateApplication::showException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationName(), text, QMessageBox::Ok,
                    activeWindow());
    box.setObjectName(QStringLiteral("exceptionBox"));
    box.exec();
}

} // namespace sievegate
