// Parallel runs of thousands of rows from the main window: results reach the
// list in batches, and the counts and the progress bar keep up.
#include "tests/gui/run/runwindowfixture.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

#include <map>
#include <string>

#include "engine/settings/settingsvalues.h"
#include "gui/main/proxylistmodel.h"
#include "gui/run/runcontrol.h"
#include "tests/gui/support/waitfor.h"

namespace sievegate {

using testsupport::waitFor;

namespace {

constexpr std::size_t manyRows = 3000;

} // namespace

class RunWindowBatchTest : public RunWindowTest {
protected:
    void SetUp() override {
        RunWindowTest::SetUp();
        SettingsValues settings = *currentSettings();
        settings.parallelChecks = 500;
        replaceSettings(settings);
    }

    QProgressBar* progressBar() const {
        return m_window->statusBar()->findChild<QProgressBar*>(QStringLiteral("runProgress"));
    }
    QString counts() const {
        auto* label = m_window->statusBar()->findChild<QLabel*>(QStringLiteral("runCounts"));
        return label ? label->text() : QString();
    }
    static QString number(std::size_t n) { return QLocale().toString(static_cast<qulonglong>(n)); }
    // "done · success · failed" of the counts, without the rate.
    static QString countsPrefix(std::size_t done, std::size_t queued, std::size_t successes,
                                std::size_t failures) {
        const QString dot(QChar(0x00b7));
        return QStringLiteral("%1 of %2 done %5 %3 success %5 %4 failed %5 ")
            .arg(number(done), number(queued), number(successes), number(failures), dot);
    }
};

TEST_F(RunWindowBatchTest, ThousandsOfRowsEndWithTheirResultsAndAFullProgressBar) {
    // Every third row refuses; the others go through the page peer.
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < manyRows; ++i)
        entries.push_back(i % 3 == 2 ? deadEntry() : liveEntry());
    m_window->model()->appendBy([&](ProxyList& list) {
        std::vector<ProxyEntry> copy;
        copy.reserve(entries.size());
        for (const std::string& entry : entries)
            copy.push_back(ProxyEntry::fromCaption(entry));
        list.appendEntries(std::move(copy));
    });
    QSignalSpy notices(m_window->model(), &QAbstractItemModel::dataChanged);

    startButton()->click();
    waitForIdle();

    std::size_t successes = 0;
    for (std::size_t i = 0; i < manyRows; ++i) {
        SCOPED_TRACE(i);
        if (i % 3 == 2) {
            ASSERT_EQ(row(i).status, RowStatus::Failed);
            ASSERT_FALSE(error(i).empty());
        } else {
            ASSERT_EQ(row(i).status, RowStatus::Success);
            ASSERT_TRUE(error(i).empty());
            ++successes;
        }
    }
    EXPECT_EQ(m_server->requests(), successes);

    // Each notice of a batch covers the result columns of a run of rows;
    // together they cover every row.
    std::vector<bool> told(manyRows, false);
    for (const QList<QVariant>& each : notices) {
        const auto topLeft = each.at(0).value<QModelIndex>();
        const auto bottomRight = each.at(1).value<QModelIndex>();
        ASSERT_EQ(topLeft.column(), ProxyListModel::FirstResultColumn);
        ASSERT_EQ(bottomRight.column(), ProxyListModel::LastResultColumn);
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            told[static_cast<std::size_t>(r)] = true;
    }
    EXPECT_EQ(std::count(told.begin(), told.end(), false), 0);

    // The bar and the counts as the run left them, behind the idle window.
    ASSERT_NE(progressBar(), nullptr);
    EXPECT_EQ(progressBar()->maximum(), static_cast<int>(manyRows));
    EXPECT_EQ(progressBar()->value(), progressBar()->maximum());
    EXPECT_FALSE(progressVisible());
    EXPECT_TRUE(
        counts().startsWith(countsPrefix(manyRows, manyRows, successes, manyRows - successes)))
        << counts().toStdString();
    EXPECT_TRUE(counts().endsWith(QStringLiteral(" rows/s"))) << counts().toStdString();
    EXPECT_EQ(startButton()->text(), "Start");
}

