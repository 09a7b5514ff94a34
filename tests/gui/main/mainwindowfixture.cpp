#include "tests/gui/main/mainwindowfixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>

void MainWindowTest::SetUp() {
    ASSERT_TRUE(m_folder.isValid());
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    settle();
    // The creation steps ran without an error box.
    EXPECT_TRUE(m_driver.messages.isEmpty()) << m_driver.messages.join('\n').toStdString();
}

void MainWindowTest::TearDown() {
    m_form.reset();
    settle();
}

std::vector<std::string> MainWindowTest::captions() const {
    std::vector<std::string> result;
    for (const auto& row : m_form->model()->list().rows())
        result.push_back(row.caption);
    return result;
}

QString MainWindowTest::writeFile(const QString& name, const QByteArray& content) const {
    const QString path = m_folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

void MainWindowTest::select(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = m_form->ListView1->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(m_form->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MainWindowTest::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
