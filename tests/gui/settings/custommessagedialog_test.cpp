// The confirmation box with given title and button captions.
#include <gtest/gtest.h>

#include "gui/settings/custommessagedialog.h"
#include "tests/gui/support/boxanswerer.h"

namespace sievegate {

// Each round answers the box with a different button and expects the matching ModalResult, so a
// mix-up between two buttons shows as a wrong result in that round's trace.
TEST(CustomMessageDialog, GivesCaptionsInStandardOrderAndReturnsThePressedButtonsResult) {
    const QMessageBox::StandardButtons yesNoCancel =
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const struct {
        QMessageBox::StandardButton press;
        ModalResult result;
    } answers[] = {
        {QMessageBox::Yes, ModalResult::Yes},
        {QMessageBox::No, ModalResult::No},
        {QMessageBox::Cancel, ModalResult::Cancel},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(static_cast<int>(a.result));
        // The answerer has to exist before the call: customMessageDialog returns only once the box
        // has been answered, so nothing after it could press the button.
        BoxAnswerer answerer(a.press);
        // Fewer captions than buttons: the rest keep their standard captions.
        const ModalResult result =
            customMessageDialog(QStringLiteral("Wirklich?"), QMessageBox::Question, yesNoCancel,
                                QStringLiteral("Bestätigung"), {"Ja", "Nein"});
        EXPECT_EQ(result, a.result);
        ASSERT_EQ(answerer.seen.size(), 1);
        const BoxAnswerer::Seen& box = answerer.seen.front();
        EXPECT_EQ(box.title, QStringLiteral("Bestätigung"));
        EXPECT_EQ(box.text, QStringLiteral("Wirklich?"));
        EXPECT_EQ(box.icon, QMessageBox::Question);
        // Captions go to the buttons in the order Yes, No, Cancel: "Ja" lands on Yes and "Nein" on
        // No, and Cancel, with no caption left for it, must still have a text of its own. value()
        // gives an empty string for a missing button, so the Cancel check also fails if that
        // button is absent.
        EXPECT_EQ(box.captions.value(QMessageBox::Yes), QStringLiteral("Ja"));
        EXPECT_EQ(box.captions.value(QMessageBox::No), QStringLiteral("Nein"));
        EXPECT_NE(box.captions.value(QMessageBox::Cancel), QString());
        EXPECT_EQ(box.captions.size(), 3);
    }
}

TEST(CustomMessageDialog, ABoxLeftWithoutYesIsNeverYes) {
    // Esc presses the escape button: No when the box has no Cancel.
    BoxAnswerer answerer(QMessageBox::NoButton); // rejects the box
    const ModalResult result = customMessageDialog(
        QStringLiteral("Restart Application?"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No, QStringLiteral("Confirmation"), {"Yes", "No"});
    EXPECT_NE(result, ModalResult::Yes);
    EXPECT_EQ(answerer.seen.size(), 1);
}

} // namespace sievegate
