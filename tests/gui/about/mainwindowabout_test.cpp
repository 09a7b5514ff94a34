// The main window's "Online Help" (F1) and "&About..." commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

#include "gui/about/aboutwindow.h"
#include "gui/about/makeraddress.h"
#include "gui/main/mainwindow.h"
#include "tests/gui/about/urlrecorder.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

class MainWindowAboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        // Qt matches window shortcuts only in the active window, so a key such as F1 would
        // otherwise find no command.
        QApplication::setActiveWindow(m_window.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        m_window.reset();
        // processEvents does not carry out deleteLater when no event loop is running, so these
        // deletions are delivered explicitly before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowAboutTest, F1OpensTheProductsHelpPage) {
    // It must exist before the key press, or the address would go to the real browser.
    UrlRecorder browser;
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    // The product name of the program file's version record.
    EXPECT_EQ(browser.opened,
              QStringList{QString::fromStdString(makerAddress()) + "/help/sievegate/"});
}

// The texts it shows: abouttexts_test.cpp.
TEST_F(MainWindowAboutTest, AboutOpensTheWindowModallyWithTheProgramsIcon) {
    QPointer<AboutWindow> seen;
    bool modal = false;
    // Queued before the trigger, so that it still fires if the trigger blocks in the modal
    // window's own event loop.
    QTimer::singleShot(0, m_window.get(), [&] {
        seen = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
        if (!seen)
            return;
        modal = seen->isModal();
        EXPECT_FALSE(namedChild<QLabel>(seen.data(), "programIcon")->pixmap().isNull());
        seen->close();
    });
    namedChild<QAction>(m_window.get(), "aboutAction")->trigger();
    // seen is also null if no about window was ever found, which ends this wait at once; modal is
    // then still false and the check below fails.
    ASSERT_TRUE(waitFor([&] { return seen.isNull(); }, 5000)) << "the window stays";
    EXPECT_TRUE(modal);
}

} // namespace sievegate
