// What the main window shows beyond its first layout: the filter bar on
// Ctrl+F, the columns of facts as rows get them, lists named at the start, and
// the window as it was left, from its state file.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <optional>

#include "gui/main/shownrowsmodel.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

// Walks the header by visual position and maps each place to its logical column, so the titles
// come out as they stand on screen from left to right. A column that was moved appears at its new
// place, and a hidden one is left out.
QStringList shownColumns(const QTableView* list) {
    const QHeaderView* header = list->horizontalHeader();
    QStringList titles;
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int c = header->logicalIndex(visual); !header->isSectionHidden(c))
            titles.push_back(list->model()->headerData(c, Qt::Horizontal).toString());
    return titles;
}

// Facts for every fact column: latency, exit address, anonymity and country. The third timing is
// the latency in microseconds, so 24000 is the 24 ms that the list and the filter work with.
ProxyFacts judgeFacts() {
    ProxyFacts facts;
    facts.timings = {1000, 1000, 24000, 25000};
    facts.exitAddress = "198.51.100.7";
    facts.anonymity = Anonymity::Elite;
    facts.country = "NL";
    return facts;
}

// The same timings with nothing else filled in, so a row with these facts can bring up the
// "Latency" column but none of the other three.
ProxyFacts plainPageFacts() {
    ProxyFacts facts;
    facts.timings = {1000, 1000, 24000, 25000};
    return facts;
}

} // namespace

// Adds the filter bar and key presses to the window fixture. Children are looked up by name
// through m_window on each call, so the helpers go on working after a test has put a new window in
// its place.
class MainWindowViewsTest : public MainWindowTest {
protected:
    QWidget* filterBar() const { return namedChild<QWidget>(m_window.get(), "filterBar"); }
    void pressKey(QWidget* on, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // Qt matches shortcuts and gives keyboard focus in the active window, so the window is
        // activated before the key is sent. Settling afterwards lets the layout follow before a
        // test measures it.
        m_window->activateWindow();
        QTest::keyClick(on, key, modifiers);
        settle();
    }
};

