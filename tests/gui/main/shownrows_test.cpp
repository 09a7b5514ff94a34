// The list as shown: sorting by a column, the filter bar, the rows the commands
// act on, and the commands on results.
#include "tests/gui/main/mainwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <sstream>

#include "gui/main/shownrowsmodel.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

// Facts with the latency in microseconds and a total 500 above it: 24000 gives 24500. A negative
// latency gives a total of -1 instead of a sum.
ProxyFacts factsOf(std::int64_t latency, std::string exit, Anonymity anonymity,
                   std::string country) {
    ProxyFacts facts;
    facts.timings = {1000, 1000, latency, latency < 0 ? -1 : latency + 500};
    facts.exitAddress = std::move(exit);
    facts.anonymity = anonymity;
    facts.country = std::move(country);
    return facts;
}

} // namespace

// A window with six known rows and helpers that work the header and the filter bar as a user does.
// Sorting and filtering finish some time after the click or the text, so the helpers wait for the
// new order before they return. A test that sets a control directly has to call waitForOrder
// itself.
class ShownRowsTest : public MainWindowTest {
protected:
    // Six rows of every kind: working with and without facts, failed, not
    // checked; row i is "http://192.0.2.<host>:8080".
    void addCheckedRows() {
        // The hosts and latencies are chosen so that sorting them as text gives a wrong order: 100
        // would come before 2, and 100000 before 9500. The list's own order, 10, 9, 100, 2, 1, 7,
        // is none of the sorted ones.
        const struct {
            int host;
            RowStatus status;
            const char* error;
            std::optional<ProxyFacts> facts;
        } rows[] = {
            {10, RowStatus::Success, "", factsOf(24000, "198.51.100.7", Anonymity::Elite, "NL")},
            {9, RowStatus::Failed, "Read timed out.", std::nullopt},
            {100, RowStatus::Success, "",
             factsOf(9500, "198.51.100.8", Anonymity::Transparent, "DE")},
            {2, RowStatus::NotChecked, "", std::nullopt},
            {1, RowStatus::Success, "", factsOf(100000, "198.51.100.9", Anonymity::Anonymous, "")},
            {7, RowStatus::Failed, "Connection refused.", std::nullopt},
        };
        for (const auto& row : rows) {
            m_window->appendEntry(QStringLiteral("http://192.0.2.%1:8080").arg(row.host));
            // A new entry goes to the end of the list, so its position is the size less one.
            const std::size_t position = m_window->model()->list().size() - 1;
            m_window->model()->setResult(position, row.status, row.error, row.facts);
        }
    }

    ShownRowsModel* shown() const { return m_window->shownRows(); }
    void waitForOrder() const {
        // A timeout is reported as a failure but does not end the test, so the checks after it
        // still say what was shown.
        EXPECT_TRUE(waitFor([this] { return !shown()->orderPending(); }, 10000));
    }
    void clickColumn(int column) const {
        QHeaderView* header = proxyTable()->horizontalHeader();
        // The click goes to the header's viewport, which is the widget that gets the mouse in a
        // scroll area. The column is a logical one, and the point lies 5 pixels inside its left
        // and top edges.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
        waitForOrder();
    }
    // The hosts' last numbers of the shown rows, in shown order.
    std::vector<int> shownHosts() const {
        std::vector<int> hosts;
        for (int row = 0; row < shown()->rowCount(); ++row) {
            const std::string caption =
                m_window->model()->list().at(shown()->positionOf(row)).entry.caption();
            hosts.push_back(std::stoi(caption.substr(std::string("http://192.0.2.").size())));
        }
        return hosts;
    }
    // The count in the filter bar, which may be closed.
    QString shownCount() const {
        auto* label = namedChild<QLabel>(m_window.get(), "shownCount");
        // isHidden asks about the label itself, not about the bar around it. In a closed bar the
        // label is not visible, yet its text is still returned.
        return label->isHidden() ? QString() : label->text();
    }
    template <class Control> Control* filterControl(const char* name) const {
        return namedChild<Control>(m_window.get(), name);
    }
    void setFilterText(const char* name, const QString& text) const {
        filterControl<QLineEdit>(name)->setText(text);
        // The filter follows once typing pauses.
        QTest::qWait(300);
        // The wait for the order comes after the pause: until the typing is taken up, no new order
        // need be pending, and this would return at once with the old rows.
        waitForOrder();
    }
};

