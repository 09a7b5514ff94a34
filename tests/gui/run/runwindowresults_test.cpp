// Runs and the list as shown: re-checking what failed, sorted and filtered
// lists, and the summary a run leaves behind.
#include "tests/gui/run/runwindowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

class RunWindowResultsTest : public RunWindowTest {
protected:
    ShownRowsModel* shown() const { return m_window->shownRows(); }
    void waitForOrder() const {
        ASSERT_TRUE(waitFor([this] { return !shown()->orderPending(); }, 10000));
    }
    void sortBy(int column) const {
        QHeaderView* header =
            namedChild<QTableView>(m_window.get(), "proxyTable")->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
        waitForOrder();
    }
    // The summary in the filter bar, which may be closed; the label links it
    // to the summary window.
    QString summary() const {
        auto* label = namedChild<QLabel>(m_window.get(), "runSummary");
        EXPECT_EQ(label->isHidden(), m_window->runSummaryText().isEmpty());
        return m_window->runSummaryText();
    }
};

TEST_F(RunWindowResultsTest, CheckFailedChecksOnlyRowsThatDidNotWork) {
    addRows({liveEntry(), deadEntry(), liveEntry(), deadEntry()});
    ProxyListModel* model = m_window->model();
    model->setResult(0, RowStatus::Success, "");
    model->setResult(1, RowStatus::Failed, "earlier error");
    // Row 2 is not checked yet; row 3 failed before.
    model->setResult(3, RowStatus::Failed, "earlier error");

    action("checkFailedAction")->trigger();
    // A run of its own, with "STOP" on the button.
    EXPECT_EQ(startButton()->text(), QStringLiteral("STOP"));
    waitForIdle();

    EXPECT_EQ(m_server->requests(), 1u); // row 2 alone went through the live proxy
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Success", "Failed", "Success", "Failed"}));
    for (std::size_t failed : {1u, 3u})
        EXPECT_NE(error(failed), "earlier error") << failed;
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start"));

    // The run's counts stay beside the cleared panel until the list changes.
    EXPECT_TRUE(m_window->statusText().isEmpty());
    EXPECT_TRUE(summary().startsWith(
        QStringLiteral("Last run: 3 done \u00b7 1 working \u00b7 2 failed \u00b7 ")))
        << summary().toStdString();
    addRows({liveEntry()});
    EXPECT_TRUE(summary().isEmpty());
}

TEST_F(RunWindowResultsTest, ARunUnderASortAndAFilterWritesEachResultToItsOwnRow) {
    // Live and dead rows alternate in the list; shown newest first and only
    // those not checked yet.
    std::vector<std::string> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back(i % 2 == 0 ? liveEntry() + ":user" + std::to_string(i) + ":pw"
                                     : deadEntry() + ":user" + std::to_string(i) + ":pw");
    addRows(entries);
    sortBy(ProxyListModel::ColumnProxyServer);
    sortBy(ProxyListModel::ColumnProxyServer);                                    // descending
    namedChild<QComboBox>(m_window.get(), "statusFilterBox")->setCurrentIndex(3); // not checked
    waitForOrder();
    ASSERT_EQ(shown()->rowCount(), 20);

    // "Check" on the first shown row checks that row of the list.
    const std::size_t firstShown = shown()->positionOf(0);
    select({0});
    action("checkSelectedAction")->trigger();
    waitForIdle();
    waitForOrder();
    EXPECT_NE(row(firstShown).status, RowStatus::NotChecked);
    EXPECT_EQ(shown()->rowCount(), 19); // it is no longer "not checked"

    startButton()->click();
    waitForIdle();
    waitForOrder();
    for (std::size_t position = 0; position < entries.size(); ++position)
        EXPECT_EQ(row(position).status, position % 2 == 0 ? RowStatus::Success : RowStatus::Failed)
            << position;
    // Every row is checked now: the filter shows none.
    EXPECT_EQ(shown()->rowCount(), 0);
}

} // namespace
} // namespace sievegate
