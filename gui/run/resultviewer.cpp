#include "gui/run/resultviewer.h"

#include <QAction>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

namespace sievegate {

namespace {

// Sizes in pixels at 96 dots per inch.
constexpr int clientWidth = 635;
constexpr int clientHeight = 299;
constexpr int editorFontPixels = 13;
constexpr int gutterFontPixels = 11;

// The desktop's monospace font at a pixel size, drawn without smoothing.
QFont monospaceFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some platforms (the off-screen one among them) give their ordinary font
    // as the fixed one: then fontconfig's "monospace" is asked for by name.
    // Judged by the glyphs' widths: fontconfig calls some monospace fonts
    // "dual" spaced, which QFontInfo::fixedPitch() takes for proportional.
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(QLatin1Char('i')) !=
        metrics.horizontalAdvance(QLatin1Char('W'))) {
        font = QFont(QStringLiteral("monospace"));
        font.setFixedPitch(true);
    }
    font.setStyleHint(QFont::Monospace, QFont::NoAntialias);
    // Scintilla takes sizes in points only (a pixel-sized font draws at its
    // smallest): the pixel height at 96 dots per inch, in points.
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

} // namespace

ResultViewer::ResultViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("resultViewer"));
    setWindowTitle(QStringLiteral("Result"));
    // The window is freed when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);

    m_editor = new QsciScintilla(this);
    m_editor->setObjectName(QStringLiteral("editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);

    createEditMenu();
    setUpEditor();
    placeOnScreen();
}

void ResultViewer::setUpEditor() {
    const QFont editorFont = monospaceFont(editorFontPixels);

    // The lexer brings a proportional font of its own for each style: the
    // monospace font goes on every one of them (style -1), and is the default
    // for styles the lexer adds later.
    auto* htmlLexer = new QsciLexerHTML(m_editor);
    htmlLexer->setObjectName(QStringLiteral("htmlLexer"));
    htmlLexer->setDefaultFont(editorFont);
    htmlLexer->setFont(editorFont, -1);
    htmlLexer->setFoldCompact(false);
    m_editor->setLexer(htmlLexer);
    m_editor->setFont(editorFont);

    // Gutter: line numbers in the smaller monospace font, wide enough for the
    // last line's number.
    const QFont gutterFont = monospaceFont(gutterFontPixels);
    m_editor->setMarginsFont(gutterFont);
    m_editor->setMarginType(0, QsciScintilla::NumberMargin);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(0, QStringLiteral("00000"));
    m_editor->setMarginWidth(1, 0);
    m_editor->setMarginWidth(2, 0);

    m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setEdgeMode(QsciScintilla::EdgeNone);
    m_editor->setFolding(QsciScintilla::NoFoldStyle);

    // Tab belongs to the editor: it inserts a tab (or indents a selected block)
    // instead of moving the focus; Backspace in an indent removes one level.
    m_editor->setIndentationsUseTabs(true);
    m_editor->setTabIndents(true);
    m_editor->setBackspaceUnindents(true);
    m_editor->setAutoIndent(true);

    // The editor's own menu is replaced by the viewer's edit menu.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, &ResultViewer::showEditMenu);
}

void ResultViewer::createEditMenu() {
    m_editMenu = new QMenu(this);
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    const struct {
        QAction** action; // none: a separator
        const char* name;
        const char* caption;
        void (*command)(QsciScintilla*);
    } items[] = {
        {&m_undoAction, "undoAction", "Undo", [](QsciScintilla* editor) { editor->undo(); }},
        {nullptr, "undoSeparator", nullptr, nullptr},
        {&m_cutAction, "cutAction", "Cut", [](QsciScintilla* editor) { editor->cut(); }},
        {&m_copyAction, "copyAction", "Copy", [](QsciScintilla* editor) { editor->copy(); }},
        {&m_pasteAction, "pasteAction", "Paste", [](QsciScintilla* editor) { editor->paste(); }},
        {&m_deleteAction, "deleteAction", "Delete",
         [](QsciScintilla* editor) { editor->removeSelectedText(); }},
        {nullptr, "selectAllSeparator", nullptr, nullptr},
        {&m_selectAllAction, "selectAllAction", "Select All",
         [](QsciScintilla* editor) { editor->selectAll(true); }},
    };
    for (const auto& item : items) {
        if (!item.action) {
            m_editMenu->addSeparator()->setObjectName(QLatin1String(item.name));
            continue;
        }
        QAction* action = m_editMenu->addAction(QLatin1String(item.caption));
        action->setObjectName(QLatin1String(item.name));
        connect(action, &QAction::triggered, m_editor,
                [editor = m_editor, command = item.command] { command(editor); });
        *item.action = action;
    }
}

void ResultViewer::showEditMenu(const QPoint& at) {
    m_undoAction->setEnabled(m_editor->isUndoAvailable());
    const bool selection = m_editor->hasSelectedText();
    m_cutAction->setEnabled(selection);
    m_copyAction->setEnabled(selection);
    m_deleteAction->setEnabled(selection);
    m_editMenu->popup(m_editor->mapToGlobal(at));
}

void ResultViewer::placeOnScreen() {
    resize(clientWidth, clientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

void ResultViewer::setText(const QString& text) {
    m_editor->setText(text);
    // Filling the editor is not an edit the user can undo.
    m_editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    m_editor->setMarginWidth(0, QString(QString::number(m_editor->lines()).size() + 2, '0'));
}

QString ResultViewer::text() const {
    return m_editor->text();
}

} // namespace sievegate
