// The list model's batch of results, as parallel runs hand it over.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <utility>
#include <vector>

#include "gui/main/proxylistmodel.h"

namespace sievegate {

namespace {

using Notice = std::pair<int, int>; // first and last row of one dataChanged

// Turns the recorded dataChanged signals into pairs of rows, in the order they were sent. On the
// way it checks that each signal spans the result columns from first to last, so a notice for too
// few columns fails here.
std::vector<Notice> notices(const QSignalSpy& spy) {
    std::vector<Notice> result;
    for (const QList<QVariant>& each : spy) {
        const auto topLeft = each.at(0).value<QModelIndex>();
        const auto bottomRight = each.at(1).value<QModelIndex>();
        EXPECT_EQ(topLeft.column(), ProxyListModel::FirstResultColumn);
        EXPECT_EQ(bottomRight.column(), ProxyListModel::LastResultColumn);
        result.emplace_back(topLeft.row(), bottomRight.row());
    }
    return result;
}

} // namespace

TEST(ProxyListModelTest, ABatchOfResultsIsOneNoticePerContiguousRun) {
    // In "scattered" the list has ten rows, so 12 is dropped. The others, sorted and without the
    // second 3, are 2, 3, 5, 7, 8, 9, which makes the runs 2 to 3, 5 alone and 7 to 9. An empty
    // batch sends no notice.
    const struct {
        const char* name;
        std::vector<std::size_t> positions;
        std::vector<Notice> expected;
    } cases[] = {
        {"empty batch", {}, {}},
        {"one row", {4}, {{4, 4}}},
        // Out of order, a row twice and one past the end of the list.
        {"scattered", {5, 2, 3, 7, 3, 9, 8, 12}, {{2, 3}, {5, 5}, {7, 9}}},
        {"the whole list", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{0, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyListModel model;
        for (int i = 0; i < 10; ++i)
            model.appendEntry(
                ProxyEntry::fromCaption("socks5://192.0.2." + std::to_string(i) + ":1080"));
        // Set up after the rows are added, so it records what setResults sends and nothing from
        // the filling.
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

        std::vector<ProxyListModel::PositionedResult> batch;
        // Each position gets an error text with its own number, so a result that lands on the
        // wrong row shows. The front position then gets a second, successful result at the end of
        // the batch.
        for (std::size_t position : c.positions)
            batch.push_back({position, RowStatus::Failed, "refused " + std::to_string(position)});
        // The last result for a row wins.
        if (!c.positions.empty())
            batch.push_back({c.positions.front(), RowStatus::Success, {}});
        model.setResults(std::move(batch));

        EXPECT_EQ(notices(spy), c.expected);
        for (std::size_t position : c.positions) {
            // Position 12 has no row to look up. That it did no harm shows in the notices above.
            if (position >= model.list().size())
                continue;
            const ProxyRow& row = model.list().at(position);
            // In "scattered" this is row 5: it was "refused 5" first and a success last, so the
            // error text of the earlier result has to be gone as well.
            if (position == c.positions.front()) {
                EXPECT_EQ(row.status, RowStatus::Success);
                EXPECT_EQ(model.list().errorText(row), "");
            } else {
                EXPECT_EQ(row.status, RowStatus::Failed);
                EXPECT_EQ(model.list().errorText(row), "refused " + std::to_string(position));
            }
        }
    }
}

} // namespace sievegate
