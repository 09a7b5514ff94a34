/*
 * A spin box that keeps no number of its own: value() parses the text each time and setValue()
 * writes text, so stepping, the state of the arrows and callers all work from what stands in the
 * box. Typed keys are filtered in keyPressEvent before the base class sees them, while validate
 * lets any text through. Bounds limit stepping only, so a typed value outside them is still what
 * value() returns.
 */
#include "gui/settings/integerspinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

#include "engine/platform/integertext.h"

namespace sievegate {

IntegerSpinEdit::IntegerSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setValue(0);
}

std::int32_t IntegerSpinEdit::value() const {
    return parseIntegerText(text().toStdString()).value_or(0);
}

void IntegerSpinEdit::setValue(std::int32_t value) {
    setText(QString::number(value));
}

void IntegerSpinEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

void IntegerSpinEdit::setStepBounds(std::int32_t lowest, std::int32_t highest) {
    // lowest must not be above highest, since stepBy hands both to std::clamp. The present text is
    // not touched.
    m_bounded = true;
    m_lowest = lowest;
    m_highest = highest;
}

bool IntegerSpinEdit::isAllowedCharacter(QChar c) {
    if (c.unicode() >= u'0' && c.unicode() <= u'9')
        return true;
    if (c == u'+' || c == u'-')
        return true;
    return QLocale().decimalPoint() == QString(c);
}

void IntegerSpinEdit::stepBy(int steps) {
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    if (m_bounded) {
        // Added in 64 bits, so the sum cannot overflow before it is clamped. With bounds 0 to 100
        // and 250 typed, one step down gives 249 and then 100.
        const std::int64_t next = static_cast<std::int64_t>(value()) + steps;
        setValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(next, m_lowest, m_highest)));
        return;
    }
    // Unsigned arithmetic: stepping past either end of 32 bits wraps around.
    const auto next = static_cast<std::uint32_t>(value()) + static_cast<std::uint32_t>(steps);
    setValue(static_cast<std::int32_t>(next));
}

QValidator::State IntegerSpinEdit::validate(QString& /*input*/, int& /*pos*/) const {
    // Only typed characters are filtered (keyPressEvent); pasted text is taken as
    // it is and simply counts as 0 when it is no integer.
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled IntegerSpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    if (!m_bounded)
        return StepUpEnabled | StepDownEnabled;
    const std::int32_t now = value();
    StepEnabled enabled = StepNone;
    // A typed value above the highest bound leaves only the down arrow usable, one below the
    // lowest only the up arrow.
    if (now < m_highest)
        enabled |= StepUpEnabled;
    if (now > m_lowest)
        enabled |= StepDownEnabled;
    return enabled;
}

void IntegerSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrows step; a page key would step by 10.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted here so that Enter does not travel on to the parent dialog.
        QApplication::beep();
        event->accept();
        return;
    default:
        break;
    }
    // Arrow keys carry no text, and Backspace and Delete carry control characters, so these pass
    // on to the base class, as do combinations with Ctrl or Meta.
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!shortcut && !typed.isEmpty() && typed.front().unicode() >= 32 &&
        typed.front().unicode() != 127) {
        for (const QChar c : typed) {
            if (!isAllowedCharacter(c)) {
                QApplication::beep();
                event->accept();
                return;
            }
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

} // namespace sievegate
