// The "Add Proxy Servers" dialog.
#include "tests/gui/main/mainwindowfixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "gui/main/addproxiesdialog.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;

namespace {

QPlainTextEdit* linesEdit(AddProxiesDialog* dialog) {
    return namedChild<QPlainTextEdit>(dialog, "linesEdit");
}

QPushButton* dialogButton(AddProxiesDialog* dialog, const char* name) {
    return namedChild<QPushButton>(dialog, name);
}

} // namespace

// A line break ends a line instead of separating two, so "\n" is one empty line and "a\n\n" is "a"
// followed by an empty line, whereas an empty text has no lines at all.
TEST(AddProxiesDialogLines, CountsLinesAsTheTextBoxDoes) {
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},             // the empty end after a final line break is no line
        {"a\n\nb", {"a", "", "b"}}, // an empty line between two lines is one
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {" a \n\tb", {" a ", "\tb"}}, // blanks stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddProxiesDialog::inputLines(QString::fromUtf8(c.text)), c.lines);
    }
}

TEST_F(MainWindowTest, AddHandsEveryLineToTheListAndCloses) {
    // A row that is there beforehand shows that the dialog appends to the list and does not
    // replace it.
    m_window->appendEntry(QStringLiteral("http://192.0.2.1:8080"));
    // The dialog deletes itself on closing, and the QPointer then turns null, so the check below
    // covers its deletion and not just its hiding.
    QPointer<AddProxiesDialog> dialog = openAddDialog();
    QPlainTextEdit* lines = linesEdit(dialog);
    // Typed, so the box's own line handling is what counts.
    QTest::keyClicks(lines, QStringLiteral("192.0.2.7:3128"));
    // The second Return leaves an empty line between the two addresses, which is handed on like
    // any other line.
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, QStringLiteral("socks5://192.0.2.8"));
    QTest::keyClick(lines, Qt::Key_Return);
    ASSERT_TRUE(dialog->isVisible()); // Enter starts a new line, it does not add
    QTest::mouseClick(dialogButton(dialog, "addLinesButton"), Qt::LeftButton);
    settle();

    EXPECT_TRUE(dialog.isNull());
    // Ten rows: the one already there, four for the address without a protocol, four for the empty
    // line with just the default ports, and one for the socks5 line, which gets port 1080. The
    // Return typed last adds no further line.
    EXPECT_EQ(captions(), (std::vector<std::string>{
                              "http://192.0.2.1:8080", "http://192.0.2.7:3128",
                              "socks4://192.0.2.7:3128", "socks4a://192.0.2.7:3128",
                              "socks5://192.0.2.7:3128", "http://:8080", "socks4://:1080",
                              "socks4a://:1080", "socks5://:1080", "socks5://192.0.2.8:1080"}));
}

TEST_F(MainWindowTest, CancelEscAndCloseAddNothing) {
    const std::function<void(AddProxiesDialog*)> closers[] = {
        [](AddProxiesDialog* d) {
            QTest::mouseClick(dialogButton(d, "cancelButton"), Qt::LeftButton);
        },
        [](AddProxiesDialog* d) { QTest::keyClick(linesEdit(d), Qt::Key_Escape); },
        [](AddProxiesDialog* d) { d->close(); },
    };
    for (const auto& closeIt : closers) {
        QPointer<AddProxiesDialog> dialog = openAddDialog();
        // Added by mistake, this line would give rows, so an empty list at the end means that none
        // of the three ways added it. The count is taken once, after the loop, because rows from
        // any round would still be there.
        linesEdit(dialog)->setPlainText(QStringLiteral("192.0.2.7:3128"));
        closeIt(dialog);
        settle();
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_EQ(m_window->model()->rowCount(), 0);
}

TEST_F(MainWindowTest, SeveralAddDialogsAddToTheSameList) {
    QPointer<AddProxiesDialog> first = openAddDialog();
    QPointer<AddProxiesDialog> second = openAddDialog();
    // Each call opens a dialog of its own and does not bring the first one back.
    ASSERT_NE(first, second);
    linesEdit(first)->setPlainText(QStringLiteral("socks4://192.0.2.1:1"));
    // The final line break must not bring in the rows of an empty line.
    linesEdit(second)->setPlainText(QStringLiteral("socks4://192.0.2.2:2\n"));
    // The dialog opened last is confirmed first, so the expected order shows that rows follow the
    // order of the clicks and not that of opening.
    dialogButton(second, "addLinesButton")->click();
    dialogButton(first, "addLinesButton")->click();
    settle();
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"socks4://192.0.2.2:2", "socks4://192.0.2.1:1"}));

    // An untouched box holds no line, not one empty line, so the dialog closes and the count stays
    // at 2.
    QPointer<AddProxiesDialog> empty = openAddDialog();
    dialogButton(empty, "addLinesButton")->click();
    settle();
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(m_window->model()->rowCount(), 2);
}

} // namespace sievegate
