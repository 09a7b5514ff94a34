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
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;

namespace {

QsciScintilla* editorOf(const ResultViewer& viewer) {
    return namedChild<QsciScintilla>(&viewer, "editor");
}

QAction* command(const ResultViewer& viewer, const char* name) {
    return namedChild<QAction>(&viewer, name);
}

} // namespace

TEST(ResultViewerTest, WindowAndEditorSettings) {
    ResultViewer viewer;
    EXPECT_EQ(viewer.windowTitle(), "Result");
    EXPECT_EQ(viewer.size(), QSize(635, 299));
    EXPECT_TRUE(viewer.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(viewer.isWindow());

    QsciScintilla* editor = editorOf(viewer);
    // Null for any other lexer; the loop below dereferences it, hence the ASSERT.
    auto* lexer = qobject_cast<QsciLexerHTML*>(editor->lexer());
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapNone);
    EXPECT_EQ(editor->edgeMode(), QsciScintilla::EdgeNone);
    EXPECT_EQ(editor->folding(), QsciScintilla::NoFoldStyle);
    EXPECT_EQ(editor->marginType(0), QsciScintilla::NumberMargin);
    EXPECT_TRUE(editor->marginLineNumbers(0));
    EXPECT_GT(editor->marginWidth(0), 0);

    // Every style of the HTML lexer draws in the monospace font, 13 pixels high.
    for (int style = 0; style <= 127; ++style) {
        // A style number without a description is one the lexer doesn't use.
        if (lexer->description(style).isEmpty())
            continue;
        SCOPED_TRACE(style);
        const QFont font = lexer->font(style);
        const QFontMetrics metrics(font);
        // The narrowest and the widest letters advance equally only in a monospace font. This
        // measures the font that was really found, whatever family was asked for.
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')),
                  metrics.horizontalAdvance(QLatin1Char('W')))
            << QFontInfo(font).family().toStdString();
        // 13 pixels at 96 dots per inch.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.75);
    }
}

TEST(ResultViewerTest, TextKeepsEveryLineBreakAndNothingIsTrimmed) {
    ResultViewer viewer;
    const QString page = QStringLiteral("  <p>one</p>\r\ntwo\rthree\nfour\n\n");
    viewer.setText(page);
    QsciScintilla* editor = editorOf(viewer);
    EXPECT_EQ(viewer.text(), page);
    // Five breaks make six lines: "\r\n" counts once, the lone "\r" once, and each of the three
    // "\n" once. The last two lines are empty.
    EXPECT_EQ(editor->lines(), 6);
    // Filling it is not an edit to undo.
    EXPECT_FALSE(editor->isUndoAvailable());

    // A long line without breaks stays one line.
    viewer.setText(QString(5000, QLatin1Char('x')));
    EXPECT_EQ(editor->lines(), 1);
}

TEST(ResultViewerTest, TabInsertsATab) {
    ResultViewer viewer;
    viewer.show();
    // Key focus needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QsciScintilla* editor = editorOf(viewer);
    editor->setFocus();
    viewer.setText(QStringLiteral("ab"));
    editor->setCursorPosition(0, 1);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(viewer.text(), "a\tb");
    // Tab could also have moved the focus to another widget, as it does in a dialog.
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST(ResultViewerTest, ContextMenuCommands) {
    ResultViewer viewer;
    QsciScintilla* editor = editorOf(viewer);
    QStringList captions;
    for (QAction* action : namedChild<QMenu>(&viewer, "editMenu")->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions,
              (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}));

    viewer.setText(QStringLiteral("hello world"));
    command(viewer, "selectAllAction")->trigger();
    EXPECT_EQ(editor->selectedText(), "hello world");

    editor->setSelection(0, 5, 0, 11);
    command(viewer, "deleteAction")->trigger();
    EXPECT_EQ(viewer.text(), "hello");
    command(viewer, "undoAction")->trigger();
    EXPECT_EQ(viewer.text(), "hello world");

    // Cuts "hello " with its trailing space, so the clipboard's text is recognisable in the paste
    // that follows.
    editor->setSelection(0, 0, 0, 6);
    command(viewer, "cutAction")->trigger();
    EXPECT_EQ(viewer.text(), "world");
    editor->setCursorPosition(0, 5);
    command(viewer, "pasteAction")->trigger();
    EXPECT_EQ(viewer.text(), "worldhello ");
    // Copy must replace what the cut left on the clipboard: "world" pasted at the start gives
    // "world" + "worldhello ". Moving the cursor first drops the selection, which the paste would
    // otherwise overwrite.
    editor->setSelection(0, 0, 0, 5);
    command(viewer, "copyAction")->trigger();
    editor->setCursorPosition(0, 0);
    command(viewer, "pasteAction")->trigger();
    EXPECT_EQ(viewer.text(), "worldworldhello ");
}

TEST(ResultViewerTest, ClosingFreesTheWindow) {
    // On the heap because closing deletes it; a viewer on the stack would be destroyed twice. The
    // QPointer turns null when the object goes.
    QPointer<ResultViewer> viewer = new ResultViewer;
    viewer->show();
    viewer->close();
    // Delete-on-close only posts a deferred delete, and no event loop runs here to deliver it, so
    // it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

} // namespace sievegate