TEST_F(ShownRowsTest, AClickOnACaptionSortsByItsColumnAndASecondReverses) {
    addCheckedRows();
    // Rows that compare equal keep the list's order in both directions: by "Status" the working
    // ones are 10, 100, 1 upwards and downwards alike. Statuses go failed, not checked, working,
    // and anonymity goes transparent, anonymous, elite. By "Error", hosts 7 and 9 change places
    // while the rows without an error stay behind them as 10, 100, 2, 1.
    const struct {
        int column;
        std::vector<int> ascending;
        std::vector<int> descending; // rows without a value stay last
    } cases[] = {
        {ProxyListModel::ColumnProxyServer, {1, 2, 7, 9, 10, 100}, {100, 10, 9, 7, 2, 1}},
        {ProxyListModel::ColumnStatus, {9, 7, 2, 10, 100, 1}, {10, 100, 1, 2, 9, 7}},
        {ProxyListModel::ColumnError, {7, 9, 10, 100, 2, 1}, {9, 7, 10, 100, 2, 1}},
        // Numbers as numbers: 9.5 ms before 24 ms before 100 ms.
        {ProxyListModel::ColumnLatency, {100, 10, 1, 9, 2, 7}, {1, 10, 100, 9, 2, 7}},
        {ProxyListModel::ColumnExitAddress, {10, 100, 1, 9, 2, 7}, {1, 100, 10, 9, 2, 7}},
        {ProxyListModel::ColumnAnonymity, {100, 1, 10, 9, 2, 7}, {10, 1, 100, 9, 2, 7}},
        {ProxyListModel::ColumnCountry, {100, 10, 9, 2, 1, 7}, {10, 100, 9, 2, 1, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // The cases share one window, and the column before was left sorted downwards. A click on
        // another column has to start upwards again.
        clickColumn(c.column);
        EXPECT_EQ(shownHosts(), c.ascending);
        EXPECT_EQ(proxyTable()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        clickColumn(c.column);
        EXPECT_EQ(shownHosts(), c.descending);
    }
    // The list itself keeps its order; what the view shows is only a view.
    EXPECT_EQ(captions().front(), "http://192.0.2.10:8080");
    // The first and last entries are still hosts 10 and 7, as they were added, after fourteen
    // sorts of the view.
    EXPECT_EQ(captions().back(), "http://192.0.2.7:8080");
}

TEST_F(ShownRowsTest, CommandsActOnTheRowsSelectedAsShown) {
    addCheckedRows();
    clickColumn(ProxyListModel::ColumnLatency); // 100, 10, 1, 9, 2, 7
    // These are rows as shown, not places in the list. Taken as places in the list, 1 and 3 would
    // be hosts 9 and 2.
    select({1, 3});                             // hosts 10 and 9

    action("copyProxyServerAction")->trigger();
    // Two rows are selected, but the text is the one address of the upper row as shown.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://192.0.2.10:8080"));
    // Hosts 10 and 9 were added first, so shown rows 1 and 3 map back to places 0 and 1 in the
    // list.
    EXPECT_EQ(m_window->selectedPositions(), (std::vector<std::size_t>{0, 1}));

    action("deleteAction")->trigger();
    waitForOrder();
    // The rows left are still sorted by latency, while the list below keeps the order they were
    // added in, with host 2 before host 1.
    EXPECT_EQ(shownHosts(), (std::vector<int>{100, 1, 2, 7}));
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"http://192.0.2.100:8080", "http://192.0.2.2:8080",
                                        "http://192.0.2.1:8080", "http://192.0.2.7:8080"}));

    // Under a filter too: the second failed row as shown is host 7.
    filterControl<QComboBox>("statusFilterBox")->setCurrentIndex(2); // "Failed"
    waitForOrder();
    // Host 9, the other failed row, was deleted above, so host 7 is left alone.
    EXPECT_EQ(shownHosts(), (std::vector<int>{7}));
    // Shown row 0 is place 3 in the list. Without the mapping the command would act on host 100,
    // which has no error to copy.
    select({0});
    action("copyErrorAction")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Connection refused."));
}

