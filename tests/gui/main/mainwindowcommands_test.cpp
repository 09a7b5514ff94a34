// Each command of the main window reaches its effect.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/settings/settingsdialog.h"

namespace sievegate {

namespace {

// A dialog with a parent is still a top-level widget, so the search goes over the application's
// windows and not the main window's children. The visibility test leaves out dialogs that were
// closed but not yet deleted.
int openAddDialogs() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<AddProxiesDialog*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// topLevelWidgets() returns a list by value, so closing a dialog inside the loop does not disturb
// the walk.
void closeAddDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<AddProxiesDialog*>(widget))
            widget->close();
}

// Settings dialogs open now; each is closed after it was counted.
int closeSettingsDialogs() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<SettingsDialog*>(widget) && widget->isVisible()) {
            // Counted before close(), which hides the dialog.
            ++count;
            widget->close();
        }
    return count;
}

// Types a full file name into an open file dialog and confirms it, as a user
// would. (selectFile() leaves the name box alone while the box has the focus.)
void chooseFile(QFileDialog* dialog, const QString& fileName) {
    // The name box is found by the object name it has in Qt's own file dialog; a dialog drawn by
    // the system has no such child. A failed ASSERT_ here leaves this helper, not the test that
    // called it.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(fileName);
    // accept() is public in QDialog and virtual, so the call through the base still runs
    // QFileDialog's own version with its checks of the typed name.
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept is protected
}