TEST_F(MainWindowViewsTest, CtrlFOpensTheFilterBarAndEscClosesItWithTheFilterKept) {
    for (int i = 0; i < 3; ++i)
        m_window->appendEntry(QStringLiteral("http://192.0.2.%1:8080").arg(i));
    m_window->model()->setResult(1, RowStatus::Success, "");
    // The list's rectangle in the window's own coordinates, so that it changes when the bar pushes
    // the list down but not when the window itself moves on the screen.
    const auto listPlace = [&] {
        return QRect(proxyTable()->mapTo(m_window.get(), QPoint(0, 0)), proxyTable()->size());
    };
    const QRect listFirst = listPlace();
    EXPECT_TRUE(filterBar()->isHidden());

    // The key goes to the list, not to the bar or the menu: the shortcut has to work from where
    // the user usually is.
    pressKey(proxyTable(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(filterBar()->isVisible());
    // The list makes room below the bar; the bar's text field has the keyboard.
    EXPECT_EQ(listPlace().top(), listFirst.top() + filterBar()->height());
    auto* find = namedChild<QLineEdit>(m_window.get(), "entryFilterEdit");
    EXPECT_TRUE(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("192.0.2.1:"));
    // The filter follows the typing with a delay, so the row count is polled instead of being read
    // at once.
    ASSERT_TRUE(waitFor([&] { return m_window->shownRows()->rowCount() == 1; }, 10000));
    EXPECT_EQ(namedChild<QLabel>(m_window.get(), "shownCount")->text(),
              QStringLiteral("1 of 3 shown"));

    // Esc closes the bar; the filter stays, and the one status panel says so.
    pressKey(find, Qt::Key_Escape);
    EXPECT_TRUE(filterBar()->isHidden());
    // The whole rectangle is compared, not just its top: closing the bar has to give the list back
    // both its place and its height.
    EXPECT_EQ(listPlace(), listFirst);
    EXPECT_EQ(m_window->shownRows()->rowCount(), 1);
    EXPECT_EQ(m_window->statusText(), QStringLiteral("Filter: 1 of 3 shown"));
    // One label in the status bar means that the filter's message shares the panel and does not
    // add a second one.
    EXPECT_EQ(m_window->statusBar()->findChildren<QLabel*>().size(), 1);

    // The List menu opens it as well.
    action("filterAction")->trigger();
    EXPECT_TRUE(filterBar()->isVisible());
}

TEST_F(MainWindowViewsTest, FactColumnsShowOnceARowHasTheirFact) {
    QTableView* list = proxyTable();
    QHeaderView* header = list->horizontalHeader();
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    m_window->appendEntry(QStringLiteral("http://192.0.2.8:8080"));
    ProxyListModel* model = m_window->model();
    const QStringList described = {"Proxy Server", "Status", "Error"};
    // The steps run in order on one list, and each builds on the rows the earlier ones left. In
    // the fourth, row 0 loses its facts, but row 1 still has a latency, an exit address, an
    // anonymity and a country, so all four columns stay. In the fifth, row 1 loses its facts too
    // and no row has any left.
    const struct {
        const char* what;
        int row;
        RowStatus status;
        std::optional<ProxyFacts> facts;
        QStringList shown;
    } steps[] = {
        {"a failed row", 0, RowStatus::Failed, std::nullopt, described},
        {"a plain page", 0, RowStatus::Success, plainPageFacts(),
         described + QStringList{"Latency"}},
        {"a judge's page", 1, RowStatus::Success, judgeFacts(),
         described + QStringList{"Latency", "Exit IP", "Anonymity", "Country"}},
        {"the plain page's row fails", 0, RowStatus::Failed, std::nullopt,
         described + QStringList{"Latency", "Exit IP", "Anonymity", "Country"}},
        {"the judged row fails", 1, RowStatus::Failed, std::nullopt, described},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A step without facts passes an empty optional, which takes away the facts an earlier
        // step gave the row.
        model->setResult(static_cast<std::size_t>(step.row), step.status, "", step.facts);
        settle();
        EXPECT_EQ(shownColumns(list), step.shown);
        // The described columns keep their widths; the last one shown reaches
        // the list's right edge.
        EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnProxyServer), 323);
        EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnStatus), 140);
        // More than the three described columns means that "Error" is no longer last, so it goes
        // back to its own 200 instead of filling the rest of the list.
        if (step.shown.size() > 3) {
            EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnError), 200);
            // With four columns "Latency" is the last and takes what the others leave: the list's
            // width less 323 + 140 + 200 = 663. With seven, "Country" is last and "Latency" has
            // its own 70.
            EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnLatency),
                      step.shown.size() == 4 ? list->viewport()->width() - 663 : 70);
        } else {
            // Here "Error" is last and takes the list's width less 323 + 140 = 463.
            EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnError),
                      list->viewport()->width() - 463);
        }
    }
    // Facts are put back first, because the step before left none: it is the clearing that must
    // take the columns away.
    model->setResult(1, RowStatus::Success, "", judgeFacts());
    clearList();
    EXPECT_EQ(shownColumns(list), described);
}

