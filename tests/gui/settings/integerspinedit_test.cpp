// The integer spin box of the settings dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <climits>

#include "gui/settings/integerspinedit.h"

namespace sievegate {

namespace {

// A shown spin box holding text, with the keyboard focus.
struct ShownSpinEdit {
    // The text is set before the box is shown and focused, so it is starting content and does not
    // pass through the keyboard filter. Focus matters to the tests that type or that watch the box
    // lose it.
    explicit ShownSpinEdit(const QString& text) {
        box.setText(text);
        box.show();
        box.activateWindow();
        box.setFocus();
    }
    IntegerSpinEdit box;
};

} // namespace

// The text goes in through setText, so forms that typing would filter out are covered too. Leading
// blanks are skipped but a trailing one spoils the number. Both "0x" and "$" introduce
// hexadecimal: 0x1F4 is 256 + 240 + 4 = 500. A number out of range gives 0 instead of the nearest
// limit, as 2147483648, one above INT_MAX, shows.
TEST(IntegerSpinEdit, ValueIsTheTextReadAsAnIntegerOrZero) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},           {"-", 0},
        {"+", 0},          {"1.5", 0},
        {"12 ", 0},        {"3000", 3000},
        {"-250", -250},    {"+7", 7},
        {"  42", 42},      {"0x1F4", 500},
        {"$FF", 255},      {"2147483647", INT_MAX},
        {"2147483648", 0}, {"-2147483648", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IntegerSpinEdit box;
        box.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(box.value(), c.value);
    }
}

// Refused characters are dropped one by one and the rest stay: "0x1F" loses "x" and "F" and
// becomes "01". Hexadecimal text can therefore be set by code but not typed.
TEST(IntegerSpinEdit, TypingLetsThroughOnlyDigitsSignsAndTheDecimalSeparator) {
    // Taken from the locale in use, so the last case holds where the separator is a comma as well
    // as where it is a point.
    const QString separator = QLocale().decimalPoint();
    const struct {
        QString typed;
        QString text;
    } cases[] = {
        {"12a3", "123"},
        {"-5", "-5"},
        {"+5", "+5"},
        {"0x1F", "01"},
        {"$10", "10"},
        {" 9 ", "9"},
        {"1" + separator + "5", "1" + separator + "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ShownSpinEdit shown(QString{});
        QTest::keyClicks(&shown.box, c.typed);
        EXPECT_EQ(shown.box.text(), c.text);
    }
}

// Leaving the box must not tidy its text: "007" does not become "7", nor does an empty box become
// "0". A second widget takes the focus, so the box really loses it.
TEST(IntegerSpinEdit, LeavingTheBoxKeepsTheTextAsTyped) {
    for (const QString& text : {QString(), QStringLiteral("-"), QStringLiteral("007")}) {
        SCOPED_TRACE(text.toStdString());
        ShownSpinEdit shown(text);
        QLineEdit other;
        other.show();
        other.setFocus();
        shown.box.clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.box.text(), text);
    }
}

// A step starts from value(), not from the text, and writes plain decimal: "0x10" is 16, so Up
// gives "17", and "-" counts as 0, so Down gives "-1". Without bounds, the ends of int wrap into
// each other.
TEST(IntegerSpinEdit, ArrowsStepByOneFromTheValueAndWrapAtTheEnds) {
    const struct {
        const char* text;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"3000", Qt::Key_Up, "3001"},
        {"3000", Qt::Key_Down, "2999"},
        {"", Qt::Key_Up, "1"},
        {"-", Qt::Key_Down, "-1"},
        {"0x10", Qt::Key_Up, "17"},
        {"2147483647", Qt::Key_Up, "-2147483648"},
        {"-2147483648", Qt::Key_Down, "2147483647"},
        {"5", Qt::Key_PageUp, "5"}, // only the arrows step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.after);
        ShownSpinEdit shown(QString::fromLatin1(c.text));
        QTest::keyClick(&shown.box, c.key);
        EXPECT_EQ(shown.box.text(), QString::fromLatin1(c.after));
    }
    ShownSpinEdit shown(QStringLiteral("10"));
    shown.box.stepUp();
    shown.box.stepUp();
    shown.box.stepDown();
    EXPECT_EQ(shown.box.value(), 11);
}

} // namespace sievegate

namespace sievegate {

// Both bounds can be reached, and a step at a bound stays there instead of wrapping. The result is
// clamped after stepping: -7 steps up to -6, which becomes 0, and 250000 steps down to 249999,
// which becomes 100000.
TEST(IntegerSpinEdit, BoundedArrowsStayWithinTheBounds) {
    const struct {
        const char* text;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"0", Qt::Key_Down, "0"},
        {"0", Qt::Key_Up, "1"},
        {"100000", Qt::Key_Up, "100000"},
        {"100000", Qt::Key_Down, "99999"},
        // Typed text out of the bounds steps back into them.
        {"-7", Qt::Key_Up, "0"},
        {"250000", Qt::Key_Down, "100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.after);
        ShownSpinEdit shown(QString::fromLatin1(c.text));
        shown.box.setStepBounds(0, 100000);
        QTest::keyClick(&shown.box, c.key);
        EXPECT_EQ(shown.box.text(), QString::fromLatin1(c.after));
    }
}

} // namespace sievegate
