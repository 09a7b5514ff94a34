// The main window as a user sees it: caption, menus, buttons and columns, its
// size and place, and where its parts stay when it is resized.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <cstdlib>

#include "gui/main/addproxiesdialog.h"
#include "gui/main/imagelist.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

// Captions of a menu's items, "-" for a separator.
QStringList menuCaptions(const QMenu* menu) {
    // The texts keep their "&", which marks the letter that chooses the item, so the expected
    // lists contain it too.
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Where a part of the window lies, in the window's coordinates.
QRect placeIn(const QWidget* window, const QWidget* part) {
    // A widget's own position is relative to its direct parent. mapTo() adds up the steps to the
    // window, so parts at different depths can be compared.
    return QRect(part->mapTo(window, QPoint(0, 0)), part->size());
}

} // namespace

TEST_F(MainWindowTest, CaptionIsCompanyAndProduct) {
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("KESTRAN - Sievegate"));
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrder) {
    const QList<QAction*> top = m_window->menuBar()->actions();
    // Stops the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(top.size(), 3);
    // Alt+F, Alt+L and Alt+H open them.
    EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("&List"));
    EXPECT_EQ(top[2]->text(), QStringLiteral("&Help"));

    EXPECT_EQ(
        menuCaptions(namedChild<QMenu>(m_window.get(), "fileMenu")),
        (QStringList{"Clear", "Add...", "Load...", "Load from &Address...", "Load from &Pool...",
                     "Save...", "&Export...", "-", "Settings...", "-", "Exit"}));
    EXPECT_EQ(menuCaptions(namedChild<QMenu>(m_window.get(), "listBarMenu")),
              (QStringList{"Check &Failed", "Remove &Duplicates", "&Remove Failed", "Copy &Working",
                           "-", "F&ilter...", "Run &Summary..."}));
    EXPECT_EQ(menuCaptions(namedChild<QMenu>(m_window.get(), "helpMenu")),
              (QStringList{"Online Help", "-", "Update Notifications", "-", "Send &Feedback...",
                           "&About..."}));
    // The pop-up menu of the list repeats the first four commands of the List menu at its end.
    EXPECT_EQ(menuCaptions(namedChild<QMenu>(m_window.get(), "listMenu")),
              (QStringList{"Check", "Show Result", "-", "Copy Proxy Server", "Copy Status",
                           "Copy Error", "-", "Delete", "Delete All", "-", "Check &Failed",
                           "Remove &Duplicates", "&Remove Failed", "Copy &Working"}));

    EXPECT_EQ(action("onlineHelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(action("filterAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* updateNotifications = action("updateNotificationsAction");
    EXPECT_TRUE(updateNotifications->isCheckable());
    EXPECT_TRUE(updateNotifications->isChecked());
    // The item shows as checked, but the user can't change it.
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
    // This array and the captions below run in parallel: the same index means the same button.
    const QPushButton* buttons[] = {button("clearButton"),    button("addButton"),
                                    button("loadButton"),     button("saveButton"),
                                    button("settingsButton"), button("startButton")};
    const char* captions[] = {"Clear", "Add", "Load", "Save", "Settings", "Start"};
    // -1 means that there is no button to the left yet.
    int left = -1;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(buttons[i]->text(), QLatin1String(captions[i]));
        EXPECT_EQ(buttons[i]->size(), QSize(85, 32));
        EXPECT_FALSE(buttons[i]->icon().isNull());
        if (left >= 0) {
            // A button is 85 wide with a gap of 3, so each one starts 88 pixels after the one
            // before.
            EXPECT_EQ(buttons[i]->x(), left + 85 + 3);
        }
        left = buttons[i]->x();
    }
    // "Start" is set apart by its bold font; "Clear" stands for the ordinary buttons.
    EXPECT_TRUE(button("startButton")->font().bold());
    EXPECT_FALSE(button("clearButton")->font().bold());
}

