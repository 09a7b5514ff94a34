#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Modal results of CustomMessageDialog, numbered as the program has always
// numbered them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;
inline constexpr int mrClose = 11;

// A standard message box with the given icon and buttons whose window title and
// button captions are given: the n-th button in the standard order (Yes, No, OK,
// Cancel, Abort, Retry, Ignore, No to All, Yes to All, Help, Close) takes the
// n-th caption, as long as there is one. Shows the box modally over parent and
// returns the modal result of the pressed button (mrYes, mrNo, ...). Esc and
// the close box press the box's escape button (Cancel, else No, as the platform
// chooses); a box left without any button pressed gives mrCancel, or mrNone
// when it has no Cancel button.
int CustomMessageDialog(const QString& Msg, QMessageBox::Icon DlgType,
                        QMessageBox::StandardButtons Buttons, const QString& Title,
                        const QStringList& ButtonCaptions, QWidget* parent = nullptr);
