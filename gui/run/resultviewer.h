#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QsciLexerHTML;
class QsciScintilla;

// A page that a probe brought back, in an editor with HTML colouring. Each
// viewer is a window of its own that frees itself when closed; it keeps no link
// to the row or the run it came from.
class ResultViewer : public QWidget {
    Q_OBJECT
public:
    explicit ResultViewer(QWidget* parent = nullptr);

    // The whole page as the editor's text, line breaks of any kind kept.
    void setText(const QString& text);
    QString text() const;

    QsciScintilla* SynEdit1 = nullptr;
    QsciLexerHTML* SynHTMLSyn1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* N2 = nullptr;
    QAction* SelectAll1 = nullptr;

public slots:
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void SelectAll1Click();

private:
    void FormCreate();
    void createPopupMenu();
    void placeOnScreen();
};
