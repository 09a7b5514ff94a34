/*
 * Gives each test a fresh, shown main window and drives it through its actions and widgets, which
 * are looked up by object name. captions() reads the model's own list, while select() takes
 * positions in the shown rows. A load can still be pending when its command returns, so a test
 * calls waitForLoads() before it looks at the list.
 */
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/shownrowsmodel.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;

void MainWindowTest::SetUp() {
    ASSERT_TRUE(m_folder.isValid());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    settle();
    // The creation steps ran without an error box.
    EXPECT_TRUE(m_driver.messages.isEmpty()) << m_driver.messages.join('\n').toStdString();
}

void MainWindowTest::TearDown() {
    // The window is destroyed while the driver and the folder still exist.
    m_window.reset();
    settle();
}

QAction* MainWindowTest::action(const char* name) const {
    return namedChild<QAction>(m_window.get(), name);
}

QPushButton* MainWindowTest::button(const char* name) const {
    return namedChild<QPushButton>(m_window.get(), name);
}

QTableView* MainWindowTest::proxyTable() const {
    return namedChild<QTableView>(m_window.get(), "proxyTable");
}

void MainWindowTest::clearList() const {
    action("clearAction")->trigger();
}

AddProxiesDialog* MainWindowTest::openAddDialog() const {
    action("addAction")->trigger();
    // The newest child of that kind: dialogs are children in creation order.
    const QList<AddProxiesDialog*> dialogs = m_window->findChildren<AddProxiesDialog*>();
    // back() must not be called on an empty list; the exception fails the test with a readable
    // reason.
    if (dialogs.isEmpty())
        throw std::logic_error("\"Add...\" opened no dialog");
    return dialogs.back();
}

std::vector<std::string> MainWindowTest::captions() const {
    std::vector<std::string> result;
    for (const auto& row : m_window->model()->list().rows())
        result.push_back(row.entry.caption());
    return result;
}

QString MainWindowTest::writeFile(const QString& name, const QByteArray& content) const {
    const QString path = m_folder.filePath(name);
    QFile file(path);
    // ASSERT_ can't be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

void MainWindowTest::waitForLoads() const {
    // On a timeout the ASSERT_ leaves this function and the test goes on.
    ASSERT_TRUE(testsupport::waitFor([this] { return m_window->listLoadsPending() == 0; }, 30000));
    settle();
}

void MainWindowTest::select(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = proxyTable()->selectionModel();
    // The Select flag only adds rows, so the old selection has to go first.
    selection->clearSelection();
    for (int row : rows)
        selection->select(m_window->shownRows()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace sievegate