TEST_F(MainWindowTest, OpensCentredOnTheScreenWithA695By521ClientArea) {
    // The client area is all of the window below its menu bar.
    const QRect menu = m_window->menuBar()->geometry();
    // The menu bar has to start in the corner and span the window, otherwise subtracting its
    // height would not give the client area.
    EXPECT_EQ(menu.topLeft(), QPoint(0, 0));
    EXPECT_EQ(menu.width(), m_window->width());
    EXPECT_EQ(QSize(m_window->width(), m_window->height() - menu.height()), QSize(695, 521));

    ASSERT_NE(m_window->screen(), nullptr);
    // The frame counts as part of the window here, and the available area leaves out what the
    // desktop keeps for itself, such as a task bar.
    const QPoint offCentre =
        m_window->frameGeometry().center() - m_window->screen()->availableGeometry().center();
    // Centres are whole pixels, so an odd and an even size can differ by one even when the window
    // is centred.
    EXPECT_LE(std::abs(offCentre.x()), 1);
    EXPECT_LE(std::abs(offCentre.y()), 1);

    // The user can make it larger and smaller.
    EXPECT_LT(m_window->minimumWidth(), m_window->width());
    // Strict comparisons: a window of fixed size would have its minimum equal to its size and fail
    // here.
    EXPECT_LT(m_window->minimumHeight(), m_window->height());
    EXPECT_GT(m_window->maximumWidth(), m_window->width());
    EXPECT_GT(m_window->maximumHeight(), m_window->height());
}

TEST_F(MainWindowTest, PartsKeepToTheirEdgesWhenTheWindowIsResized) {
    const QWidget* window = m_window.get();
    const auto* panel = namedChild<QWidget>(window, "buttonPanel");
    const auto* bar = namedChild<QStatusBar>(window, "statusBar");
    const auto* barText = namedChild<QWidget>(window, "statusPanel");
    const QPushButton* buttons[] = {button("clearButton"),    button("addButton"),
                                    button("loadButton"),     button("saveButton"),
                                    button("settingsButton"), button("startButton")};
    // The places before any resizing are what the buttons are compared with in each case below.
    QRect buttonsFirst[6];
    for (int i = 0; i < 6; ++i)
        buttonsFirst[i] = placeIn(window, buttons[i]);
    const QSize first = m_window->size();
    const int barTextFirst = barText->width();

    // Each case adds to the first size and not to the size of the case before, so the order
    // doesn't matter. Negative values make the window smaller.
    const struct {
        int wider, taller; // pixels added to the first size
    } cases[] = {{0, 0}, {150, 100}, {300, 0}, {0, 250}, {-60, -80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wider << " wider, " << c.taller << " taller");
        m_window->resize(first + QSize(c.wider, c.taller));
        settle();
        const int width = m_window->width();
        const int height = m_window->height();
        // If the window had refused the size, for example because of a minimum, the comparisons
        // below would say nothing about this case.
        ASSERT_EQ(m_window->size(), first + QSize(c.wider, c.taller));
        // QRect::bottom() is the last row inside the rectangle, so the first row below the menu
        // bar is one further.
        const int clientTop = m_window->menuBar()->geometry().bottom() + 1;

        // A strip 38 high along the top edge of the client area holds the
        // buttons, which keep their place at its left.
        const QRect strip = placeIn(window, panel);
        EXPECT_EQ(strip, QRect(0, clientTop, width, 38));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(buttons[i]->text().toStdString());
            // The buttons neither move nor spread out, whatever the width.
            EXPECT_EQ(placeIn(window, buttons[i]), buttonsFirst[i]);
            EXPECT_TRUE(strip.contains(buttonsFirst[i]));
        }
        // The status bar, 19 high, lies along the bottom edge; its one panel
        // spans it and widens with it.
        const QRect status = placeIn(window, bar);
        // At the first size of 695 by 521 the strip takes 38, the status bar 19 and the gap above
        // it 3, which leaves 461 for the height of the list. Its width is 695 less 3 on either
        // side, so 689.
        EXPECT_EQ(status, QRect(0, height - 19, width, 19));
        // Compared by its change in width, so the test doesn't depend on the margins within the
        // bar.
        EXPECT_EQ(barText->width(), barTextFirst + c.wider);
        // The list fills the rest, 3 pixels from the window's sides and from the
        // status bar, and right below the strip.
        EXPECT_EQ(placeIn(window, proxyTable()), QRect(3, strip.bottom() + 1, width - 2 * 3,
                                                       status.top() - 3 - (strip.bottom() + 1)));
    }
}

