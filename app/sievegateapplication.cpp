/*
 * Turns exceptions that escape event handlers into a modal error box, so that the event loop can
 * carry on.
 */
#include "app/sievegateapplication.h"

#include <QMessageBox>

#include <exception>

SievegateApplication::SievegateApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Sievegate"));
}

bool SievegateApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error."));
    }
    // Reached only after an exception: the event is reported as not handled.
    return false;
}

void SievegateApplication::ShowException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationName(), text, QMessageBox::Ok,
                    activeWindow());
    box.setObjectName(QStringLiteral("ExceptionBox"));
    // Blocks in a nested event loop, whose events pass through notify() again.
    box.exec();
}
