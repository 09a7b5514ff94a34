#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace sievegate {

// "Add Proxy Servers": a text box of input lines that "Add" hands on to the list
// (linesAdded), then the dialog closes. Shown without blocking; frees itself
// when closed.
class AddProxiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddProxiesDialog(QWidget* parent = nullptr);

    // The lines of the text box as the box counts them: an empty last line
    // after a final line break is not one; an empty line between two lines is.
    static QStringList inputLines(const QString& text);

signals:
    // "Add" was pressed: every line of the text box, first to last.
    void linesAdded(const QStringList& lines);

private:
    void addLines();

    QPlainTextEdit* m_linesEdit = nullptr;
};

} // namespace sievegate
