/*
 * A repeating 10 ms timer looks for a visible modal message box, records its title, text, icon and
 * button captions, and then answers it.
 */
#include "tests/gui/support/boxanswerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace sievegate {

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
    m_timer.start();
}

void BoxAnswerer::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    Seen record{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons())
        record.captions.insert(box->standardButton(button), button->text());
    // Recorded before the answer, because closing the box may also destroy it.
    seen.push_back(record);
    if (QAbstractButton* button = box->button(m_answer))
        button->click();
    else
        box->reject();
}

} // namespace sievegate
