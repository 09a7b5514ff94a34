// "Load from Address" against real nginx on loopback, and a scripted peer for a
// server that never answers.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <string>

#include "gui/main/loadaddressdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"
#include "tests/support/realservers/nginxorigin.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/testcertificates.h"
#include "tests/support/realserversuite.h"
#include "tests/support/scriptedpeer.h"

namespace sievegate {
namespace {

using namespace testsupport;

// Long enough for any loopback fetch on a loaded machine; only a failure waits
// this long.
constexpr int patienceMs = 30000;

QLineEdit* addressEdit(LoadAddressDialog* dialog) {
    return namedChild<QLineEdit>(dialog, "addressEdit");
}
QPushButton* dialogButton(LoadAddressDialog* dialog, const char* name) {
    return namedChild<QPushButton>(dialog, name);
}
QLabel* errorLabel(LoadAddressDialog* dialog) {
    return namedChild<QLabel>(dialog, "loadError");
}

// Types an address into the dialog, replacing what is there, and presses "Load".
void load(LoadAddressDialog* dialog, const std::string& address) {
    QLineEdit* edit = addressEdit(dialog);
    // Typed keys go in at the cursor, so the address of an earlier round has to be removed first
    // or the new one would be joined to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(address));
    QTest::mouseClick(dialogButton(dialog, "loadButton"), Qt::LeftButton);
}

// The two timeouts together stay below patienceMs, so a stalled fetch reports its own error before
// the test stops waiting. The cap of 1000 bytes is the number that the error text for the big page
// quotes.
ListFetchLimits testLimits() {
    ListFetchLimits limits;
    limits.connectTimeoutMs = 10000;
    limits.readTimeoutMs = 10000;
    limits.sizeCap = 1000;
    return limits;
}

struct LoadAddressServers {
    static std::vector<std::string> programs() { return {"nginx"}; }
    // The body runs once all members are built, so the list file is written after the origin has
    // been constructed.
    LoadAddressServers() {
        folder.write("nginx/www/list.txt", "192.0.2.1:8080\r\n192.0.2.2:3128\r\n");
    }
    // The order of these members matters: the certificates and the origin are built with the
    // folder, so it comes first, and because destruction runs in reverse it also goes last.
    TempFolder folder{"sievegate-load-address-test"};
    TestCertificates certificates{folder};
    NginxOrigin origin{folder, certificates};
};

class LoadAddressDialogTest : public RealServerSuite<LoadAddressServers> {
protected:
    void TearDown() override {
        // Removes a dialog that a failed assertion left open. If the dialog has already deleted
        // itself, the QPointer is null and the delete does nothing.
        delete m_dialog.data();
        settle();
    }

    LoadAddressDialog* openDialog(ListFetchLimits limits = testLimits()) {
        // Without a parent, nothing else would delete a dialog that stays open; TearDown relies on
        // m_dialog to find it.
        m_dialog = new LoadAddressDialog(nullptr, limits);
        m_dialog->show();
        return m_dialog;
    }
    static std::string http(std::string_view path) {
        return "http://127.0.0.1:" + std::to_string(sServers->origin.httpPort()) +
               std::string(path);
    }

    QPointer<LoadAddressDialog> m_dialog;
};

TEST_F(LoadAddressDialogTest, AListIsHandedOnAndTheDialogCloses) {
    QPointer<LoadAddressDialog> dialog = openDialog();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("loadAddressDialog"));
    EXPECT_FALSE(dialog->isModal());
    // The spy keeps what it recorded after its sender is gone, so the signal can be examined once
    // the dialog has been deleted.
    QSignalSpy fetched(dialog.data(), &LoadAddressDialog::listFetched);
    // Through a redirect, with blanks around the address.
    load(dialog, "  " + http(std::string(OriginPages::foundPrefix) + "/list.txt") + " ");
    // Looked at before the wait starts, while the fetch is still under way: neither the address
    // nor a second press can interfere with it.
    EXPECT_FALSE(addressEdit(dialog)->isEnabled());
    EXPECT_FALSE(dialogButton(dialog, "loadButton")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, patienceMs));
    // One signal for the whole fetch: the redirect's own answer is not handed on as a list.
    ASSERT_EQ(fetched.count(), 1);
    // The text arrives as the server's file has it, carriage returns included; splitting it into
    // rows is left to the receiver.
    EXPECT_EQ(fetched.front().front().value<std::string>(), "192.0.2.1:8080\r\n192.0.2.2:3128\r\n");
}

