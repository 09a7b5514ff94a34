#include "gui/settings/custommessagedialog.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {

struct ButtonResult {
    QMessageBox::StandardButton button;
    int result;
};

// The standard order of the buttons, which is also the order of the captions.
constexpr ButtonResult standardButtons[] = {
    {QMessageBox::Yes, mrYes},
    {QMessageBox::No, mrNo},
    {QMessageBox::Ok, mrOk},
    {QMessageBox::Cancel, mrCancel},
    {QMessageBox::Abort, mrAbort},
    {QMessageBox::Retry, mrRetry},
    {QMessageBox::Ignore, mrIgnore},
    {QMessageBox::NoToAll, mrNoToAll},
    {QMessageBox::YesToAll, mrYesToAll},
    {QMessageBox::Help, mrNone},
    {QMessageBox::Close, mrClose},
};

} // namespace

int CustomMessageDialog(const QString& Msg, QMessageBox::Icon DlgType,
                        QMessageBox::StandardButtons Buttons, const QString& Title,
                        const QStringList& ButtonCaptions, QWidget* parent) {
    QMessageBox box(DlgType, Title, Msg, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("CustomMessageDialog"));
    qsizetype captionIndex = 0;
    for (const ButtonResult& entry : standardButtons) {
        if (!(Buttons & entry.button))
            continue;
        QAbstractButton* button = box.addButton(entry.button);
        if (captionIndex < ButtonCaptions.size())
            button->setText(ButtonCaptions.at(captionIndex));
        ++captionIndex;
    }
    if (Buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    box.exec();

    QAbstractButton* pressed = box.clickedButton();
    for (const ButtonResult& entry : standardButtons)
        if (pressed && pressed == box.button(entry.button))
            return entry.result;
    return (Buttons & QMessageBox::Cancel) ? mrCancel : mrNone;
}
