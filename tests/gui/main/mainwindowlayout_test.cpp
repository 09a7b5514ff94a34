// The main window as a user first sees it: caption, menus, buttons and columns.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/imagelist.h"
#include "tests/gui/namedchild.h"

namespace sievegate {

using testsupport::namedChild;

namespace {

// Captions of a menu's items, "-" for a separator.
QStringList menuCaptions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

} // namespace

TEST_F(MainWindowTest, CaptionIsCompanyAndProduct) {
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("KESTRAN - Sievegate"));
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrder) {
    const QList<QAction*> top = m_window->menuBar()->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Help"));

    EXPECT_EQ(
        menuCaptions(namedChild<QMenu>(m_window.get(), "fileMenu")),
        (QStringList{"Clear", "Add...", "Load...", "Save...", "-", "Settings...", "-", "Exit"}));
    EXPECT_EQ(menuCaptions(namedChild<QMenu>(m_window.get(), "helpMenu")),
              (QStringList{"Online Help", "-", "Update Notifications", "-", "Send &Feedback...",
                           "&About..."}));
    EXPECT_EQ(menuCaptions(namedChild<QMenu>(m_window.get(), "listMenu")),
              (QStringList{"Check", "Show Result", "-", "Copy Proxy Server", "Copy Status",
                           "Copy Error", "-", "Delete", "Delete All"}));

    EXPECT_EQ(action("onlineHelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
    QAction* updateNotifications = action("updateNotificationsAction");
    EXPECT_TRUE(updateNotifications->isCheckable());
    EXPECT_TRUE(updateNotifications->isChecked());
    EXPECT_FALSE(updateNotifications->isEnabled());

    // Items with a picture have one; the pop-up menu has none.
    for (const char* name :
         {"clearAction", "addAction", "loadAction", "saveAction", "settingsAction", "exitAction",
          "onlineHelpAction", "sendFeedbackAction", "aboutAction"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(action(name)->icon().isNull());
    }
}

TEST_F(MainWindowTest, ButtonsLineUpFromTheLeft) {
    const QPushButton* buttons[] = {button("clearButton"),    button("addButton"),
                                    button("loadButton"),     button("saveButton"),
                                    button("settingsButton"), button("startButton")};
    const char* captions[] = {"Clear", "Add", "Load", "Save", "Settings", "Start"};
    int left = -1;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(buttons[i]->text(), QLatin1String(captions[i]));
        EXPECT_EQ(buttons[i]->size(), QSize(85, 32));
        EXPECT_FALSE(buttons[i]->icon().isNull());
        if (left >= 0) {
            EXPECT_EQ(buttons[i]->x(), left + 85 + 3);
        }
        left = buttons[i]->x();
    }
    EXPECT_TRUE(button("startButton")->font().bold());
    EXPECT_FALSE(button("clearButton")->font().bold());
}

TEST_F(MainWindowTest, ListHasThreeColumnsAndSelectsWholeRows) {
    QTableView* list = proxyTable();
    const char* titles[] = {"Proxy Server", "Status", "Error"};
    const int widths[] = {323, 140, 200};
    ASSERT_EQ(m_window->model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(m_window->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QLatin1String(titles[c]));
        EXPECT_EQ(list->horizontalHeader()->sectionSize(c), widths[c]);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list->isSortingEnabled());
}

TEST_F(MainWindowTest, NewRowShowsNotCheckedWithItsImage) {
    m_window->appendEntry(QStringLiteral("socks5://192.0.2.7:1080"));
    ProxyListModel* model = m_window->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("socks5://192.0.2.7:1080"));
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("Not Checked"));
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QString());
}

TEST_F(MainWindowTest, WindowsUseTheSmallDialogFont) {
    // 8 points at 96 dots per inch: the sizes of the controls are made for it.
    EXPECT_EQ(QFontInfo(m_window->font()).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(proxyTable()->font()).pixelSize(), 11);
    AddProxiesDialog add(m_window.get());
    EXPECT_EQ(QFontInfo(namedChild<QPlainTextEdit>(&add, "linesEdit")->font()).pixelSize(), 11);
}

TEST_F(MainWindowTest, StatusColumnShowsTheImageOfEachStatus) {
    const struct {
        RowStatus status;
        int image;
    } cases[] = {
        {RowStatus::NotChecked, 48}, // "question"
        {RowStatus::Success, 49},    // "sign-check"
        {RowStatus::Failed, 50},     // "sign-error"
    };
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    ProxyListModel* model = m_window->model();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(imagelist::statusImage(c.status), c.image);
        model->setResult(0, c.status, {});
        const QIcon shown = model->data(model->index(0, 1), Qt::DecorationRole).value<QIcon>();
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown.cacheKey(), imagelist::icon(c.image).cacheKey());
    }
}

} // namespace sievegate
