#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileDialog;

namespace sievegate {

// Answers the modal windows that commands open, so that a test never blocks on
// one: message boxes are recorded and answered, file dialogs are handed to the
// test's handler (or cancelled).
class ModalDriver : public QObject {
    Q_OBJECT
public:
    ModalDriver();

    QStringList messages; // texts of the message boxes seen, in order
    QMessageBox::StandardButton messageAnswer = QMessageBox::Ok;
    std::function<void(QFileDialog*)> fileDialogHandler;

private:
    void poll();
    void answer(QWidget* modal);
    QTimer m_timer;
    bool m_pending = false;
};

} // namespace sievegate
