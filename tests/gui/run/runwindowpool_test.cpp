// The window's pool: every run recorded, the rows' "Uptime" and "Last working"
// from the pool, "Load from Pool...", and a pool that can't be used as a note.
#include "tests/gui/run/runwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/pool/poolstore.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/proxylistmodel.h"
#include "gui/pool/loadfrompooldialog.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

using testsupport::namedChild;
using testsupport::waitFor;

namespace {

void usePool(const std::string& file) {
    SettingsValues settings = *currentSettings();
    settings.poolDatabase = file;
    replaceSettings(settings);
}

} // namespace

TEST_F(RunWindowTest, RunsAreRecordedInThePoolAndItsRowsShowWhatItKnows) {
    QTemporaryDir folder;
    const std::string pool = folder.filePath(QStringLiteral("pool.db")).toStdString();
    usePool(pool);
    addRows({liveEntry(), deadEntry()});
    ProxyListModel* model = m_window->model();
    const auto cell = [model](int row, int column) {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    };
    auto* header = namedChild<QTableView>(m_window.get(), "proxyTable")->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(ProxyListModel::ColumnUptime)) << "nothing known yet";
    for (int run = 0; run < 2; ++run) {
        startButton()->click();
        waitForIdle();
    }
    ASSERT_TRUE(waitFor(
        [&] {
            return cell(0, ProxyListModel::ColumnUptime) == QStringLiteral("2/2") &&
                   cell(1, ProxyListModel::ColumnUptime) == QStringLiteral("0/2");
        },
        10000))
        << cell(0, ProxyListModel::ColumnUptime).toStdString();
    EXPECT_FALSE(cell(0, ProxyListModel::ColumnLastWorking).isEmpty());
    EXPECT_TRUE(cell(1, ProxyListModel::ColumnLastWorking).isEmpty());
    EXPECT_FALSE(header->isSectionHidden(ProxyListModel::ColumnUptime));
    EXPECT_FALSE(header->isSectionHidden(ProxyListModel::ColumnLastWorking));
    {
        PoolStore store(pool, false);
        EXPECT_EQ(store.size(), 2);
    }

    // "Load from Pool...": the working proxies (the dialog's first choice),
    // with what the pool knows of them.
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<LoadFromPoolDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    accept.start(10);
    action("loadFromPoolAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == 3; }, 10000));
    EXPECT_EQ(cell(2, ProxyListModel::ColumnProxyServer),
              cell(0, ProxyListModel::ColumnProxyServer));
    ASSERT_TRUE(waitFor(
        [&] { return cell(2, ProxyListModel::ColumnUptime) == QStringLiteral("2/2"); }, 10000));

    // A pool that can't be opened is a note; the run and the list go on.
    usePool(folder.path().toStdString());
    startButton()->click();
    waitForIdle();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Success", "Failed", "Success"}));
    EXPECT_TRUE(m_window->statusBar()->currentMessage().startsWith(
        QStringLiteral("Pool: Cannot open the pool")))
        << m_window->statusBar()->currentMessage().toStdString();
    usePool({});
}

} // namespace sievegate
