#include "engine/list/proxylist.h"

#include "engine/list/listfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sievegate {
namespace {

std::vector<std::string> captions(const ProxyList& list) {
    std::vector<std::string> out;
    for (const ProxyRow& row : list.rows())
        out.push_back(row.entry.caption());
    return out;
}

TEST(ProxyListTest, IdentitiesSurviveDeletionsOfOtherRows) {
    ProxyList list;
    std::vector<RowId> ids;
    for (const char* caption : {"a", "b", "c", "d", "e", "f"})
        ids.push_back(list.appendEntry(ProxyEntry::fromCaption(caption)));
    EXPECT_EQ(list.allIds(), ids);

    // Unsorted, with a duplicate and a position past the end.
    const std::size_t doomed[] = {4, 1, 4, 99};
    list.removeRows(doomed);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"a", "c", "d", "f"}));
    EXPECT_EQ(list.positionOf(ids[0]), 0u);
    EXPECT_EQ(list.positionOf(ids[1]), std::nullopt);
    EXPECT_EQ(list.positionOf(ids[2]), 1u);
    EXPECT_EQ(list.positionOf(ids[4]), std::nullopt);
    EXPECT_EQ(list.positionOf(ids[5]), 3u);

    // New rows after a deletion or a clear never take an old identity.
    RowId later = list.appendEntry(ProxyEntry::fromCaption("g"));
    EXPECT_GT(later, ids.back());
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.positionOf(later), std::nullopt);
    std::vector<ProxyEntry> more = {ProxyEntry::fromCaption("h"), ProxyEntry::fromCaption("i")};
    list.appendEntries(std::move(more));
    EXPECT_EQ(captions(list), (std::vector<std::string>{"h", "i"}));
    EXPECT_GT(list.at(0).id, later);
    EXPECT_LT(list.at(0).id, list.at(1).id);
}

TEST(ProxyListTest, RowsMadeElsewhereGetIdentitiesInListOrder) {
    // Into an empty list (moved whole) and after rows (appended), each time
    // numbered after every row the list ever had.
    ProxyList list;
    const RowId gone = list.appendEntry(ProxyEntry::fromCaption("a"));
    list.clear();
    list.appendRows(listTextRows("http://b:1\nhttp://c:1\n"));
    list.appendRows(listTextRows("http://d:1"));
    list.appendRows({});
    EXPECT_EQ(captions(list), (std::vector<std::string>{"http://b:1", "http://c:1", "http://d:1"}));
    EXPECT_GT(list.at(0).id, gone);
    EXPECT_LT(list.at(0).id, list.at(1).id);
    EXPECT_LT(list.at(1).id, list.at(2).id);
    EXPECT_EQ(list.positionOf(list.at(2).id), 2u);
    EXPECT_EQ(list.at(2).status, RowStatus::NotChecked);
}

TEST(ProxyListTest, ResultsAndEntriesChangeInPlace) {
    ProxyList list;
    list.appendEntry(ProxyEntry::fromCaption("socks5://192.0.2.7:1080"));
    list.setResult(0, RowStatus::Failed, "Read timed out.");
    EXPECT_EQ(list.at(0).status, RowStatus::Failed);
    EXPECT_EQ(list.errorAt(0), "Read timed out.");
    list.setEntry(0, ProxyEntry::fromCaption("socks4://192.0.2.7:1080"));
    EXPECT_EQ(list.at(0).entry.caption(), "socks4://192.0.2.7:1080");
    EXPECT_THROW(list.setResult(1, RowStatus::Success, ""), std::out_of_range);
}

TEST(ProxyListTest, ErrorTextsStayWithTheirRows) {
    // Two rows share a text; rows checked again get their new one; a list of
    // rows whose errors are all different keeps only what its rows still have,
    // and a copy of the list reads its texts after the original is gone.
    auto list = std::make_unique<ProxyList>();
    for (int i = 0; i < 3; ++i)
        list->appendEntry(ProxyEntry::fromCaption("h" + std::to_string(i)));
    list->setResult(0, RowStatus::Failed, "Read timed out.");
    list->setResult(1, RowStatus::Failed, "Read timed out.");
    EXPECT_EQ(list->at(0).error, list->at(1).error);
    for (int round = 0; round < 10'000; ++round)
        list->setResult(static_cast<std::size_t>(round % 2) + 1, RowStatus::Failed,
                        "HTTP/1.1 502 peer text " + std::to_string(round));
    list->setResult(2, RowStatus::Success, "");

    const ProxyList copy = *list;
    list.reset();
    EXPECT_EQ(copy.errorAt(0), "Read timed out.");
    EXPECT_EQ(copy.errorAt(1), "HTTP/1.1 502 peer text 9998");
    EXPECT_EQ(copy.errorAt(2), "");
    EXPECT_EQ(copy.at(2).error, ErrorTexts::none);
}

} // namespace
} // namespace sievegate
