// The main window's place on the screen, its columns as the facts come, and
// what it keeps of itself between starts.
#include "gui/main/mainwindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <string_view>

#include "gui/main/filterbar.h"
#include "gui/main/listloader.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/main/windowstate.h"

namespace sievegate {

namespace {

// The client area, below the menu bar, of a first start, in pixels at 96 dots
// per inch.
constexpr int firstClientWidth = 695;
constexpr int firstClientHeight = 521;

// The columns' names in the state file, in the model's order: a column added
// later gets a name of its own, and a file written before it still reads.
constexpr std::string_view columnKeys[] = {"proxy_server", "status",  "error",
                                           "latency",      "exit_ip", "anonymity",
                                           "country",      "uptime",  "last_working"};
static_assert(std::size(columnKeys) == ProxyListModel::ColumnCount);

int columnOfKey(std::string_view key) {
    const auto* found = std::find(std::begin(columnKeys), std::end(columnKeys), key);
    return found == std::end(columnKeys) ? -1 : static_cast<int>(found - std::begin(columnKeys));
}

} // namespace

void MainWindow::placeOnScreen() {
    // The client area is the part below the menu bar.
    resize(firstClientWidth, firstClientHeight + menuBar()->sizeHint().height());
    centreOnScreen();
}

void MainWindow::centreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the frame's corner: the frame's own size counts.
        const QRect available = screen->availableGeometry();
        move(pos() + available.center() - frameGeometry().center());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame's size is known once the window has one: centred again the
    // first time it shows.
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        centreOnScreen();
    }
}

int MainWindow::lastShownColumn() const {
    const QHeaderView* header = m_proxyTable->horizontalHeader();
    for (int visual = header->count() - 1; visual >= 0; --visual)
        if (const int column = header->logicalIndex(visual); !header->isSectionHidden(column))
            return column;
    return -1;
}

void MainWindow::keepColumnWidth(int column, int /*oldWidth*/, int newWidth) {
    // The last column shown is as wide as the list leaves it, not as the user
    // made it.
    const QHeaderView* header = m_proxyTable->horizontalHeader();
    if (column < 0 || static_cast<std::size_t>(column) >= m_columnWidths.size() || newWidth <= 0 ||
        header->isSectionHidden(column) || column == lastShownColumn())
        return;
    m_columnWidths[static_cast<std::size_t>(column)] = newWidth;
}

void MainWindow::showFactColumns() {
    QHeaderView* header = m_proxyTable->horizontalHeader();
    bool appeared = false;
    for (int column = 0; column < ProxyListModel::ColumnCount; ++column) {
        if (!ProxyListModel::isFactColumn(column))
            continue;
        const bool show = m_model->columnHasFacts(column);
        if (show != header->isSectionHidden(column))
            continue;
        const int width = m_columnWidths[static_cast<std::size_t>(column)];
        header->setSectionHidden(column, !show);
        if (show) {
            appeared = true;
            if (column != lastShownColumn())
                header->resizeSection(column, width);
        }
    }
    // The column that was last before gets back its own width.
    for (int column = 0; column < ProxyListModel::ColumnCount; ++column)
        if (!header->isSectionHidden(column) && column != lastShownColumn())
            header->resizeSection(column, m_columnWidths[static_cast<std::size_t>(column)]);
    if (appeared)
        growForColumns();
}

void MainWindow::growForColumns() {
    // Until the user sizes the window after it grew: a window made narrower
    // again stays so.
    if ((m_grownWidth >= 0 && width() != m_grownWidth) || isMaximized() || isFullScreen())
        return;
    const QHeaderView* header = m_proxyTable->horizontalHeader();
    int columnsWidth = 0;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            columnsWidth += m_columnWidths[static_cast<std::size_t>(column)];
    // Everything of the window beside the list's columns, and room for the
    // vertical scroll bar that a long list brings.
    int besides = width() - m_proxyTable->viewport()->width();
    if (!m_proxyTable->verticalScrollBar()->isVisible())
        besides += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_proxyTable);
    const int wanted = columnsWidth + besides;
    if (wanted <= width())
        return;
    QScreen* onScreen = screen();
    if (!onScreen)
        return;
    const QRect available = onScreen->availableGeometry();
    const int frameWidth = frameGeometry().width() - width();
    const int newWidth = std::min(wanted, available.width() - frameWidth);
    if (newWidth <= width())
        return;
    resize(newWidth, height());
    m_grownWidth = newWidth;
    // Within the screen: moved to the left as far as the frame would stick out.
    const int right = frameGeometry().x() + newWidth + frameWidth - 1;
    if (right > available.right())
        move(std::max(available.left(), x() - (right - available.right())), y());
}

