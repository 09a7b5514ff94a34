#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QsciScintilla;

namespace sievegate {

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

private:
    void setUpEditor();
    void createEditMenu();
    void showEditMenu(const QPoint& at);
    void placeOnScreen();

    QsciScintilla* m_editor = nullptr;
    QMenu* m_editMenu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_selectAllAction = nullptr;
};

} // namespace sievegate