// The marker text tells a file that can't be opened from one that is empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(MainWindowTest, EveryCommandReachesItsEffect) {
    // No scheme here either, so loading this file adds four rows.
    const QString input = writeFile("in.txt", "192.0.2.9:3128\r\n");
    const QString output = m_folder.filePath("out.csv");

    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<void()> check;
    };
    const auto loadInput = [&](QFileDialog* dialog) { chooseFile(dialog, input); };
    const auto saveOutput = [&](QFileDialog* dialog) { chooseFile(dialog, output); };
    const auto expectEmpty = [&] { EXPECT_EQ(m_window->model()->rowCount(), 0); };
    // Closes the dialog after counting it, otherwise the button's case would find the menu's
    // dialog still open and count two.
    const auto expectOneAddDialog = [&] {
        EXPECT_EQ(openAddDialogs(), 1);
        closeAddDialogs();
    };
    const auto expectLoaded = [&] {
        // Four rows were there and four were loaded behind them, so the first loaded caption is at
        // position 4.
        EXPECT_EQ(captions().size(), 8u);
        EXPECT_EQ(captions().at(4), "http://192.0.2.9:3128");
    };
    const auto expectSaved = [&] {
        // The error "a, b" holds a comma and is therefore quoted; the rows without an error end in
        // an empty third field.
        EXPECT_EQ(readAll(output), QByteArray("http://192.0.2.7:3128,Not Checked,\r\n"
                                              "socks4://192.0.2.7:3128,Not Checked,\r\n"
                                              "socks4a://192.0.2.7:3128,Not Checked,\r\n"
                                              "socks5://192.0.2.7:3128,Failed,\"a, b\"\r\n"));
        // The next save case writes to the same name. If the file were still there, the dialog
        // would ask before replacing it, and that message would break the check at the end of the
        // test.
        QFile::remove(output);
    };
    const auto clipboardIs = [](const char* text) {
        // The pointer is captured by value and points to a string literal, so it stays valid until
        // the check runs.
        return [text] { EXPECT_EQ(QApplication::clipboard()->text(), QLatin1String(text)); };
    };

    const Case cases[] = {
        {"clearAction", [&] { clearList(); }, expectEmpty},
        {"clearButton", [&] { button("clearButton")->click(); }, expectEmpty},
        {"deleteAllAction", [&] { action("deleteAllAction")->trigger(); }, expectEmpty},
        {"deleteAction",
         [&] {
             // Positions 1 and 2 are the socks4 and socks4a rows, which leaves http and socks5.
             select({1, 2});
             action("deleteAction")->trigger();
         },
         [&] {
             EXPECT_EQ(captions(), (std::vector<std::string>{"http://192.0.2.7:3128",
                                                             "socks5://192.0.2.7:3128"}));
         }},
        {"addAction", [&] { action("addAction")->trigger(); }, expectOneAddDialog},
        {"addButton", [&] { button("addButton")->click(); }, expectOneAddDialog},
        {"settingsAction", [&] { action("settingsAction")->trigger(); },
         [&] { EXPECT_EQ(closeSettingsDialogs(), 1); }},
        {"settingsButton", [&] { button("settingsButton")->click(); },
         [&] { EXPECT_EQ(closeSettingsDialogs(), 1); }},
        {"loadAction",
         [&] {
             // The handler has to be in place before the command opens the dialog. The rows may
             // arrive after the command has returned, hence the wait before the check.
             m_driver.fileDialogHandler = loadInput;
             action("loadAction")->trigger();
             waitForLoads();
         },
         expectLoaded},
        {"loadButton",
         [&] {
             m_driver.fileDialogHandler = loadInput;
             button("loadButton")->click();
             waitForLoads();
         },
         expectLoaded},
        {"saveAction",
         [&] {
             m_driver.fileDialogHandler = saveOutput;
             action("saveAction")->trigger();
         },
         expectSaved},
        {"saveButton",
         [&] {
             m_driver.fileDialogHandler = saveOutput;
             button("saveButton")->click();
         },
         expectSaved},
        {"copyProxyServerAction",
         [&] {
             // Position 3 is the row that was given a result, so the three copy cases each have a
             // distinct text to look for.
             select({3});
             action("copyProxyServerAction")->trigger();
         },
         clipboardIs("socks5://192.0.2.7:3128")},
        {"copyStatusAction",
         [&] {
             select({3});
             action("copyStatusAction")->trigger();
         },
         clipboardIs("Failed")},
        {"copyErrorAction",
         [&] {
             select({3});
             action("copyErrorAction")->trigger();
         },
         clipboardIs("a, b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the starting list, because the case before may have emptied, shortened or
        // extended it.
        clearList();
        m_window->appendLine(QStringLiteral("192.0.2.7:3128"));
        m_window->model()->setResult(3, RowStatus::Failed, "a, b");
        // Back to cancelling, so a file dialog opened by a case that expects none can't pick up
        // the handler of an earlier case.
        m_driver.fileDialogHandler = nullptr;
        c.run();
        settle();
        c.check();
    }
    // Nothing clears the messages between the cases, so this one check covers the whole table.
    EXPECT_TRUE(m_driver.messages.isEmpty()) << m_driver.messages.join('\n').toStdString();
}

// No handler is set, so the driver cancels both dialogs. The four rows come from the one appended
// line, and the empty folder shows that the save wrote nothing.
TEST_F(MainWindowTest, CancelledFileDialogsDoNothing) {
    m_window->appendLine(QStringLiteral("192.0.2.7"));
    action("loadAction")->trigger();
    action("saveAction")->trigger();
    EXPECT_EQ(m_window->model()->rowCount(), 4);
    EXPECT_TRUE(QDir(m_folder.path()).isEmpty());
}

TEST_F(MainWindowTest, FileDialogsOpenWithTheNameChosenLast) {
    const QString first = writeFile("first.txt", "192.0.2.1\n");
    QStringList seen;
    m_driver.fileDialogHandler = [&](QFileDialog* dialog) {
        // value(0) yields an empty string when the dialog has no selected file, where indexing
        // would fail.
        seen.push_back(QFileInfo(dialog->selectedFiles().value(0)).fileName());
        chooseFile(dialog, first);
    };
    action("loadAction")->trigger();
    action("loadAction")->trigger();
    waitForLoads();
    // Must stop the test on failure, since the next line reads seen[1].
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], QStringLiteral("first.txt"));
    // The same file was loaded twice with four rows each time; loading does not drop duplicates.
    EXPECT_EQ(m_window->model()->rowCount(), 8);
}

