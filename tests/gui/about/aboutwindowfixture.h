#pragma once

#include <gtest/gtest.h>

#include <QEvent>
#include <QPointer>
#include <QString>

#include <string>

#include "gui/about/aboutwindow.h"
#include "tests/gui/support/waitfor.h"
#include "tests/support/scratchfolder.h"

class QMouseEvent;

namespace sievegate {

using testsupport::settle;

// A shown about window for "Sievegate" 1.3, whose program folder is a scratch
// folder (without "license.txt" unless a test writes one). The language is
// English unless a test loads a language file; it is English again afterwards.
class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a language file with these lines (UTF-8) as the user's language.
    void loadLanguage(const std::string& lines);
    // A new window in place of the test's own, after a change of language.
    void openWindow();

    template <class T> T* part(const char* name) const;

    // Sends a mouse event with this screen position to the part, as the
    // window system would deliver it.
    static void sendMouse(QWidget* part, QEvent::Type type, Qt::MouseButton button,
                          QPoint screenPosition);

    testsupport::ScratchFolder m_program;
    QPointer<AboutWindow> m_window;
};

} // namespace sievegate

#include "tests/gui/support/namedchild.h"

template <class T> T* sievegate::AboutWindowTest::part(const char* name) const {
    return testsupport::namedChild<T>(m_window.data(), name);
}
