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
    setObjectName(QStringLiteral("FormResult"));
    setWindowTitle(QStringLiteral("Result"));
    // FormClose: the window is freed when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);

    SynEdit1 = new QsciScintilla(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SynEdit1);

    createPopupMenu();
    FormCreate();
    placeOnScreen();
}

void ResultViewer::FormCreate() {
    const QFont editorFont = monospaceFont(editorFontPixels);

    // The lexer brings a proportional font of its own for each style: the
    // monospace font goes on every one of them (style -1), and is the default
    // for styles the lexer adds later.
    SynHTMLSyn1 = new QsciLexerHTML(SynEdit1);
    SynHTMLSyn1->setObjectName(QStringLiteral("SynHTMLSyn1"));
    SynHTMLSyn1->setDefaultFont(editorFont);
    SynHTMLSyn1->setFont(editorFont, -1);
    SynHTMLSyn1->setFoldCompact(false);
    SynEdit1->setLexer(SynHTMLSyn1);
    SynEdit1->setFont(editorFont);

    // Gutter: line numbers in the smaller monospace font, wide enough for the
    // last line's number.
    const QFont gutterFont = monospaceFont(gutterFontPixels);
    SynEdit1->setMarginsFont(gutterFont);
    SynEdit1->setMarginType(0, QsciScintilla::NumberMargin);
    SynEdit1->setMarginLineNumbers(0, true);
    SynEdit1->setMarginWidth(0, QStringLiteral("00000"));
    SynEdit1->setMarginWidth(1, 0);
    SynEdit1->setMarginWidth(2, 0);

    SynEdit1->setWrapMode(QsciScintilla::WrapNone);
    SynEdit1->setEdgeMode(QsciScintilla::EdgeNone);
    SynEdit1->setFolding(QsciScintilla::NoFoldStyle);

    // Tab belongs to the editor: it inserts a tab (or indents a selected block)
    // instead of moving the focus; Backspace in an indent removes one level.
    SynEdit1->setIndentationsUseTabs(true);
    SynEdit1->setTabIndents(true);
    SynEdit1->setBackspaceUnindents(true);
    SynEdit1->setAutoIndent(true);

    // The editor's own menu is replaced by PopupMenu1.
    SynEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SynEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Undo1->setEnabled(SynEdit1->isUndoAvailable());
        const bool selection = SynEdit1->hasSelectedText();
        Cut1->setEnabled(selection);
        Copy1->setEnabled(selection);
        Delete1->setEnabled(selection);
        PopupMenu1->popup(SynEdit1->mapToGlobal(at));
    });
}

void ResultViewer::createPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const struct {
        QAction** action;
        const char* name;
        const char* caption;
        void (ResultViewer::*handler)();
    } items[] = {
        {&Undo1, "Undo1", "Undo", &ResultViewer::Undo1Click},
        {&N1, "N1", nullptr, nullptr},
        {&Cut1, "Cut1", "Cut", &ResultViewer::Cut1Click},
        {&Copy1, "Copy1", "Copy", &ResultViewer::Copy1Click},
        {&Paste1, "Paste1", "Paste", &ResultViewer::Paste1Click},
        {&Delete1, "Delete1", "Delete", &ResultViewer::Delete1Click},
        {&N2, "N2", nullptr, nullptr},
        {&SelectAll1, "SelectAll1", "Select All", &ResultViewer::SelectAll1Click},
    };
    for (const auto& item : items) {
        QAction* action = item.caption ? PopupMenu1->addAction(QLatin1String(item.caption))
                                       : PopupMenu1->addSeparator();
        action->setObjectName(QLatin1String(item.name));
        if (item.handler)
            connect(action, &QAction::triggered, this, item.handler);
        *item.action = action;
    }
}

void ResultViewer::placeOnScreen() {
    resize(clientWidth, clientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

void ResultViewer::setText(const QString& text) {
    SynEdit1->setText(text);
    // Filling the editor is not an edit the user can undo.
    SynEdit1->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    SynEdit1->setMarginWidth(0, QString(QString::number(SynEdit1->lines()).size() + 2, '0'));
}

QString ResultViewer::text() const {
    return SynEdit1->text();
}

void ResultViewer::Undo1Click() {
    SynEdit1->undo();
}

void ResultViewer::Cut1Click() {
    SynEdit1->cut();
}

void ResultViewer::Copy1Click() {
    SynEdit1->copy();
}

void ResultViewer::Paste1Click() {
    SynEdit1->paste();
}

void ResultViewer::Delete1Click() {
    SynEdit1->removeSelectedText();
}

void ResultViewer::SelectAll1Click() {
    SynEdit1->selectAll(true);
}