TEST_F(MainWindowTest, LoadTakesATypedNameAsItIsAndAddsTxtOnlyWhenNoSuchFile) {
    // Names without an extension are common here: such a file must be loadable
    // by typing its name, and "txt" completes a name only when it names no file.
    writeFile("plain", "socks4://192.0.2.1:1\n");
    writeFile("listed.txt", "socks4://192.0.2.2:1\n");
    const struct {
        const char* typed;
        std::vector<std::string> rows;
        bool error;
    } cases[] = {
        {"plain", {"socks4://192.0.2.1:1"}, false},
        {"listed", {"socks4://192.0.2.2:1"}, false},
        {"listed.txt", {"socks4://192.0.2.2:1"}, false},
        {"missing", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        clearList();
        // The error check below looks at the messages of this case alone.
        m_driver.messages.clear();
        // A dialog that refuses the name stays open: it is cancelled then.
        m_driver.fileDialogHandler = [&, asked = false](QFileDialog* dialog) mutable {
            // The flag lives inside the lambda, hence "mutable", and starts as false for each
            // case. The first call types the name; a second call means that the dialog is still
            // open.
            if (asked)
                return dialog->reject();
            asked = true;
            chooseFile(dialog, m_folder.filePath(QLatin1String(c.typed)));
        };
        action("loadAction")->trigger();
        waitForLoads();
        // For "missing" the list has to stay empty and a message has to appear; the other names
        // load one row without a message.
        EXPECT_EQ(captions(), c.rows);
        EXPECT_EQ(!m_driver.messages.isEmpty(), c.error)
            << m_driver.messages.join('\n').toStdString();
    }
}

TEST_F(MainWindowTest, SaveAsksBeforeReplacingAFile) {
    const QString existing = writeFile("old.csv", "old");
    // An entry with its scheme is one row, so the saved file has one line.
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));

    m_driver.messageAnswer = QMessageBox::No; // the dialog stays open: cancel it next
    m_driver.fileDialogHandler = [&, asked = false](QFileDialog* dialog) mutable {
        if (asked)
            return dialog->reject();
        asked = true;
        chooseFile(dialog, existing);
    };
    action("saveAction")->trigger();
    // The messages add up over both halves of the test: one question after the first save, two
    // after the second.
    EXPECT_EQ(m_driver.messages.size(), 1);
    // Answering No leaves the old content as it was.
    EXPECT_EQ(readAll(existing), QByteArray("old"));

    m_driver.messageAnswer = QMessageBox::Yes;
    m_driver.fileDialogHandler = [&](QFileDialog* dialog) { chooseFile(dialog, existing); };
    action("saveAction")->trigger();
    EXPECT_EQ(m_driver.messages.size(), 2);
    EXPECT_EQ(readAll(existing), QByteArray("http://192.0.2.7:8080,Not Checked,\r\n"));
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
    action("exitAction")->trigger();
    settle();
    // The fixture still owns the window object after it was closed, so it can be asked for its
    // state.
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(MainWindowTest, CopyTakesTheFirstSelectedRowWhateverHasTheFocus) {
    // Each address gives four rows, so address i takes positions 4i to 4i+3: position 2 is socks4a
    // of address 0, 4 is http of address 1 and 8 is http of address 2.
    for (int i = 0; i < 3; ++i)
        m_window->appendLine(QStringLiteral("192.0.2.%1").arg(i));
    m_window->model()->setResult(2, RowStatus::Success, "");
    m_window->model()->setResult(4, RowStatus::Failed, "first");
    m_window->model()->setResult(8, RowStatus::Failed, "later");
    // Selected out of order on purpose: the copied row has to be the one highest in the list,
    // position 2, and not the one selected first.
    select({8, 2, 4});
    // NoUpdate moves the current row to position 8 and leaves the selection as it is.
    proxyTable()->selectionModel()->setCurrentIndex(m_window->shownRows()->index(8, 0),
                                                    QItemSelectionModel::NoUpdate);

    action("copyStatusAction")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Success"));
    action("copyProxyServerAction")->trigger();
    // The line had no port; 1080 was filled in for this scheme.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("socks4a://192.0.2.0:1080"));
    action("copyErrorAction")->trigger();
    // An empty error is copied as well and replaces the text of the copy before.
    EXPECT_EQ(QApplication::clipboard()->text(), QString()); // row 2 has no error

    // Nothing selected: nothing copied, the clipboard keeps its text.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // Clearing the selection leaves the current row at position 8, so a copy that went by the
    // focus would overwrite "kept".
    proxyTable()->clearSelection();
    action("copyProxyServerAction")->trigger();
    action("copyStatusAction")->trigger();
    action("copyErrorAction")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(MainWindowTest, DeleteRemovesTheSelectedRowsOnly) {
    for (int i = 0; i < 3; ++i)
        m_window->appendLine(QStringLiteral("192.0.2.%1:80").arg(i));
    std::vector<std::string> expected = captions();

    // With nothing selected, the command must leave the twelve rows alone.
    proxyTable()->clearSelection();
    action("deleteAction")->trigger();
    EXPECT_EQ(captions(), expected);

    select({0, 1, 5, 11}); // two runs and a single row at the end
    action("deleteAction")->trigger();
    // Erased from the back, so that the positions still to be erased don't shift.
    for (int position : {11, 5, 1, 0})
        expected.erase(expected.begin() + position);
    EXPECT_EQ(captions(), expected);
    EXPECT_EQ(m_window->model()->rowCount(), 8);
    // The rows that move up into the gaps must not become selected.
    EXPECT_FALSE(m_window->firstSelectedPosition().has_value());

    // A selection of many separate rows is removed in one go.
    clearList();
    for (int i = 0; i < 100; ++i)
        m_window->appendLine(QStringLiteral("192.0.2.%1:80").arg(i));
    // Builds one selection of 200 separate ranges and applies it in a single call.
    QItemSelection every;
    for (int row = 0; row < 400; row += 2)
        every.select(m_window->shownRows()->index(row, 0), m_window->shownRows()->index(row, 2));
    proxyTable()->selectionModel()->select(every, QItemSelectionModel::ClearAndSelect);
    action("deleteAction")->trigger();
    ASSERT_EQ(m_window->model()->rowCount(), 200);
    // The even positions held the http and socks4a rows. What remains is socks4 and socks5 of each
    // address, from address 0 to address 99.
    EXPECT_EQ(captions().front(), "socks4://192.0.2.0:80");
    EXPECT_EQ(captions().back(), "socks5://192.0.2.99:80");
}

TEST_F(MainWindowTest, CaptionEditedInPlaceIsKeptAsTyped) {
    m_window->appendLine(QStringLiteral("192.0.2.7:3128"));
    m_window->model()->setResult(1, RowStatus::Failed, "Socket Error # 10061");
    QTableView* list = proxyTable();
    list->setFocus();
    // F2 edits the current cell, so the cell has to be made current first.
    list->setCurrentIndex(m_window->shownRows()->index(1, 0));
    QTest::keyClick(list, Qt::Key_F2);
    // The editor is a child of the table that exists while a cell is being edited.
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("socks4://192.0.2.7:3128"));
    // A leading space and no scheme: the text must be neither trimmed nor completed, nor split
    // into four rows as appendLine() does.
    editor->setText(QStringLiteral(" 192.0.2.7:3128"));
    // Return commits the text by way of the event loop, so the row is read after settle().
    QTest::keyClick(editor, Qt::Key_Return);
    settle();

    const sievegate::ProxyRow& row = m_window->model()->list().at(1);
    EXPECT_EQ(row.entry.caption(), " 192.0.2.7:3128");
    // Editing the caption keeps the result of the earlier check.
    EXPECT_EQ(row.status, RowStatus::Failed);
    EXPECT_EQ(m_window->model()->list().errorText(row), "Socket Error # 10061");
    EXPECT_EQ(m_window->model()->rowCount(), 4);

    // Only the entry can be edited.
    EXPECT_FALSE(m_window->model()->flags(m_window->model()->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m_window->model()->flags(m_window->model()->index(1, 2)) & Qt::ItemIsEditable);
}

} // namespace sievegate
