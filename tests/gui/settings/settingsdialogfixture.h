/*
 * Lets tests drive a real settings dialog against a real file without ever starting a process.
 * SetUp swaps the dialog's static start function for one that notes the program path in m_started,
 * then loads the settings from a scratch folder that is empty until a test writes to it. Tests
 * open dialogs through openDialog, work the controls through the helpers, and compare the values
 * in effect with the file's text. TearDown deletes the dialogs still alive and puts the start
 * function and the default values back.
 */
#pragma once

// The settings dialog's tests share this: a real settings file in a scratch
// data folder, the dialogs a test opens, and the dialog's controls by name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"
#include "gui/settings/integerspinedit.h"
#include "gui/settings/settingsdialog.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"
#include "tests/support/scratchfolder.h"

namespace sievegate {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsValues; a failed comparison then prints the fields instead of raw bytes.
inline void PrintTo(const SettingsValues& v, std::ostream* out) {
    *out << "{" << v.connectionTimeout << ", " << v.responseTimeout << ", \"" << v.testUrl
         << "\", \"" << v.userAgent << "\", \"" << v.defaultProtocol << "\", "
         << (v.multiThread ? "on" : "off") << ", " << v.parallelChecks << ", \"" << v.expectedText
         << "\", \"" << v.geoDatabase << "\"}";
}

using testsupport::namedChild;
using testsupport::ScratchFolder;
using testsupport::settle;

// The UTF-8 byte order mark, which the tests expect at the start of a saved settings file.
inline const std::string bom = "\xEF\xBB\xBF";

inline SettingsValues someValues() {
    // Filled by position, so the order must follow the declaration of SettingsValues; fields not
    // listed keep their defaults.
    return {1234, -5, "http://origin.test/page", "agent 1", "socks4a", false};
}

// Replaces the text of a box the way a user does: select everything, then type.
inline void retype(QWidget* box, const QString& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Deleting separately makes empty text work: keyClicks then sends nothing and the box stays
    // cleared.
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The dialog's controls, by their object names.
inline IntegerSpinEdit* spinEdit(SettingsDialog* dialog, const char* name) {
    return namedChild<IntegerSpinEdit>(dialog, name);
}
inline QLineEdit* lineEdit(SettingsDialog* dialog, const char* name) {
    return namedChild<QLineEdit>(dialog, name);
}
inline QComboBox* protocolBox(SettingsDialog* dialog) {
    return namedChild<QComboBox>(dialog, "defaultProtocolBox");
}
inline QCheckBox* multiThreadBox(SettingsDialog* dialog) {
    return namedChild<QCheckBox>(dialog, "multiThreadBox");
}
inline QPushButton* button(SettingsDialog* dialog, const char* name) {
    return namedChild<QPushButton>(dialog, name);
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_realStart = SettingsDialog::startNewProcess;
        SettingsDialog::startNewProcess = [this](const QString& programFile) {
            m_started.push_back(programFile);
            // Reports a successful start to the dialog.
            return true;
        };
        loadSettingsFileFrom(m_data.path());
    }
    void TearDown() override {
        // Dialogs that deleted themselves on closing have left null pointers here, and deleting
        // null does nothing.
        for (const QPointer<SettingsDialog>& dialog : m_dialogs)
            delete dialog.data();
        // The replacement captures this fixture, while the static function outlives it; left in
        // place, it would point to a destroyed object.
        SettingsDialog::startNewProcess = m_realStart;
        replaceSettings({});
    }

    SettingsDialog* openDialog() {
        // Has no parent, so TearDown owns whatever the test does not close.
        auto* dialog = new SettingsDialog;
        m_dialogs.push_back(dialog);
        dialog->show();
        return dialog;
    }
    std::string settingsFile() const { return m_data / "settings.ini"; }
    std::string fileText() const { return ScratchFolder::read(settingsFile()); }

    ScratchFolder m_data;
    QStringList m_started;
    std::function<bool(const QString&)> m_realStart;
    QList<QPointer<SettingsDialog>> m_dialogs;
};

} // namespace sievegate
