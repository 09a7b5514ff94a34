#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QWidget;
class MainWindow;

// "Add Proxy Servers": a text box of input lines that "Add" hands to the main
// window's list. Shown without blocking; frees itself when closed.
class AddProxiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddProxiesDialog(MainWindow* appForm);

    // The lines of the text box as the box counts them: an empty last line
    // after a final line break is not one; an empty line between two lines is.
    static QStringList memoLines(const QString& text);

    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr; // "Add"
    QPushButton* Button2 = nullptr; // "Cancel"

public slots:
    void Button1Click();
    void Button2Click();

private:
    MainWindow* m_appForm;
};
