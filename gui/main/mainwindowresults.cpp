// Commands on results: sorting and filtering the shown rows, re-checking and
// removing rows by their status, removing duplicates, copying and exporting
// the working rows.
#include "gui/main/mainwindow.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTableView>

#include <functional>
#include <string>
#include <utility>

#include "engine/export/exportwriter.h"
#include "engine/list/duplicaterows.h"
#include "engine/platform/filereplacement.h"
#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/filterbar.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runsummarywindow.h"

namespace sievegate {

namespace {

// Only the part after the last dot counts, in any letter case: "a.TXT" gives the address list,
// "a.txt.csv" the full CSV. A name without an extension gets the full CSV as well.
ExportFormat exportFormatOfName(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("jsonl"))
        return ExportFormat::Jsonl;
    if (extension == QLatin1String("txt"))
        return ExportFormat::List;
    return ExportFormat::Full;
}

// Writes the shown rows, in the order shown, in blocks to write.
void produceShownRows(const ShownRowsModel& shown, ExportFormat format,
                      const std::function<void(std::string_view)>& write) {
    const ProxyListModel& model = *shown.source();
    const Protocol defaultProtocol = protocolNamed(currentSettings()->defaultProtocol);
    // A block is written only once a row has taken it to this size or past it. The spare 4096
    // bytes take that overrun without a new allocation; a longer row just makes the string grow.
    constexpr std::size_t blockSize = 1 << 20;
    std::string block;
    block.reserve(blockSize + 4096);
    appendExportHeader(block, format);
    for (int row = 0, rows = shown.rowCount(); row < rows; ++row) {
        // Shown rows are filtered and sorted, so each is turned into its list position before the
        // list and the facts are read.
        const std::size_t position = shown.positionOf(row);
        const ProxyRow& listRow = model.list().at(position);
        appendExportRow(block, format,
                        {listRow.entry, listRow.status, model.list().errorText(listRow),
                         model.factsAt(position)},
                        defaultProtocol);
        // Tested after a whole row has been added, so no row is split between two blocks.
        if (block.size() >= blockSize) {
            // The callback gets a view into block, which is cleared right after, so it must use or
            // copy the text before it returns.
            write(block);
            block.clear();
        }
    }
    // The rest goes out even when it is empty, so write is called at least once, also for a list
    // that shows no rows.
    write(block);
}

} // namespace

// Needs m_listMenu to exist and fileMenu to hold its load and save actions already: the places for
// the new items are found by those object names, and an item whose neighbour is not found is left
// out of the menu.
void MainWindow::createResultActions(QMenu* fileMenu, QMenu* listBarMenu) {
    const auto makeAction = [this](const char* name, const char* caption,
                                   void (MainWindow::*command)()) {
        auto* action = new QAction(QLatin1String(caption), this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, command);
        return action;
    };

    // "Load from Address..." and "Load from Pool..." after "Load...",
    // "Export..." after "Save...".
    QAction* loadFromAddress =
        makeAction("loadFromAddressAction", "Load from &Address...", &MainWindow::loadFromAddress);
    QAction* loadFromPool =
        makeAction("loadFromPoolAction", "Load from &Pool...", &MainWindow::loadFromPool);
    QAction* exportRows = makeAction("exportAction", "&Export...", &MainWindow::exportFromDialog);
    // A copy of the actions as they were before the insertions, so i + 1 keeps naming the item
    // that originally followed.
    const QList<QAction*> fileActions = fileMenu->actions();
    for (qsizetype i = 0; i < fileActions.size(); ++i) {
        if (fileActions[i]->objectName() == QLatin1String("loadAction")) {
            // Both items go in before the same follower, so the one inserted first stands first:
            // Load, Load from Address, Load from Pool. At the end of the menu value(i + 1) is
            // null, and insertAction then appends.
            fileMenu->insertAction(fileActions.value(i + 1), loadFromAddress);
            fileMenu->insertAction(fileActions.value(i + 1), loadFromPool);
        }
        if (fileActions[i]->objectName() == QLatin1String("saveAction"))
            fileMenu->insertAction(fileActions.value(i + 1), exportRows);
    }

    QAction* filter = makeAction("filterAction", "F&ilter...", &MainWindow::openFilterBar);
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+F works with the menu closed: the action lives in the window too.
    addAction(filter);
    QAction* summary =
        makeAction("runSummaryAction", "Run &Summary...", &MainWindow::openRunSummary);
    QAction* commands[] = {
        makeAction("checkFailedAction", "Check &Failed", &MainWindow::checkFailed),
        makeAction("removeDuplicatesAction", "Remove &Duplicates", &MainWindow::removeDuplicates),
        makeAction("removeFailedAction", "&Remove Failed", &MainWindow::removeFailed),
        makeAction("copyWorkingAction", "Copy &Working", &MainWindow::copyWorking),
    };
    // In the menu bar and after the list menu's own items.
    m_listMenu->addSeparator()->setObjectName(QStringLiteral("resultsSeparator"));
    // One action serves both menus, so its caption, state and command are the same in each.
    for (QAction* action : commands) {
        listBarMenu->addAction(action);
        m_listMenu->addAction(action);
    }
    // The views of the list, after the commands of the menu bar's List menu.
    listBarMenu->addSeparator()->setObjectName(QStringLiteral("viewsSeparator"));
    listBarMenu->addAction(filter);
    listBarMenu->addAction(summary);
}

