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
#include "tests/gui/main/modaldriver.h"

// A shown main window, a folder for list files, and a driver that answers every
// modal window (file dialogs are cancelled unless a test says otherwise).
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Captions of the list, in order.
    std::vector<std::string> captions() const;
    // Writes a text file into the temporary folder and returns its full name.
    QString writeFile(const QString& name, const QByteArray& content) const;
    // Selects the rows at these positions (and only those).
    void select(std::initializer_list<int> rows);
    // Lets queued work and deferred deletes run.
    static void settle();

    ModalDriver m_driver;
    QTemporaryDir m_folder;
    std::unique_ptr<MainWindow> m_form;
};