TEST_F(ShownRowsTest, TheFilterBarHidesRowsWithoutDeletingThem) {
    addCheckedRows();
    // The latency box counts in milliseconds and its limit is included: 24 lets through host 10
    // with 24000 microseconds. A limit also drops the rows without a latency, hosts 9, 2 and 7.
    // The text "2.1" fits any host whose last number starts with 1, so it finds 10, 100 and 1. The
    // filters are combined, so "nothing" asks for a row that is both not checked and elite.
    const struct {
        const char* what;
        int status;    // index in the status box
        int anonymity; // index in the anonymity box
        const char* countries;
        int latency;
        const char* text;
        std::vector<int> hosts;
    } cases[] = {
        {"all", 0, 0, "", 0, "", {10, 9, 100, 2, 1, 7}},
        {"working", 1, 0, "", 0, "", {10, 100, 1}},
        {"failed", 2, 0, "", 0, "", {9, 7}},
        {"not checked", 3, 0, "", 0, "", {2}},
        {"anonymous or better", 0, 2, "", 0, "", {10, 1}},
        {"elite", 0, 3, "", 0, "", {10}},
        {"in DE or NL", 0, 0, "de, nl", 0, "", {10, 100}},
        {"a country list being typed filters nothing", 0, 0, "d", 0, "", {10, 9, 100, 2, 1, 7}},
        {"up to 24 ms", 0, 0, "", 24, "", {10, 100}},
        {"text", 0, 0, "", 0, "2.1", {10, 100, 1}},
        {"working, up to 50 ms, text", 1, 0, "", 50, ".10", {10, 100}},
        {"nothing", 3, 3, "", 0, "", {}},
    };
    // Each case sets all five controls, so nothing is left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        filterControl<QComboBox>("statusFilterBox")->setCurrentIndex(c.status);
        filterControl<QComboBox>("anonymityFilterBox")->setCurrentIndex(c.anonymity);
        filterControl<QSpinBox>("latencyFilterBox")->setValue(c.latency);
        filterControl<QLineEdit>("countryFilterEdit")->setText(QLatin1String(c.countries));
        // The text is set last because this helper does the waiting, and its wait covers the
        // changes to the other four controls too.
        setFilterText("entryFilterEdit", QLatin1String(c.text));
        EXPECT_EQ(shownHosts(), c.hosts);
        // The list still has its six rows: the filter takes them out of the view, not out of the
        // list.
        EXPECT_EQ(m_window->model()->rowCount(), 6);
        // Without a filter neither the bar nor the status panel says anything of it.
        const QString count =
            c.hosts.size() == 6 ? QString() : QStringLiteral("%1 of 6 shown").arg(c.hosts.size());
        // Six hosts stand for no filter at work, which includes the half-typed country "d". With
        // no rows left the count is still given, as "0 of 6 shown".
        EXPECT_EQ(shownCount(), count);
        EXPECT_EQ(m_window->statusText(),
                  count.isEmpty() ? QString() : QStringLiteral("Filter: ") + count);
    }
}

