#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLineEdit;
class QPushButton;
class QResizeEvent;

namespace sievegate {

class IntegerSpinEdit;

// The settings dialog: the settings values, filled from the values of the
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
    static std::function<bool(const QString& programFile)> startNewProcess;

    // Esc: the same as "Cancel".
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void fillFromSettings();
    void saveSettings();
    void resetToDefaults();
    void chooseCountryDatabase();
    void choosePoolDatabase();

    IntegerSpinEdit* m_connectionTimeoutEdit = nullptr;
    IntegerSpinEdit* m_responseTimeoutEdit = nullptr;
    QLineEdit* m_userAgentEdit = nullptr;
    QLineEdit* m_testUrlEdit = nullptr;
    QComboBox* m_defaultProtocolBox = nullptr;
    QCheckBox* m_multiThreadBox = nullptr;
    IntegerSpinEdit* m_parallelChecksEdit = nullptr;
    QLineEdit* m_expectedTextEdit = nullptr;
    QLineEdit* m_countryDatabaseEdit = nullptr;
    QPushButton* m_countryDatabaseButton = nullptr;
    QLineEdit* m_poolDatabaseEdit = nullptr;
    QPushButton* m_poolDatabaseButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace sievegate
