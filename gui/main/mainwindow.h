#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/list/proxylist.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QWidget;

namespace sievegate {

class FilterBar;
class ListLoader;
class PoolLink;
class ProxyListModel;
class RunControl;
class RunSummaryWindow;
class RunTally;
class ShownRowsModel;
class UpdateChecker;

// The main window: the proxy list with its commands, menus and buttons. Its
// controls are its own; tests and tools reach them by their object names.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ProxyListModel* model() const { return m_model; }
    // The rows as the list shows them: filtered and sorted.
    ShownRowsModel* shownRows() const { return m_shownRows; }

    // Appends the rows one input line becomes; returns how many.
    std::size_t appendLine(const QString& line);
    // Appends the rows of many input lines, in order, as one insertion.
    std::size_t appendLines(const QStringList& lines);
    // Appends one entry unchanged as a "Not Checked" row.
    void appendEntry(const QString& entry);

    // Appends the rows of a list file; throws ListFileError.
    void loadListFile(const QString& fileName);
    // Writes the whole list as CSV; throws ListFileError.
    void saveListFile(const QString& fileName);
    // Writes the rows as shown, in the format the name's extension asks for:
    // ".jsonl" JSON lines, ".txt" the working proxies' addresses, else the
    // full CSV with a header row; throws ListFileError.
    void exportListFile(const QString& fileName);

    // Lists being read for "Load...", a drop or "Load from Address...", which
    // are added once read; read away from the window's thread.
    std::size_t listLoadsPending() const;

    // Checks the selected rows; showResults asks for a result viewer per success.
    void checkSelectedRows(bool showResults);

    // The list positions of the selected rows in increasing order, and the
    // position of the first selected row as shown.
    std::vector<std::size_t> selectedPositions() const;
    std::optional<std::size_t> firstSelectedPosition() const;

    // The text of the status bar's one panel.
    QString statusText() const;
    // The last run's counts, kept until the next run starts or the list changes.
    QString runSummaryText() const;

    // Keeps the window's size, place, columns, sort and filter bar in this
    // file between starts: takes them from it now, when it exists, and writes
    // them when the window closes. Without it the window starts as made.
    void useWindowStateFile(const QString& fileName);
    // Loads list files as a drop of them does (read away from the window).
    void loadFiles(const QStringList& fileNames);

    // The main-thread side of the window's runs, made on first use.
    RunControl* runControl();
    // A run that ended by a failure outside its rows: the "ERROR" box.
    void showRunFailure(const QString& message);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class RunView; // the window as its runs see it (mainwindowrun.cpp)

    void createWindow();
    void createMenus();
    QWidget* createButtonPanel();
    void createProxyTable();
    void createStatusBar();
    void createFileDialogs();
    void createListLoader();
    // The pool the settings name (mainwindowpool.cpp).
    void createPoolLink();
    void syncPoolFile();
    // Asks the pool for what it knows of the rows from this position on.
    void readPoolHistories(std::size_t firstPosition);
    // The runs are over: the recording ends and the pool's history of every
    // row is read again.
    void endPoolRecording();
    void loadFromPool();
    void createResultActions(QMenu* fileMenu, QMenu* listBarMenu);
    void placeOnScreen();
    // Window state (mainwindowstate.cpp): the fact columns that have facts
    // shown, the window grown within the screen to show them all; widths the
    // user gave.
    void showFactColumns();
    void growForColumns();
    void keepColumnWidth(int column, int oldWidth, int newWidth);
    int lastShownColumn() const;
    void saveWindowState();
    // Centres the whole window, frame included, on the screen.
    void centreOnScreen();
    void setStatusText(const QString& text);
    void copyField(int column);

    // File menu and buttons (mainwindowcommands.cpp, mainwindowfiles.cpp,
    // mainwindowservices.cpp)
    void clearList();
    void addProxies();
    void loadListFromDialog();
    void saveListFromDialog();
    void exportFromDialog();
    void loadFromAddress();
    void openSettings();
    void exitProgram();
    // Help menu (mainwindowservices.cpp)
    void openOnlineHelp();
    void toggleUpdateNotifications();
    void sendFeedback();
    void showAbout();
    void startUpdateCheck();
    void showUpdateCheckResult();
    // List menu (mainwindowrun.cpp, mainwindowcommands.cpp)
    void checkSelected();
    void showSelectedResults();
    void copyProxyServer();
    void copyStatus();
    void copyError();
    void deleteSelectedRows();
    // Commands on results (mainwindowresults.cpp)
    void checkFailed();
    void removeDuplicates();
    void removeFailed();
    void copyWorking();
    void sortByColumn(int column);
    void showShownCount();
    void showRunSummary(const QString& text);
    // The filter bar (Ctrl+F, Esc) and the last run's summary window.
    void openFilterBar();
    void closeFilterBar();
    void openRunSummary();
    // "Start" and "STOP" (mainwindowrun.cpp)
    void startOrStop();
    // A run over these rows with "STOP" on the button, as "Start" makes.
    void startStoppableRun(std::vector<RowId> rowIds);

    ProxyListModel* m_model = nullptr;
    ShownRowsModel* m_shownRows = nullptr;
    ListLoader* m_listLoader = nullptr;
    PoolLink* m_poolLink = nullptr;
    RunControl* m_runControl = nullptr;
    bool m_shownOnce = false;
    // Each column's width as last set, kept while it is hidden or stretched
    // as the last column.
    std::vector<int> m_columnWidths;
    // The width the window grew to for its columns; -1: it has not grown.
    int m_grownWidth = -1;
    QString m_windowStateFile;

    QPushButton* m_startButton = nullptr;
    QTableView* m_proxyTable = nullptr;
    FilterBar* m_filterBar = nullptr;
    QLabel* m_statusPanel = nullptr;
    // What runs write to the status panel, and what it says of the filter
    // when they write nothing.
    QString m_statusText;
    QString m_filterStatusText;
    QString m_runSummaryText;
    // The last run's counts and the names of the sources then, for its
    // summary window.
    std::shared_ptr<const RunTally> m_lastRun;
    std::vector<std::string> m_lastRunSources;
    RunSummaryWindow* m_runSummaryWindow = nullptr;
    // This start's update check, made a second after the window.
    UpdateChecker* m_updateChecker = nullptr;
    QMenu* m_listMenu = nullptr;
    QAction* m_updateNotificationsAction = nullptr;
    QFileDialog* m_openDialog = nullptr;
    QFileDialog* m_saveDialog = nullptr;
    QFileDialog* m_exportDialog = nullptr;
    QString m_lastOpenName;
    QString m_lastSaveName;
    QString m_lastExportName;
};

} // namespace sievegate