TEST_F(LoadAddressDialogTest, AFailureShowsItsTextAndTheDialogStaysForAnotherAddress) {
    QPointer<LoadAddressDialog> dialog = openDialog();
    QSignalSpy fetched(dialog.data(), &LoadAddressDialog::listFetched);
    const struct {
        std::string address;
        const char* error;
    } cases[] = {
        {http(OriginPages::missingPath), "HTTP 404 Not Found"},
        {http(OriginPages::bigPath), "The list is larger than 1000 bytes."},
        {"ftp://127.0.0.1/list.txt", "Only http and https addresses can be loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        load(dialog, c.address);
        // From the second round on this wait depends on load having cleared the previous error;
        // with the old text still there it would end at once and the next check would compare the
        // wrong message.
        ASSERT_TRUE(waitFor([&] { return !errorLabel(dialog)->text().isEmpty(); }, patienceMs));
        EXPECT_EQ(errorLabel(dialog)->text(), QString::fromLatin1(c.error));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(addressEdit(dialog)->isEnabled());
        EXPECT_TRUE(dialogButton(dialog, "loadButton")->isEnabled());
        // The spy spans all rounds, so a signal from any failed address would still be counted
        // here.
        EXPECT_EQ(fetched.count(), 0);
    }

    // Corrected, the address loads; Enter in the box presses "Load".
    QLineEdit* edit = addressEdit(dialog);
    // Typing replaces the selection, so no Delete is needed here.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(http("/list.txt")));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(errorLabel(dialog)->text().isEmpty()); // a new load clears the old error
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, patienceMs));
    EXPECT_EQ(fetched.count(), 1);
}

TEST_F(LoadAddressDialogTest, ClosingTheDialogEndsTheFetchUnderWay) {
    // The peer's script blocks while it waits for the client, so it runs apart from the test's
    // thread, and the flags that the test polls are atomic.
    std::atomic<bool> asked{false};
    std::atomic<bool> hungUp{false};
    ScriptedPeer silent([&](PeerConnection& connection) {
        // The blank line ends the request's header. Nothing is ever sent back, so the client stays
        // waiting for an answer until it hangs up.
        connection.readUntil("\r\n\r\n");
        asked = true;
        connection.drain(); // until the client closes
        hungUp = true;
    });
    ListFetchLimits unlimited; // no wait limit, a total far away
    // With an hour in hand no limit can end the fetch during the test, so a closed connection can
    // only come from the dialog being cancelled.
    unlimited.total = std::chrono::hours(1);
    QPointer<LoadAddressDialog> dialog = openDialog(unlimited);
    QSignalSpy fetched(dialog.data(), &LoadAddressDialog::listFetched);
    load(dialog, "http://127.0.0.1:" + silent.portText() + "/list.txt");
    // Waits until the request has arrived, so that Cancel meets a fetch in progress and not one
    // that has yet to connect.
    ASSERT_TRUE(waitFor([&] { return asked.load(); }, patienceMs));
    // No length yet: the bar moves without an end.
    EXPECT_EQ(namedChild<QProgressBar>(dialog, "loadProgress")->maximum(), 0);

    QTest::mouseClick(dialogButton(dialog, "cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialog.isNull());
    // The dialog being gone does not prove that the fetch has ended; the peer seeing the
    // connection close does.
    ASSERT_TRUE(waitFor([&] { return hungUp.load(); }, patienceMs));
    EXPECT_EQ(fetched.count(), 0);
}

TEST_F(LoadAddressDialogTest, TheWindowAddsTheRowsOfTheListItLoaded) {
    MainWindow window;
    window.show();
    settle();
    namedChild<QAction>(&window, "loadFromAddressAction")->trigger();
    // The dialog is found as a child of the window, so it must be created with the window as its
    // parent.
    QPointer<LoadAddressDialog> dialog = window.findChild<LoadAddressDialog*>();
    ASSERT_FALSE(dialog.isNull());
    load(dialog, http("/list.txt"));
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, patienceMs));
    // The text is read into rows on the window's reading thread, then added.
    ASSERT_TRUE(waitFor([&] { return window.listLoadsPending() == 0; }, patienceMs));
    // Each line through the normaliser, as a list file's: four rows for an
    // address without a protocol.
    ASSERT_EQ(window.model()->list().size(), 8u);
    // Two lines of four rows each: rows 0 to 3 belong to the first address and rows 4 to 7 to the
    // second, with http first and socks5 last. Checking the two ends covers the order of both the
    // lines and the protocols.
    EXPECT_EQ(window.model()->list().at(0).entry.caption(), "http://192.0.2.1:8080");
    EXPECT_EQ(window.model()->list().at(7).entry.caption(), "socks5://192.0.2.2:3128");
}

} // namespace
} // namespace sievegate
