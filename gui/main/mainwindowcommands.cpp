// List commands of the main window: adding, deleting, clearing and copying rows.
#include "gui/main/mainwindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"

namespace sievegate {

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
    m_model->appendEntry(ProxyEntry::fromCaption(entry.toStdString()));
}

std::vector<std::size_t> MainWindow::selectedPositions() const {
    // Read from the selection's ranges rather than its index list, which for a
    // whole selected list of a million rows would be three million indexes.
    // The rows are selected as shown; the list knows them by position.
    std::vector<std::size_t> positions;
    const QItemSelection selection = m_proxyTable->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            positions.push_back(m_shownRows->positionOf(row));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::optional<std::size_t> MainWindow::firstSelectedPosition() const {
    // The topmost selected row as shown, whichever row has the focus.
    std::optional<int> first;
    const QItemSelection selection = m_proxyTable->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && (!first || range.top() < *first))
            first = range.top();
    if (!first)
        return std::nullopt;
    return m_shownRows->positionOf(*first);
}

void MainWindow::copyField(int column) {
    const std::optional<std::size_t> first = firstSelectedPosition();
    if (!first)
        return; // nothing selected: the clipboard keeps what it holds
    const QModelIndex index = m_model->index(static_cast<int>(*first), column);
    QGuiApplication::clipboard()->setText(m_model->data(index, Qt::DisplayRole).toString());
}

void MainWindow::clearList() {
    m_model->clear();
}

void MainWindow::deleteSelectedRows() {
    m_model->removePositions(selectedPositions());
}

void MainWindow::copyProxyServer() {
    copyField(ProxyListModel::ColumnProxyServer);
}

void MainWindow::copyStatus() {
    copyField(ProxyListModel::ColumnStatus);
}

void MainWindow::copyError() {
    copyField(ProxyListModel::ColumnError);
}

void MainWindow::addProxies() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* dialog = new AddProxiesDialog(this);
    connect(dialog, &AddProxiesDialog::linesAdded, this, &MainWindow::appendLines);
    dialog->show();
}

void MainWindow::exitProgram() {
    close();
}

} // namespace sievegate
