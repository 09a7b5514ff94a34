// List commands of the main window: adding, deleting, clearing and copying rows.
#include "gui/main/mainwindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/proxylistmodel.h"

std::size_t MainWindow::appendLine(const QString& line) {
    return m_model->appendLine(line.toStdString());
}

std::size_t MainWindow::appendLines(const QStringList& lines) {
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines)
        utf8.push_back(line.toStdString());
    return m_model->appendLines(utf8);
}

void MainWindow::appendEntry(const QString& entry) {
    m_model->appendEntry(entry.toStdString());
}

std::vector<std::size_t> MainWindow::selectedPositions() const {
    // Read from the selection's ranges rather than its index list, which for a
    // whole selected list of a million rows would be three million indexes.
    std::vector<std::size_t> positions;
    const QItemSelection selection = ListView1->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            positions.push_back(static_cast<std::size_t>(row));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::optional<std::size_t> MainWindow::firstSelectedPosition() const {
    // The lowest selected position, whichever row has the focus.
    std::optional<std::size_t> first;
    const QItemSelection selection = ListView1->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && (!first || static_cast<std::size_t>(range.top()) < *first))
            first = static_cast<std::size_t>(range.top());
    return first;
}

void MainWindow::copyField(int column) {
    const std::optional<std::size_t> first = firstSelectedPosition();
    if (!first)
        return; // nothing selected: the clipboard keeps what it holds
    const QModelIndex index = m_model->index(static_cast<int>(*first), column);
    QGuiApplication::clipboard()->setText(m_model->data(index, Qt::DisplayRole).toString());
}

void MainWindow::Clear1Click() {
    m_model->clear();
}

void MainWindow::DeleteAll1Click() {
    m_model->clear();
}

void MainWindow::Delete1Click() {
    m_model->removePositions(selectedPositions());
}

void MainWindow::CopyProxyServer1Click() {
    copyField(ProxyListModel::ColumnProxyServer);
}

void MainWindow::CopyStatus1Click() {
    copyField(ProxyListModel::ColumnStatus);
}

void MainWindow::CopyError1Click() {
    copyField(ProxyListModel::ColumnError);
}

void MainWindow::Add1Click() {
    auto* dialog = new AddProxiesDialog(this);
    dialog->show();
}

void MainWindow::Button5Click() {
    Clear1Click();
}

void MainWindow::Button1Click() {
    Add1Click();
}

void MainWindow::Button4Click() {
    Load1Click();
}

void MainWindow::Button3Click() {
    Save1Click();
}

void MainWindow::Button6Click() {
    Settings1Click();
}

void MainWindow::Exit1Click() {
    close();
}
