#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;
class QWidget;
class ProxyListModel;

// The main window: the proxy list with its commands, menus and buttons. The
// controls carry the names the rest of the program and the tests know them by.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ProxyListModel* model() const { return m_model; }

    // Appends the rows one input line becomes; returns how many.
    std::size_t appendLine(const QString& line);
    // Appends the rows of many input lines, in order, as one insertion.
    std::size_t appendLines(const QStringList& lines);
    // Appends one entry unchanged as a "Not Checked" row.
    void appendEntry(const QString& entry);

    // Appends the rows of a list file; throws sievegate::ListFileError.
    void loadListFile(const QString& fileName);
    // Writes the whole list as CSV; throws sievegate::ListFileError.
    void saveListFile(const QString& fileName);

    // Loads dropped files in order; the first that fails ends the drop.
    void loadDroppedFiles(const QStringList& fileNames);

    // Checks the selected rows; showResults asks for a result viewer per success.
    void checkSelectedRows(bool showResults);

    // Selected row positions in increasing order, and the lowest of them.
    std::vector<std::size_t> selectedPositions() const;
    std::optional<std::size_t> firstSelectedPosition() const;

    // The one panel of the status bar.
    void setStatusText(const QString& text);
    QString statusText() const;

    QWidget* Panel1 = nullptr;
    QPushButton* Button5 = nullptr; // "Clear"
    QPushButton* Button1 = nullptr; // "Add"
    QPushButton* Button4 = nullptr; // "Load"
    QPushButton* Button3 = nullptr; // "Save"
    QPushButton* Button6 = nullptr; // "Settings"
    QPushButton* ButtonStart = nullptr;
    QTableView* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* TimerChecker = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    QMenu* File1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* Add1 = nullptr;
    QAction* Load1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* N3 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* UpdateNotificationsBar = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QAction* CheckSelected1 = nullptr;
    QAction* ShowResult1 = nullptr;
    QAction* N4 = nullptr;
    QAction* CopyProxyServer1 = nullptr;
    QAction* CopyStatus1 = nullptr;
    QAction* CopyError1 = nullptr;
    QAction* N5 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* DeleteAll1 = nullptr;

public slots:
    // File menu (mainwindowcommands.cpp, mainwindowfiles.cpp, mainwindowservices.cpp)
    void Clear1Click();
    void Add1Click();
    void Load1Click();
    void Save1Click();
    void Settings1Click();
    void Exit1Click();
    // Help menu (mainwindowservices.cpp)
    void Help2Click();
    void UpdateNotifications1Click();
    void SendFeedback1Click();
    void About1Click();
    // List pop-up menu (mainwindowrun.cpp, mainwindowcommands.cpp)
    void CheckSelected1Click();
    void ShowResult1Click();
    void CopyProxyServer1Click();
    void CopyStatus1Click();
    void CopyError1Click();
    void Delete1Click();
    void DeleteAll1Click();
    // Buttons
    void Button5Click();
    void Button1Click();
    void Button4Click();
    void Button3Click();
    void Button6Click();
    void ButtonStartClick();
    // Timer of the update check (mainwindowservices.cpp)
    void TimerCheckerTimer();

    // --- Check runs (mainwindowrun.cpp) ---
public:
    // The termination handler of every checking thread: a failure that ended
    // the thread is shown in an "ERROR" box.
    void MyThreadTerminate(class CheckingThread* Sender);
    // The main-thread side of the window's runs, made on first use.
    class RunControl* runControl();

private:
    class RunControl* m_runControl = nullptr;
    // --- end of check runs ---

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void createMenus();
    void createPanel();
    void createList();
    void createStatusBar();
    void createDialogs();
    void placeOnScreen();
    void copyField(int column);

    ProxyListModel* m_model = nullptr;
    QLabel* m_statusPanel = nullptr;
    QString m_lastOpenName;
    QString m_lastSaveName;
};