TEST_F(MainWindowTest, ListHasThreeColumnsAndSelectsWholeRows) {
    QTableView* list = proxyTable();
    QHeaderView* header = list->horizontalHeader();
    const char* titles[] = {"Proxy Server", "Status", "Error"};
    const int widths[] = {323, 140};
    // The columns of facts show once a row has them.
    QStringList shown;
    // The model has further columns that stay hidden while no row has facts, so the titles are
    // gathered from the visible columns.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            shown.push_back(list->model()->headerData(c, Qt::Horizontal).toString());
    ASSERT_EQ(shown, (QStringList{titles[0], titles[1], titles[2]}));
    // The first two columns have set widths; the third is checked on its own because it takes what
    // is left.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(header->sectionSize(c), widths[c]);
    // "Error" is at least its first width and reaches the right edge of the list.
    EXPECT_GE(header->sectionSize(2), 200);
    // The viewport is the part of the table that shows cells, without its frame, so the three
    // columns together fill it exactly.
    EXPECT_EQ(header->sectionSize(2), list->viewport()->width() - 323 - 140);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // Extended selection lets the user pick runs and single rows with Shift and Ctrl, which the
    // delete command works on.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The window sorts by itself, on a click on a column's caption.
    EXPECT_FALSE(list->isSortingEnabled());
    // Clicks on the captions have to be enabled by themselves, as Qt's own sorting is off.
    EXPECT_TRUE(header->sectionsClickable());
}