void MainWindow::useWindowStateFile(const QString& fileName) {
    m_windowStateFile = fileName;
    const std::optional<WindowState> state =
        readWindowState(QFile::encodeName(fileName).toStdString());
    if (!state)
        return;
    // The client area where it was, when that is still on a screen; else only
    // its size, centred.
    const QRect area(state->x, state->y, state->width, state->height);
    if (area.width() >= minimumWidth() && area.height() >= minimumHeight() && area.width() > 0 &&
        area.height() > 0) {
        QScreen* onScreen = QGuiApplication::screenAt(area.center());
        if (onScreen && onScreen->availableGeometry().intersects(area)) {
            setGeometry(area);
            m_shownOnce = true; // placed as it was left, not centred again
        } else {
            resize(area.size());
        }
        if (state->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }

    QHeaderView* header = m_proxyTable->horizontalHeader();
    std::vector<WindowState::Column> columns = state->columns;
    std::sort(columns.begin(), columns.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    for (const WindowState::Column& kept : columns) {
        const int column = columnOfKey(kept.key);
        if (column < 0)
            continue;
        if (kept.width > 0)
            m_columnWidths[static_cast<std::size_t>(column)] = kept.width;
        if (kept.position >= 0 && kept.position < header->count())
            header->moveSection(header->visualIndex(column), kept.position);
    }
    for (int column = 0; column < header->count(); ++column)
        if (column != lastShownColumn())
            header->resizeSection(column, m_columnWidths[static_cast<std::size_t>(column)]);

    if (const int column = columnOfKey(state->sortColumn); column >= 0) {
        const Qt::SortOrder order =
            state->sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
        m_shownRows->sortBy(column, order);
    }
    m_filterBar->setControls({state->statusChoice, state->anonymityChoice,
                              QString::fromStdString(state->countries), state->latencyMilliseconds,
                              QString::fromStdString(state->entryText)});
    m_filterBar->setVisible(state->filterBarOpen);
}

void MainWindow::saveWindowState() {
    if (m_windowStateFile.isEmpty())
        return;
    WindowState state;
    const QRect area = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    state.x = area.x();
    state.y = area.y();
    state.width = area.width();
    state.height = area.height();
    state.maximized = isMaximized();
    const QHeaderView* header = m_proxyTable->horizontalHeader();
    for (int column = 0; column < ProxyListModel::ColumnCount; ++column)
        state.columns.push_back({std::string(columnKeys[column]),
                                 m_columnWidths[static_cast<std::size_t>(column)],
                                 header->visualIndex(column)});
    if (const int column = m_shownRows->sortColumn();
        column >= 0 && column < ProxyListModel::ColumnCount) {
        state.sortColumn = columnKeys[column];
        state.sortDescending = m_shownRows->sortOrder() == Qt::DescendingOrder;
    }
    state.filterBarOpen = !m_filterBar->isHidden();
    const FilterBar::Controls controls = m_filterBar->controls();
    state.statusChoice = controls.status;
    state.anonymityChoice = controls.anonymity;
    state.countries = controls.countries.toStdString();
    state.latencyMilliseconds = controls.latencyMilliseconds;
    state.entryText = controls.entryText.toStdString();
    try {
        writeWindowState(QFile::encodeName(m_windowStateFile).toStdString(), state);
    } catch (const std::exception&) {
        // A folder that can't be written to: the next start is a first one.
    }
}

void MainWindow::loadFiles(const QStringList& fileNames) {
    QStringList files;
    for (const QString& name : fileNames)
        files.push_back(QFileInfo(name).absoluteFilePath());
    if (!files.isEmpty())
        m_listLoader->loadFiles(files);
}

} // namespace sievegate
