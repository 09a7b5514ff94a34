// The run summary: the counts of the last run, gathered as its rows finished,
// in the summary window's charts, on the clipboard and in a PNG.
#include "tests/gui/run/runwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "gui/main/proxylistmodel.h"
#include "gui/run/runsummarywindow.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

QString writeList(const QTemporaryDir& folder, const char* name,
                  const std::vector<std::string>& entries) {
    QFile file(folder.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const std::string& entry : entries)
        file.write((entry + "\n").c_str());
    return file.fileName();
}

} // namespace

class RunSummaryTest : public RunWindowTest {
protected:
    RunSummaryWindow* openSummary() {
        action("runSummaryAction")->trigger();
        settle();
        return namedChild<RunSummaryWindow>(m_window.get(), "runSummaryWindow");
    }
};

TEST_F(RunSummaryTest, TellsTheLastRunByOutcomeLatencyAndSource) {
    // Before any run the window says so and copies nothing.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    RunSummaryWindow* summary = openSummary();
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(namedChild<QLabel>(summary, "runSummaryHeading")->text(),
              QStringLiteral("No run has ended yet."));
    namedChild<QPushButton>(summary, "copyButton")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    summary->close();

    // Two list files: the first with two working rows and a dead one, the
    // second with one dead row.
    QTemporaryDir folder;
    m_window->loadFiles({writeList(folder, "first.txt", {liveEntry(), deadEntry(), liveEntry()}),
                         writeList(folder, "second.txt", {deadEntry()})});
    ASSERT_TRUE(waitFor([&] { return m_window->model()->rowCount() == 4; }, 30000));
    startButton()->click();
    waitForIdle();
    ASSERT_EQ(statuses(), (std::vector<std::string>{"Success", "Failed", "Success", "Failed"}));
    const std::string refused(error(1));

    summary = openSummary();
    EXPECT_EQ(namedChild<QLabel>(summary, "runSummaryHeading")->text(),
              QStringLiteral("4 rows checked, 2 (50.0%) working, 2 failed"));
    for (const char* chart :
         {"outcomeChart", "latencyChart", "countryChart", "anonymityChart", "sourceChart"})
        EXPECT_TRUE(namedChild<QChartView>(summary, chart)->isVisible()) << chart;
    // The latency chart names the median and the 90th percentile.
    QStringList lines;
    for (QAbstractSeries* series :
         namedChild<QChartView>(summary, "latencyChart")->chart()->series())
        lines << series->name();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("median "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("90th percentile "))) << lines[2].toStdString();

    // "Copy": the tables as text, largest outcome first.
    namedChild<QPushButton>(summary, "copyButton")->click();
    const QString tables = QApplication::clipboard()->text();
    EXPECT_TRUE(tables.startsWith(QStringLiteral("Outcome\tRows\tShare\n") +
                                  QString::fromStdString(refused) +
                                  QStringLiteral("\t2\t50.0%\nSuccess\t2\t50.0%\n")))
        << tables.toStdString();
    EXPECT_TRUE(tables.contains(QStringLiteral("Source\tRows\tWorking\tWorking share\n"
                                               "first.txt\t3\t2\t66.7%\n"
                                               "second.txt\t1\t0\t0.0%\n")))
        << tables.toStdString();

    // "Save Image...": a PNG of the charts.
    const QString image = folder.filePath(QStringLiteral("summary.png"));
    ASSERT_TRUE(summary->saveImage(image));
    QImage saved;
    ASSERT_TRUE(saved.load(image, "PNG"));
    EXPECT_GT(saved.width(), 400);
    EXPECT_GT(saved.height(), 300);

    // The filter bar's run summary links to the same window.
    summary->close();
    auto* link = namedChild<QLabel>(m_window.get(), "runSummary");
    EXPECT_TRUE(link->text().contains(QStringLiteral("Last run: 4 done")));
    emit link->linkActivated(QStringLiteral("summary"));
    settle();
    EXPECT_TRUE(summary->isVisible());
}

} // namespace sievegate