TEST_F(MainWindowTest, MenuBarMenusOpenWithAltAndTheirLetter) {
    const struct {
        Qt::Key key;
        const char* menu;
    } cases[] = {{Qt::Key_F, "fileMenu"}, {Qt::Key_H, "helpMenu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // A closed menu leaves the activation to the window system.
        QApplication::setActiveWindow(m_window.get());
        // Shortcuts are delivered to the active window, and activation may take a moment, so the
        // key has to wait for it.
        ASSERT_TRUE(waitFor([&] { return m_window->isActiveWindow(); }, 5000));
        auto* menu = namedChild<QMenu>(m_window.get(), c.menu);
        // Makes sure that the key press below is what opens the menu.
        EXPECT_FALSE(menu->isVisible());
        QTest::keyClick(m_window.get(), c.key, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
        // An open menu takes the keyboard for itself, so it has to be closed before the next case
        // sends its key.
        menu->close();
        settle();
    }
}

TEST_F(MainWindowTest, ErrorColumnGrowsWithTheWindow) {
    QHeaderView* header = proxyTable()->horizontalHeader();
    const int before = header->sectionSize(2);
    // Adds 150 to the width and nothing to the height; the whole gain must go to the third column,
    // while 323 and 140 stay.
    m_window->resize(m_window->width() + 150, m_window->height());
    settle();
    EXPECT_EQ(header->sectionSize(0), 323);
    EXPECT_EQ(header->sectionSize(1), 140);
    EXPECT_EQ(header->sectionSize(2), before + 150);
}

TEST_F(MainWindowTest, TooltipsShowWholeTexts) {
    // Far longer than the column can show, so a tooltip made from a shortened text would not
    // match.
    const std::string error = "Connection refused " + std::string(500, 'x');
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    m_window->appendEntry(QStringLiteral("http://192.0.2.8:8080"));
    ProxyListModel* model = m_window->model();
    model->setResult(0, RowStatus::Failed, error);
    // Asks the model for the tooltip directly, with no need to hover over a cell.
    const auto tip = [&](int row, int column) {
        return model->data(model->index(row, column), Qt::ToolTipRole);
    };
    EXPECT_EQ(tip(0, ProxyListModel::ColumnError).toString(), QString::fromStdString(error));
    EXPECT_EQ(tip(0, ProxyListModel::ColumnProxyServer).toString(),
              QStringLiteral("http://192.0.2.7:8080"));
    // No error, no facts: no tooltip.
    for (int column = ProxyListModel::ColumnStatus; column < ProxyListModel::ColumnCount; ++column)
        EXPECT_FALSE(tip(1, column).isValid()) << column;

    // The facts: each step's time, the headers that decided the grade, where
    // the country comes from.
    ProxyFacts facts;
    // Microseconds, one value for each step: 1500 reads as "1.5 ms", while 24300 and 25100 read as
    // "24 ms" and "25 ms" without a fraction. The latency column shows the third value, the first
    // byte.
    facts.timings = {1500, 2500, 24300, 25100};
    facts.exitAddress = "198.51.100.7";
    facts.anonymity = Anonymity::Anonymous;
    // The tooltip joins these names with a comma in the order given here.
    facts.decidingHeaders = {"Via", "X-Forwarded-For"};
    facts.country = "DE";
    // Gives the country tooltip its note that the country is that of the proxy's own address.
    facts.countryOfEntry = true;
    // Row 1 had no tooltips in the loop above, so what the cells show now comes from this call.
    model->setResult(1, RowStatus::Success, "", facts);
    const struct {
        int column;
        const char* text;
        const char* tip;
    } cells[] = {
        {ProxyListModel::ColumnLatency, "24 ms",
         "connected 1.5 ms, tunnel ready 2.5 ms, first byte 24 ms, done 25 ms"},
        {ProxyListModel::ColumnExitAddress, "198.51.100.7", "198.51.100.7"},
        {ProxyListModel::ColumnAnonymity, "Anonymous",
         "Anonymous: decided by Via, X-Forwarded-For"},
        {ProxyListModel::ColumnCountry, "DE",
         "DE (of the proxy's own address; the exit address is unknown)"},
    };
    for (const auto& cell : cells) {
        // The cell and its tooltip are separate roles of the same index; for the exit address both
        // give the same text.
        EXPECT_EQ(model->data(model->index(1, cell.column), Qt::DisplayRole).toString(),
                  QLatin1String(cell.text));
        EXPECT_EQ(tip(1, cell.column).toString(), QLatin1String(cell.tip));
    }
    // A row checked again that fails has no facts left.
    model->setResult(1, RowStatus::Failed, "Read timed out.");
    // Facts belong to the latest result: a failure given without facts removes the old ones, and
    // the cell goes blank with them.
    EXPECT_EQ(model->factsAt(1), nullptr);
    EXPECT_TRUE(model->data(model->index(1, ProxyListModel::ColumnLatency), Qt::DisplayRole)
                    .toString()
                    .isEmpty());
}

TEST_F(MainWindowTest, NewRowShowsNotCheckedWithItsImage) {
    m_window->appendEntry(QStringLiteral("socks5://192.0.2.7:1080"));
    ProxyListModel* model = m_window->model();
    // Stops here if the entry was not added, since the lines below read row 0.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("socks5://192.0.2.7:1080"));
    // The image belongs to the status column; the caption column has none.
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("Not Checked"));
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::DecorationRole).isValid());
    // The error cell of a new row is empty and must not hold a placeholder.
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QString());
}

TEST_F(MainWindowTest, WindowsUseTheSmallDialogFont) {
    // 8 points at 96 dots per inch: the sizes of the controls are made for it.
    EXPECT_EQ(QFontInfo(m_window->font()).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(proxyTable()->font()).pixelSize(), 11);
    // Built directly and never shown, so nothing modal has to be answered; being a local object,
    // it goes away before the window that is its parent.
    AddProxiesDialog add(m_window.get());
    EXPECT_EQ(QFontInfo(namedChild<QPlainTextEdit>(&add, "linesEdit")->font()).pixelSize(), 11);
}

TEST_F(MainWindowTest, StatusColumnShowsTheImageOfEachStatus) {
    // Pairs each status with the number of its image, so a shifted image list shows up here as
    // well as a wrong mapping.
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
        // The same row takes on each status in turn, with an empty error text, so the image has to
        // follow the change.
        model->setResult(0, c.status, {});
        const QIcon shown = model->data(model->index(0, 1), Qt::DecorationRole).value<QIcon>();
        EXPECT_FALSE(shown.isNull());
        // Equal cache keys mean that the model hands out the shared icon itself and not another
        // one that merely looks the same.
        EXPECT_EQ(shown.cacheKey(), imagelist::icon(c.image).cacheKey());
    }
}

} // namespace sievegate
