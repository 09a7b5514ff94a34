#pragma once

#include <QApplication>

namespace sievegate {

// The application object. An error that escapes a command is shown in a message
// box, and the program carries on; no exception ever travels on into Qt.
class SievegateApplication : public QApplication {
    Q_OBJECT
public:
    SievegateApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box: the text, the application title as caption, the error icon.
    static void showException(const QString& text);
};

} // namespace sievegate
