// The result viewer on its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include "gui/run/resultviewer.h"

TEST(ResultFormTest, WindowAndEditorSettings) {
    ResultViewer form;
    EXPECT_EQ(form.windowTitle(), "Result");
    EXPECT_EQ(form.size(), QSize(635, 299));
    EXPECT_TRUE(form.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(form.isWindow());

    QsciScintilla* editor = form.SynEdit1;
    EXPECT_EQ(editor->lexer(), form.SynHTMLSyn1);
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(editor->edgeMode(), QsciScintilla::EdgeNone);
    EXPECT_EQ(editor->folding(), QsciScintilla::NoFoldStyle);
    EXPECT_EQ(editor->marginType(0), QsciScintilla::NumberMargin);
    EXPECT_TRUE(editor->marginLineNumbers(0));
    EXPECT_GT(editor->marginWidth(0), 0);

    // Every style of the HTML lexer draws in the monospace font, 13 pixels high.
    for (int style = 0; style <= 127; ++style) {
        if (form.SynHTMLSyn1->description(style).isEmpty())
            continue;
        SCOPED_TRACE(style);
        const QFont font = form.SynHTMLSyn1->font(style);
        const QFontMetrics metrics(font);
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')),
                  metrics.horizontalAdvance(QLatin1Char('W')))
            << QFontInfo(font).family().toStdString();
        // 13 pixels at 96 dots per inch.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.75);
    }
}

TEST(ResultFormTest, TextKeepsEveryLineBreakAndNothingIsTrimmed) {
    ResultViewer form;
    const QString page = QStringLiteral("  <p>one</p>\r\ntwo\rthree\nfour\n\n");
    form.setText(page);
    EXPECT_EQ(form.text(), page);
    EXPECT_EQ(form.SynEdit1->lines(), 6);
    // Filling it is not an edit to undo.
    EXPECT_FALSE(form.SynEdit1->isUndoAvailable());

    // A long line without breaks stays one line.
    form.setText(QString(5000, QLatin1Char('x')));
    EXPECT_EQ(form.SynEdit1->lines(), 1);
}

TEST(ResultFormTest, TabInsertsATab) {
    ResultViewer form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SynEdit1->setFocus();
    form.setText(QStringLiteral("ab"));
    form.SynEdit1->setCursorPosition(0, 1);
    QTest::keyClick(form.SynEdit1, Qt::Key_Tab);
    EXPECT_EQ(form.text(), "a\tb");
    EXPECT_EQ(QApplication::focusWidget(), form.SynEdit1);
}

TEST(ResultFormTest, ContextMenuCommands) {
    ResultViewer form;
    QStringList captions;
    for (QAction* action : form.PopupMenu1->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions,
              (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}));

    form.setText(QStringLiteral("hello world"));
    form.SelectAll1->trigger();
    EXPECT_EQ(form.SynEdit1->selectedText(), "hello world");

    form.SynEdit1->setSelection(0, 5, 0, 11);
    form.Delete1->trigger();
    EXPECT_EQ(form.text(), "hello");
    form.Undo1->trigger();
    EXPECT_EQ(form.text(), "hello world");

    form.SynEdit1->setSelection(0, 0, 0, 6);
    form.Cut1->trigger();
    EXPECT_EQ(form.text(), "world");
    form.SynEdit1->setCursorPosition(0, 5);
    form.Paste1->trigger();
    EXPECT_EQ(form.text(), "worldhello ");
    form.SynEdit1->setSelection(0, 0, 0, 5);
    form.Copy1->trigger();
    form.SynEdit1->setCursorPosition(0, 0);
    form.Paste1->trigger();
    EXPECT_EQ(form.text(), "worldworldhello ");
}

TEST(ResultFormTest, ClosingFreesTheWindow) {
    QPointer<ResultViewer> form = new ResultViewer;
    form->show();
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}
