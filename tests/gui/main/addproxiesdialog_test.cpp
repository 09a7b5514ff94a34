// The "Add Proxy Servers" dialog.
#include "tests/gui/main/mainwindowfixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "gui/main/addproxiesdialog.h"

TEST(AddFormLines, CountsLinesAsTheTextBoxDoes) {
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
        EXPECT_EQ(AddProxiesDialog::memoLines(QString::fromUtf8(c.text)), c.lines);
    }
}

TEST_F(MainWindowTest, AddHandsEveryLineToTheListAndCloses) {
    m_form->appendEntry(QStringLiteral("http://192.0.2.1:8080"));
    QPointer<AddProxiesDialog> dialog = new AddProxiesDialog(m_form.get());
    dialog->show();
    // Typed, so the box's own line handling is what counts.
    QTest::keyClicks(dialog->Memo1, QStringLiteral("192.0.2.7:3128"));
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    QTest::keyClicks(dialog->Memo1, QStringLiteral("socks5://192.0.2.8"));
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    ASSERT_TRUE(dialog->isVisible()); // Enter starts a new line, it does not add
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    settle();

    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(captions(), (std::vector<std::string>{
                              "http://192.0.2.1:8080", "http://192.0.2.7:3128",
                              "socks4://192.0.2.7:3128", "socks4a://192.0.2.7:3128",
                              "socks5://192.0.2.7:3128", "http://:8080", "socks4://:1080",
                              "socks4a://:1080", "socks5://:1080", "socks5://192.0.2.8:1080"}));
}

TEST_F(MainWindowTest, CancelEscAndCloseAddNothing) {
    const std::function<void(AddProxiesDialog*)> closers[] = {
        [](AddProxiesDialog* d) { QTest::mouseClick(d->Button2, Qt::LeftButton); },
        [](AddProxiesDialog* d) { QTest::keyClick(d->Memo1, Qt::Key_Escape); },
        [](AddProxiesDialog* d) { d->close(); },
    };
    for (const auto& closeIt : closers) {
        QPointer<AddProxiesDialog> dialog = new AddProxiesDialog(m_form.get());
        dialog->show();
        dialog->Memo1->setPlainText(QStringLiteral("192.0.2.7:3128"));
        closeIt(dialog);
        settle();
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_EQ(m_form->model()->rowCount(), 0);
}

TEST_F(MainWindowTest, SeveralAddDialogsAddToTheSameList) {
    QPointer<AddProxiesDialog> first = new AddProxiesDialog(m_form.get());
    QPointer<AddProxiesDialog> second = new AddProxiesDialog(m_form.get());
    first->show();
    second->show();
    first->Memo1->setPlainText(QStringLiteral("socks4://192.0.2.1:1"));
    second->Memo1->setPlainText(QStringLiteral("socks4://192.0.2.2:2\n"));
    second->Button1Click();
    first->Button1Click();
    settle();
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"socks4://192.0.2.2:2", "socks4://192.0.2.1:1"}));

    QPointer<AddProxiesDialog> empty = new AddProxiesDialog(m_form.get());
    empty->show();
    empty->Button1Click();
    settle();
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(m_form->model()->rowCount(), 2);
}
