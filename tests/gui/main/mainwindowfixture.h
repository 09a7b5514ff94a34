#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "tests/gui/support/modaldriver.h"
#include "tests/gui/support/waitfor.h"

class QAction;
class QPushButton;
class QTableView;

namespace sievegate {

using testsupport::settle;

class AddProxiesDialog;

// A shown main window, a folder for list files, and a driver that answers every
// modal window (file dialogs are cancelled unless a test says otherwise).
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window's commands and controls, by their object names.
    QAction* action(const char* name) const;
    QPushButton* button(const char* name) const;
    QTableView* proxyTable() const;
    // "Clear", as the menu runs it.
    void clearList() const;
    // Runs "Add..." and returns the dialog it opened.
    AddProxiesDialog* openAddDialog() const;

    // Captions of the list, in order.
    std::vector<std::string> captions() const;
    // Writes a text file into the temporary folder and returns its full name.
    QString writeFile(const QString& name, const QByteArray& content) const;
    // Selects the rows at these positions (and only those).
    void select(std::initializer_list<int> rows);
    // Waits until the lists being read are in the list (or failed).
    void waitForLoads() const;

    ModalDriver m_driver;
    QTemporaryDir m_folder;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace sievegate
