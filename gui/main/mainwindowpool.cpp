// The main window's pool: its runs recorded, what the pool knows of the rows
// shown in "Uptime" and "Last working", and "Load from Pool...".
#include <QMessageBox>
#include <QStatusBar>

#include "engine/list/protocol.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "gui/pool/loadfrompooldialog.h"
#include "gui/pool/poollink.h"

namespace sievegate {

namespace {

// How long a note about the pool stays in the status bar.
constexpr int poolNoteMilliseconds = 15000;

// Read from the settings at each call rather than kept, so a changed default protocol reaches the
// next pool request.
Protocol defaultProtocol() {
    return protocolNamed(currentSettings()->defaultProtocol);
}

} // namespace

void MainWindow::createPoolLink() {
    m_poolLink = new PoolLink(this);
    // The link gets its file name here so it has one from the start; readPoolHistories and
    // loadFromPool renew it before they use it.
    syncPoolFile();
    // A pool that can't be used is a note: the run goes on, and the list
    // keeps every row.
    connect(m_poolLink, &PoolLink::failed, this, [this](const QString& message) {
        statusBar()->showMessage(QStringLiteral("Pool: ") + message, poolNoteMilliseconds);
    });
    // Ids travel with the histories, so the model can match them to rows even when positions have
    // shifted since the request.
    connect(m_poolLink, &PoolLink::historiesRead, this,
            [this](std::vector<RowId>& ids, std::vector<std::optional<PoolRowHistory>>& histories) {
                m_model->setPoolHistories(ids, histories);
            });
    connect(m_poolLink, &PoolLink::proxiesLoaded, this, [this](std::vector<ProxyEntry>& entries) {
        // Taken before the append, because the old size is the position of the first new row: with
        // 100 rows listed and 20 added, histories are asked for positions 100 to 119.
        const std::size_t first = m_model->list().size();
        m_model->setNextSource("Pool");
        m_model->appendBy([&](ProxyList& list) { list.appendEntries(std::move(entries)); });
        readPoolHistories(first);
    });
}

void MainWindow::syncPoolFile() {
    m_poolLink->setPoolFile(currentSettings()->poolDatabase);
}

void MainWindow::readPoolHistories(std::size_t firstPosition) {
    syncPoolFile();
    const ProxyList& list = m_model->list();
    // Position 0 asks for the whole list. When an append added nothing, firstPosition equals the
    // size and there is nothing to ask. The check also keeps the unsigned subtractions below from
    // wrapping round.
    if (m_poolLink->poolFile().empty() || firstPosition >= list.size())
        return;
    std::vector<RowId> ids;
    std::vector<ProxyEntry> entries;
    ids.reserve(list.size() - firstPosition);
    entries.reserve(list.size() - firstPosition);
    // The two vectors run in parallel: the id and the entry at one index belong to the same row.
    // Both are copies, so the request does not refer back into the list.
    for (std::size_t position = firstPosition; position < list.size(); ++position) {
        ids.push_back(list.at(position).id);
        entries.push_back(list.at(position).entry);
    }
    m_poolLink->readHistories(std::move(ids), std::move(entries), defaultProtocol());
}

void MainWindow::endPoolRecording() {
    const ProxyList& list = m_model->list();
    std::vector<RowId> ids;
    std::vector<ProxyEntry> entries;
    if (!m_poolLink->poolFile().empty()) {
        ids.reserve(list.size());
        entries.reserve(list.size());
        for (const ProxyRow& row : list.rows()) {
            ids.push_back(row.id);
            entries.push_back(row.entry);
        }
    }
    // Called without a pool file too, with both vectors empty, so the recording is ended in either
    // case.
    m_poolLink->endRecording(std::move(ids), std::move(entries), defaultProtocol());
}

void MainWindow::loadFromPool() {
    syncPoolFile();
    const QString file = QString::fromStdString(m_poolLink->poolFile());
    if (file.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Load from Pool"),
                        QStringLiteral("No pool database is set. Choose one as \"Pool database:\" "
                                       "in the settings; every run is then recorded in it."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("noPoolBox"));
        box.exec();
        return;
    }
    LoadFromPoolDialog dialog(file, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An accepted dialog may still give no filter, and then nothing is loaded. The proxies found
    // arrive through the proxiesLoaded handler set in createPoolLink.
    if (const auto filter = dialog.filter())
        m_poolLink->loadProxies(*filter);
}

} // namespace sievegate
