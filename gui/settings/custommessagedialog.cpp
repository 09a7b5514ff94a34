/*
 * Shows a message box with renamed buttons and turns the pressed one into a ModalResult. A single
 * table serves both steps: its order decides which caption goes to which button before the box is
 * shown, and its pairs give the result afterwards, so moving a row changes how callers' captions
 * are matched.
 */
#include "gui/settings/custommessagedialog.h"

#include <QAbstractButton>
#include <QPushButton>

namespace sievegate {

namespace {

struct ButtonResult {
    QMessageBox::StandardButton button;
    ModalResult result;
};

// The standard order of the buttons, which is also the order of the captions.
constexpr ButtonResult standardButtons[] = {
    {QMessageBox::Yes, ModalResult::Yes},
    {QMessageBox::No, ModalResult::No},
    {QMessageBox::Ok, ModalResult::Ok},
    {QMessageBox::Cancel, ModalResult::Cancel},
    {QMessageBox::Abort, ModalResult::Abort},
    {QMessageBox::Retry, ModalResult::Retry},
    {QMessageBox::Ignore, ModalResult::Ignore},
    {QMessageBox::NoToAll, ModalResult::NoToAll},
    {QMessageBox::YesToAll, ModalResult::YesToAll},
    {QMessageBox::Help, ModalResult::None},
    {QMessageBox::Close, ModalResult::Close},
};

} // namespace

ModalResult customMessageDialog(const QString& message, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString& title,
                                const QStringList& buttonCaptions, QWidget* parent) {
    QMessageBox box(icon, title, message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("customMessageDialog"));
    qsizetype captionIndex = 0;
    for (const ButtonResult& entry : standardButtons) {
        if (!(buttons & entry.button))
            continue;
        QAbstractButton* button = box.addButton(entry.button);
        if (captionIndex < buttonCaptions.size())
            button->setText(buttonCaptions.at(captionIndex));
        // Counts buttons, not captions, so buttons beyond the end of the list keep their standard
        // text: Yes and No with one caption renames only Yes.
        ++captionIndex;
    }
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    box.exec();

    QAbstractButton* pressed = box.clickedButton();
    // button() gives null for a button the box does not have, so without the check on pressed a
    // box left without a press would match the first absent button.
    for (const ButtonResult& entry : standardButtons)
        if (pressed && pressed == box.button(entry.button))
            return entry.result;
    return (buttons & QMessageBox::Cancel) ? ModalResult::Cancel : ModalResult::None;
}

} // namespace sievegate
