#include "tests/gui/support/modaldriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>

namespace sievegate {

ModalDriver::ModalDriver() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_pending || !modal || !modal->isVisible())
        return;
    // Answered from a fresh event rather than from the timer's own slot: an
    // answer may open a nested modal window (a file dialog's overwrite
    // question), and the timer does not fire again while its slot runs.
    m_pending = true;
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(modal)] {
        m_pending = false;
        if (window && window->isVisible())
            answer(window);
    });
}

void ModalDriver::answer(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages.push_back(box->text());
        if (QAbstractButton* button = box->button(messageAnswer))
            button->click();
        else
            box->done(messageAnswer);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (fileDialogHandler)
            fileDialogHandler(dialog);
        else
            dialog->reject();
    }
}

} // namespace sievegate