TEST_F(ShownRowsTest, CommandsOnResults) {
    addCheckedRows();
    // Duplicates of rows 0 and 1: the first of each stays, whatever its status.
    m_window->appendEntry(QStringLiteral("HTTP://192.0.2.10:08080"));
    m_window->appendEntry(QStringLiteral("http://192.0.2.9:8080"));
    m_window->appendEntry(QStringLiteral("socks5://192.0.2.9:8080"));
    action("removeDuplicatesAction")->trigger();
    // Six rows and three more make nine, less two duplicates. The socks5 entry stays, because
    // another protocol on the same host and port is another entry.
    EXPECT_EQ(captions().size(), 7u);
    EXPECT_EQ(captions().back(), "socks5://192.0.2.9:8080");

    // The working rows as shown, fastest first, as addresses.
    clickColumn(ProxyListModel::ColumnLatency);
    // The order is that of the view, 9.5, 24 and 100 ms, and not that of the list, where host 10
    // comes first.
    action("copyWorkingAction")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("http://192.0.2.100:8080\nhttp://192.0.2.10:8080\n"
                             "http://192.0.2.1:8080\n"));

    // Hosts 9 and 7 go, which leaves five of the seven. Rows not checked are not failed ones, so
    // host 2 and the socks5 entry stay.
    action("removeFailedAction")->trigger();
    waitForOrder();
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"http://192.0.2.10:8080", "http://192.0.2.100:8080",
                                        "http://192.0.2.2:8080", "http://192.0.2.1:8080",
                                        "socks5://192.0.2.9:8080"}));
    EXPECT_EQ(shownHosts().size(), 5u);

    // Nothing works: the clipboard keeps what it holds.
    clearList();
    // A row that was never checked does not count as working, so there is nothing to copy.
    m_window->appendEntry(QStringLiteral("http://192.0.2.1:8080"));
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    action("copyWorkingAction")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(ShownRowsTest, ExportWritesTheRowsAsShownInTheFormatOfTheExtension) {
    addCheckedRows();
    clickColumn(ProxyListModel::ColumnLatency);
    filterControl<QComboBox>("statusFilterBox")->setCurrentIndex(1); // working: 100, 10, 1
    waitForOrder();

    // Gives "<missing>" for a file that cannot be opened, so a failed export shows up as such in
    // the comparison and not as an empty text.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
    };
    // Through Alt+F, E and the dialog, as a user would.
    const QString jsonl = m_folder.filePath(QStringLiteral("shown.jsonl"));
    // Set before the keys are sent, because the dialog opens as a result of them. The handler
    // refers to jsonl, which lives until the end of the test.
    m_driver.fileDialogHandler = [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(jsonl);
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    };
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::AltModifier);
    auto* fileMenu = namedChild<QWidget>(m_window.get(), "fileMenu");
    // The menu has to be open before E is pressed, since the letter picks an entry just in an open
    // menu.
    ASSERT_TRUE(waitFor([&] { return fileMenu->isVisible(); }, 5000));
    QTest::keyClick(fileMenu, Qt::Key_E);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(jsonl); }, 5000));
    std::vector<nlohmann::json> objects;
    // One JSON object to a line. A line that does not parse throws, which fails the test.
    std::istringstream lines(read(jsonl));
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    // Stops the test if the count is wrong, since the checks below index the first three objects.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["entry"], "http://192.0.2.100:8080");
    EXPECT_EQ(objects[0]["exit_address"], "198.51.100.8");
    EXPECT_EQ(objects[0]["anonymity"], "transparent");
    EXPECT_EQ(objects[1]["entry"], "http://192.0.2.10:8080");
    EXPECT_EQ(objects[1]["anonymity"], "elite");
    EXPECT_EQ(objects[2]["entry"], "http://192.0.2.1:8080");
    EXPECT_EQ(objects[2]["country"], nullptr);

    const QString csv = m_folder.filePath(QStringLiteral("shown.csv"));
    // Called directly this time, without the dialog: the extension of the path alone picks the
    // format.
    m_window->exportListFile(csv);
    const std::string table = read(csv);
    EXPECT_EQ(table.substr(0, table.find("\r\n")),
              "entry,protocol,host,port,status,error,latency_ms,connect_ms,tunnel_ms,"
              "first_byte_ms,total_ms,exit_address,anonymity,anonymity_headers,country,"
              "country_source");
    // One line of titles and three rows, each ended by a line break, the last one too.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
    // The line break in front ties the match to the start of a row, so the entry has to be the
    // first field, followed by its parts in the order of the titles.
    EXPECT_NE(table.find("\r\nhttp://192.0.2.100:8080,http,192.0.2.100,8080,Success,"),
              std::string::npos);

    // Not the working ones alone: every row as shown, then only the working
    // ones as addresses.
    filterControl<QComboBox>("statusFilterBox")->setCurrentIndex(0);
    waitForOrder();
    const QString txt = m_folder.filePath(QStringLiteral("shown.txt"));
    m_window->exportListFile(txt);
    // Six rows are shown now, but the text file holds the three working ones, still fastest first
    // as sorted above.
    EXPECT_EQ(read(txt),
              "http://192.0.2.100:8080\nhttp://192.0.2.10:8080\nhttp://192.0.2.1:8080\n");
}

} // namespace sievegate