TEST_F(MainWindowViewsTest, TheWindowGrowsWithinTheScreenUntilTheUserSizesIt) {
    QTableView* list = proxyTable();
    const QHeaderView* header = list->horizontalHeader();
    // The part of the screen that windows may use, without panels and docks. It bounds the
    // window's frame, not just its contents.
    const QRect available = m_window->screen()->availableGeometry();
    const int firstWidth = m_window->width();
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    // The widths add up to 733 for a plain page and 988 for a judge's page, which brings three
    // more columns of 110, 85 and 60. Both steps give their facts to the same row, so the second
    // adds to the columns of the first.
    const struct {
        const char* what;
        ProxyFacts facts;
        int columnsWidth;
    } steps[] = {
        {"a plain page", plainPageFacts(), 323 + 140 + 200 + 70},
        {"a judge's page", judgeFacts(), 323 + 140 + 200 + 70 + 110 + 85 + 60},
    };
    int lastWidth = firstWidth;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        m_window->model()->setResult(0, RowStatus::Success, "", step.facts);
        settle();
        // Compared with the width after the step before, not with the first width, so the second
        // set of columns has to widen the window again.
        EXPECT_GT(m_window->width(), lastWidth);
        lastWidth = m_window->width();
        // Every column in view, or the window as wide as the screen lets it be.
        if (m_window->frameGeometry().width() < available.width()) {
            EXPECT_GE(list->viewport()->width(), step.columnsWidth);
            // The columns together are exactly as wide as the view: nothing to scroll to, and no
            // gap after the last one.
            EXPECT_EQ(header->length(), list->viewport()->width());
        } else {
            EXPECT_EQ(m_window->frameGeometry().width(), available.width());
        }
        // The frame has to lie inside the usable area as a whole. A width that fits is not enough
        // if the window runs over an edge.
        EXPECT_TRUE(available.contains(m_window->frameGeometry()));
    }

    // Made narrow again by the user, it stays so when columns come again.
    m_window->resize(firstWidth, m_window->height());
    // Clearing the list hides the fact columns, and the judged row below brings them back. That is
    // the same event that widened the window above, but now it comes after a resize from outside.
    clearList();
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    m_window->model()->setResult(0, RowStatus::Success, "", judgeFacts());
    settle();
    EXPECT_EQ(m_window->width(), firstWidth);
}

TEST_F(MainWindowViewsTest, FilesNamedAtTheStartLoadInOrder) {
    // An address without a protocol becomes four entries, one each for http, socks4, socks4a and
    // socks5. The second file names its protocol and gives one entry, which makes five.
    const QString first = writeFile(QStringLiteral("first.txt"), "192.0.2.1:8080\n");
    writeFile(QStringLiteral("second.txt"), "http://192.0.2.2:3128\n");
    // A name relative to the folder the program started in.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    m_window->loadFiles({first, QStringLiteral("second.txt")});
    // The folder is set back before the loads are waited for, so a relative name has to be
    // resolved while loadFiles runs. Resolved later, "second.txt" would be looked for in the wrong
    // folder.
    QDir::setCurrent(current);
    waitForLoads();
    // The order is that of the names given, whichever file is read sooner.
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"http://192.0.2.1:8080", "socks4://192.0.2.1:8080",
                                        "socks4a://192.0.2.1:8080", "socks5://192.0.2.1:8080",
                                        "http://192.0.2.2:3128"}));
}

