#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class IntegerSpinEdit;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;

// The settings dialog: the six settings values, filled from the values of the
// moment it is created. "OK" writes them into the open settings store, saves
// "settings.ini" and makes them take effect; "Cancel", Esc and the close box
// change nothing. Shown without blocking; frees itself when closed.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // Starts the program file as a new process without arguments; true when it
    // started. "Reset to Defaults" calls it before it ends the running program;
    // tests put a stand-in here.
    static std::function<bool(const QString& programFile)> StartNewProcess;

    QLabel* Label1 = nullptr;
    IntegerSpinEdit* SpinEdit1 = nullptr; // "ConnectionTimeout"
    QLabel* Label2 = nullptr;
    IntegerSpinEdit* SpinEdit2 = nullptr; // "ResponseTimeout"
    QLabel* Label5 = nullptr;
    QLineEdit* Edit2 = nullptr; // "UserAgent"
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr; // "TestURL"
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr; // "DefaultProtocol"
    QLabel* Label6 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "MultiThread"
    QPushButton* Button3 = nullptr; // "Reset to Defaults"
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Esc: the same as "Cancel".
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void FormCreate();
    void FormResize();
    void FormClose(QCloseEvent* event);
};
