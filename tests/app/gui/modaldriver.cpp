/*
 * Answers modal message boxes and file dialogs from a 10 ms timer, which keeps firing inside a
 * dialog's own event loop while the code that opened it is blocked.
 */
#include "tests/app/gui/modaldriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>

ModalDriver::ModalDriver() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages.push_back(box->text());
        QAbstractButton* answer = box->button(messageAnswer);
        // Without such a button, the box is closed with the same result code.
        if (answer)
            answer->click();
        else
            box->done(messageAnswer);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (fileDialogHandler)
            fileDialogHandler(dialog);
        else
            dialog->reject();
    }
}