TEST_F(MainWindowViewsTest, AWindowStartsAsTheLastOneWasLeft) {
    const QString stateFile = m_folder.filePath(QStringLiteral("window-state.json"));
    // No file yet: a first start, exactly as made.
    const QRect firstPlace = m_window->geometry();
    m_window->useWindowStateFile(stateFile);
    settle();
    // A state file that does not exist must leave the window already on screen where it is.
    EXPECT_EQ(m_window->geometry(), firstPlace);
    EXPECT_TRUE(filterBar()->isHidden());
    EXPECT_EQ(shownColumns(proxyTable()), (QStringList{"Proxy Server", "Status", "Error"}));

    // The user's window: larger, elsewhere, columns moved and widened, sorted
    // by "Status" downwards, the filter bar open with a country.
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    // The facts bring up "Latency", which is hidden until then, so that the user can widen it
    // below.
    m_window->model()->setResult(0, RowStatus::Success, "", judgeFacts());
    settle();
    m_window->setGeometry(QRect(firstPlace.topLeft() - QPoint(40, 30), QSize(760, 560)));
    QHeaderView* header = proxyTable()->horizontalHeader();
    header->resizeSection(ProxyListModel::ColumnProxyServer, 300);
    header->resizeSection(ProxyListModel::ColumnLatency, 90);
    // moveSection takes places on screen, not logical columns, hence the visualIndex call. "Error"
    // goes to place 1 and pushes "Status" to place 2.
    header->moveSection(header->visualIndex(ProxyListModel::ColumnError), 1);
    // The first click sorts upwards and the second turns the order round. The position is asked
    // for by logical column, so it finds "Status" at its new place after the move.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(ProxyListModel::ColumnStatus) + 5, 5));
    action("filterAction")->trigger();
    namedChild<QLineEdit>(m_window.get(), "countryFilterEdit")->setText(QStringLiteral("DE"));
    settle();
    // Read after settling, so this is the place the window really has, which may differ from the
    // one asked for.
    const QRect leftAt = m_window->geometry();
    // Closing is what writes the state file. The rest of the test reads that file, so it stops
    // here if there is none.
    m_window->close();
    settle();
    ASSERT_TRUE(QFile::exists(stateFile));
    // Nothing else is written beside it.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList{"window-state.json"});

    m_window = std::make_unique<MainWindow>();
    // Given before the window is shown, so it comes up in the saved place at once.
    m_window->useWindowStateFile(stateFile);
    m_window->show();
    settle();
    EXPECT_EQ(m_window->geometry(), leftAt);
    // The old header went with the old window when m_window was replaced, so the pointer has to be
    // taken anew before it is used.
    header = proxyTable()->horizontalHeader();
    // The moved order is back, while the fact columns are hidden, because the new list has no rows
    // yet.
    EXPECT_EQ(shownColumns(proxyTable()), (QStringList{"Proxy Server", "Error", "Status"}));
    EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnProxyServer), 300);
    // "Error" is now in the middle, so it has its own 200. "Status" is the last column and takes
    // the rest of the width.
    EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnError), 200);
    EXPECT_EQ(m_window->shownRows()->sortColumn(), ProxyListModel::ColumnStatus);
    EXPECT_EQ(m_window->shownRows()->sortOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_TRUE(filterBar()->isVisible());
    EXPECT_EQ(namedChild<QLineEdit>(m_window.get(), "countryFilterEdit")->text(),
              QStringLiteral("DE"));
    // The text in the field is not enough: the filter itself has to be at work again.
    EXPECT_EQ(m_window->shownRows()->filter().countries, std::vector<std::string>{"DE"});
    // The list is not kept: the columns of facts show again with facts, at
    // the widths they were left at.
    EXPECT_EQ(m_window->model()->rowCount(), 0);
    m_window->appendEntry(QStringLiteral("http://192.0.2.7:8080"));
    // This row's country is NL while the filter asks for DE, so the row is not among those shown.
    // The columns come from the facts in the list, whether or not the filter lets the row through.
    m_window->model()->setResult(0, RowStatus::Success, "", judgeFacts());
    settle();
    // A hidden section has size 0 in Qt, so 90 proves both that the column is shown and that its
    // width was kept.
    EXPECT_EQ(header->sectionSize(ProxyListModel::ColumnLatency), 90);

    // A file that is no state: a first start.
    QFile broken(stateFile);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Not valid JSON, in place of the good state, so nothing saved before can be read back.
    broken.write("{ not json");
    broken.close();
    m_window = std::make_unique<MainWindow>();
    m_window->useWindowStateFile(stateFile);
    m_window->show();
    settle();
    EXPECT_TRUE(filterBar()->isHidden());
    // -1 stands for no sorted column: the rows are in the order of the list.
    EXPECT_EQ(m_window->shownRows()->sortColumn(), -1);
    EXPECT_EQ(proxyTable()->horizontalHeader()->sectionSize(ProxyListModel::ColumnStatus), 140);
}

} // namespace sievegate
