#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace sievegate {

// Modal results of CustomMessageDialog, numbered as the program has always
// numbered them.
enum class ModalResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    NoToAll = 9,
    YesToAll = 10,
    Close = 11,
};

// A standard message box with the given icon and buttons whose window title and
// button captions are given: the n-th button in the standard order (Yes, No, OK,
// Cancel, Abort, Retry, Ignore, No to All, Yes to All, Help, Close) takes the
// n-th caption, as long as there is one. Shows the box modally over parent and
// returns the modal result of the pressed button. Esc and the close box press
// the box's escape button (Cancel, else No, as the platform chooses); a box left
// without any button pressed gives Cancel, or None when it has no Cancel button.
ModalResult customMessageDialog(const QString& message, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons, const QString& title,
                                const QStringList& buttonCaptions, QWidget* parent = nullptr);

} // namespace sievegate
