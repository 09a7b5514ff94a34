#pragma once

#include <QAbstractSpinBox>

#include <cstdint>

class QKeyEvent;

namespace sievegate {

// An integer spin box without bounds. Its value is always read from its text
// (parseIntegerText; text that is no integer, such as "" or "-", counts as 0), so
// the text stays exactly as typed until the arrows change it. Typing is limited
// to digits, "+", "-" and the locale's decimal separator; any other character,
// Enter included, is refused with a beep. The arrow buttons, the Up and Down
// keys and the mouse wheel step by 1, wrapping around at the ends of 32 bits, or
// staying within the bounds given by setStepBounds.
class IntegerSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit IntegerSpinEdit(QWidget* parent = nullptr);

    std::int32_t value() const;
    void setValue(std::int32_t value);
    // Puts text into the box as it is, as pasting does.
    void setText(const QString& text);
    // The arrows step within lowest..highest instead of wrapping around; typed
    // text is still taken as it is.
    void setStepBounds(std::int32_t lowest, std::int32_t highest);

    // Whether typing c into the box is let through.
    static bool isAllowedCharacter(QChar c);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_bounded = false;
    std::int32_t m_lowest = 0;
    std::int32_t m_highest = 0;
};

} // namespace sievegate
