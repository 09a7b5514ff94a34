// The main of every widget test program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/main/sievegateapplication.h"

int main(int argc, char** argv) {
    // Windows are drawn off screen unless the caller chose a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's own application object: its name ("Sievegate") is the
    // caption of message boxes, and an error escaping a command is shown as the
    // program shows it.
    sievegate::SievegateApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