void MainWindow::checkFailed() {
    // Every row that did not work, or was not checked yet.
    std::vector<RowId> rowIds;
    // Goes through the whole list, so rows hidden by the filter are checked too. Ids are collected
    // rather than positions, as startStoppableRun takes them.
    for (const ProxyRow& row : m_model->list().rows())
        if (row.status != RowStatus::Success)
            rowIds.push_back(row.id);
    if (rowIds.empty())
        return;
    startStoppableRun(std::move(rowIds));
}

void MainWindow::removeDuplicates() {
    // Duplicates are looked for in the whole list, not among the shown rows, and the result is
    // list positions, as removePositions takes them.
    m_model->removePositions(duplicateRowPositions(m_model->list()));
}

void MainWindow::removeFailed() {
    std::vector<std::size_t> failed;
    const std::vector<ProxyRow>& rows = m_model->list().rows();
    // Narrower than checkFailed: rows not checked yet stay. With the statuses Success, Failed, Not
    // Checked, Failed, positions 1 and 3 are removed. All positions are gathered before the
    // removal, since removing a row moves the ones after it.
    for (std::size_t position = 0; position < rows.size(); ++position)
        if (rows[position].status == RowStatus::Failed)
            failed.push_back(position);
    m_model->removePositions(std::move(failed));
}

void MainWindow::copyWorking() {
    // The working rows as shown, as addresses other programs take.
    std::string text;
    // The blocks are joined into one text first, as the clipboard takes it whole.
    produceShownRows(*m_shownRows, ExportFormat::List,
                     [&text](std::string_view block) { text.append(block); });
    if (text.empty())
        return; // nothing works: the clipboard keeps what it holds
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MainWindow::exportListFile(const QString& fileName) {
    FileReplacement file(QFile::encodeName(fileName).toStdString());
    produceShownRows(*m_shownRows, exportFormatOfName(fileName),
                     [&file](std::string_view block) { file.write(block); });
    // Reached only after every block has been written; an exception while rows are produced or
    // written leaves the method before the commit.
    file.commit();
}

void MainWindow::exportFromDialog() {
    if (!m_lastExportName.isEmpty())
        m_exportDialog->selectFile(m_lastExportName);
    if (m_exportDialog->exec() != QDialog::Accepted || m_exportDialog->selectedFiles().isEmpty())
        return;
    // Remembered before the export, so after a failed one the dialog still opens on this name.
    m_lastExportName = m_exportDialog->selectedFiles().front();
    exportListFile(m_lastExportName);
}

// The order comes from the model's present sort, so it must be worked out before sortBy changes
// it. Sorted up by column 2, a click on 2 sorts down and another sorts up again; a click on column
// 3 starts with up.
void MainWindow::sortByColumn(int column) {
    QHeaderView* header = m_proxyTable->horizontalHeader();
    // The first click on a column sorts up, the next one down, and so on.
    const Qt::SortOrder order =
        m_shownRows->sortColumn() == column && m_shownRows->sortOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    m_shownRows->sortBy(column, order);
}

void MainWindow::showShownCount() {
    const int shown = m_shownRows->rowCount();
    const int total = m_model->rowCount();
    QString count;
    // With a filter that passes everything the count stays empty, which clears the text in the bar
    // and the status. Otherwise it reads like "1,200 of 5,000 shown", with the digits grouped as
    // the locale does.
    if (!m_shownRows->filter().passesEverything()) {
        const QLocale locale;
        count =
            QStringLiteral("%1 of %2 shown").arg(locale.toString(shown), locale.toString(total));
    }
    m_filterBar->setShownCount(count);
    m_filterStatusText = count.isEmpty() ? QString() : QStringLiteral("Filter: ") + count;
    // The run's text is unchanged; it is set again so the panel is worked out anew with the filter
    // text stored just above.
    setStatusText(m_statusText);
}

void MainWindow::showRunSummary(const QString& text) {
    m_runSummaryText = text;
    m_filterBar->setRunSummary(text);
}

QString MainWindow::runSummaryText() const {
    return m_runSummaryText;
}

void MainWindow::openFilterBar() {
    m_filterBar->show();
    // Comes after show, because a hidden widget can't take the keyboard focus.
    m_filterBar->focusControls();
}

void MainWindow::openRunSummary() {
    // One window, shown again with the last run each time.
    if (!m_runSummaryWindow)
        m_runSummaryWindow = new RunSummaryWindow(this);
    // m_lastRun starts as null, so before a first run this passes an empty pointer. The tally is
    // handed over on every opening, as the window is kept and would otherwise still show an
    // earlier run.
    m_runSummaryWindow->showTally(m_lastRun, m_lastRunSources);
    m_runSummaryWindow->show();
    // The window may already be open behind others, where show alone would change nothing; raising
    // and activating bring it to the front.
    m_runSummaryWindow->raise();
    m_runSummaryWindow->activateWindow();
}

void MainWindow::closeFilterBar() {
    m_filterBar->hide();
    // The hidden bar can't keep the focus, so the table takes it and the keys work on the list
    // again.
    m_proxyTable->setFocus(Qt::OtherFocusReason);
}

} // namespace sievegate