TEST_F(RunWindowBatchTest, StopInTheMiddleLeavesTheRowsNotBegun) {
    addRows(std::vector<std::string>(manyRows, liveEntry()));
    for (std::size_t i = 0; i < manyRows; ++i)
        m_window->model()->setResult(i, RowStatus::Failed, "earlier");
    m_server->hold();

    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));
    // Rows under way show "Not Checked" without error (a batch has come).
    ASSERT_TRUE(waitFor([&] { return row(0).status == RowStatus::NotChecked; }, 60000));
    EXPECT_TRUE(error(0).empty());
    ASSERT_TRUE(waitFor([&] { return progressVisible(); }, 60000));
    EXPECT_TRUE(counts().startsWith(countsPrefix(0, manyRows, 0, 0))) << counts().toStdString();

    startButton()->click();
    EXPECT_EQ(startButton()->text(), "STOPPING");
    m_server->release();
    waitForIdle();

    // Rows start in queue order: the probes under way at the stop are the
    // first k rows, and they finished; the rest kept what they showed.
    const std::size_t begun = m_server->requests();
    ASSERT_GE(begun, 1u);
    ASSERT_LT(begun, manyRows);
    for (std::size_t i = 0; i < manyRows; ++i) {
        SCOPED_TRACE(i);
        if (i < begun) {
            ASSERT_EQ(row(i).status, RowStatus::Success);
        } else {
            ASSERT_EQ(row(i).status, RowStatus::Failed);
            ASSERT_EQ(error(i), "earlier");
        }
    }
    EXPECT_EQ(progressBar()->value(), progressBar()->maximum());
    EXPECT_TRUE(counts().startsWith(countsPrefix(manyRows, manyRows, begun, 0)))
        << counts().toStdString();
    EXPECT_EQ(startButton()->text(), "Start");
    EXPECT_TRUE(startButton()->isEnabled());
}

TEST_F(RunWindowBatchTest, RowsDeletedOrEditedBeforeTheirTurnFollowTheList) {
    addRows(std::vector<std::string>(manyRows, liveEntry()));
    m_server->hold();
    startButton()->click();
    ASSERT_TRUE(waitFor([&] { return m_server->requests() >= 1; }, 60000));

    // Far beyond the probes under way: a block of rows goes (one notice), then
    // every other row of another stretch (so many that the list is reset).
    ProxyListModel* model = m_window->model();
    std::vector<std::size_t> block, scattered;
    for (std::size_t p = 2600; p < 2700; ++p)
        block.push_back(p);
    for (std::size_t p = 1000; p < 2000; p += 2)
        scattered.push_back(p);
    model->removePositions(block);
    model->removePositions(scattered);
    ASSERT_EQ(model->list().size(), manyRows - 600);
    // A row further on now names a proxy that refuses; its probe takes the new
    // entry.
    const std::size_t edited = 2000;
    const RowId editedId = row(edited).id;
    ASSERT_TRUE(model->setData(model->index(static_cast<int>(edited), 0),
                               QString::fromStdString(deadEntry()), Qt::EditRole));
    m_server->release();
    waitForIdle();

    EXPECT_EQ(m_server->requests(), manyRows - 600 - 1);
    for (std::size_t i = 0; i < model->list().size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(row(i).status, row(i).id == editedId ? RowStatus::Failed : RowStatus::Success);
    }
    EXPECT_FALSE(error(edited).empty());
}

TEST_F(RunWindowBatchTest, ARunOfManyRowsStartsWithTheListAsItStandsWhenItsQueueIsReady) {
    // Enough rows for the queue to be made ready away from the window: the
    // run takes the rows as they are when it is, and a "STOP" before then
    // means the run never starts. The rows name a host too long to be a name,
    // which fails at once without a connection: tens of thousands of them
    // can't meet a port that another program happens to take meanwhile.
    const std::size_t rows = RunControl::preparedRunRows + 10;
    m_window->model()->appendBy([&](ProxyList& list) {
        std::vector<ProxyEntry> entries(
            rows, ProxyEntry(Protocol::Http, std::string(300, 'h') + ":8080"));
        list.appendEntries(std::move(entries));
    });

    startButton()->click(); // the queue is not ready before events run
    startButton()->click();
    waitForIdle();
    const std::vector<std::string> stopped = statuses();
    EXPECT_EQ(std::count(stopped.begin(), stopped.end(), "Not Checked"),
              static_cast<std::ptrdiff_t>(rows));
    EXPECT_EQ(startButton()->text(), "Start");

    startButton()->click();
    ProxyListModel* model = m_window->model();
    model->removePositions({0, 1, 2});
    ASSERT_TRUE(
        model->setData(model->index(0, 0), QString::fromStdString(liveEntry()), Qt::EditRole));
    waitForIdle();
    const std::vector<std::string> after = statuses();
    ASSERT_EQ(after.size(), rows - 3);
    EXPECT_EQ(after.front(), "Success");
    std::map<std::string, std::size_t> endings;
    for (std::size_t i = 1; i < after.size(); ++i)
        ++endings[after[i] + ": " + std::string(error(i))];
    EXPECT_EQ(endings, (std::map<std::string, std::size_t>{
                           {"Failed: Socket Error # 11001 Host not found.", rows - 4}}));
    EXPECT_EQ(m_server->requests(), 1u);
}

} // namespace sievegate
