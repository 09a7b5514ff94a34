#include "engine/list/duplicaterows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievegate {
namespace {

TEST(DuplicateRowsTest, TheFirstOfEachProxyStays) {
    const struct {
        const char* caption;
        bool duplicate;
    } rows[] = {
        {"http://192.0.2.1:8080", false},
        {"socks5://192.0.2.1:8080", false}, // another protocol
        {"http://192.0.2.1:8080", true},
        {"HTTPS://192.0.2.1:08080", true}, // http by another name, port with a zero
        {"http://Proxy.Example:3128", false},
        {"http://proxy.example:3128", true},          // host names in any case
        {"http://192.0.2.1:8080:user:secret", false}, // credentials make another proxy
        {"http://192.0.2.1:8080:user:Secret", false}, // passwords are exact
        {"http://192.0.2.1:8080:user:secret", true},
        {"192.0.2.1:8080", false}, // names no protocol
        {"192.0.2.1:8080", true},
        {"http://192.0.2.1:0", false},
        {"http://192.0.2.1", true}, // no port is port 0
    };
    ProxyList list;
    std::vector<std::size_t> expected;
    for (const auto& row : rows) {
        if (row.duplicate)
            expected.push_back(list.size());
        list.appendEntry(ProxyEntry::fromCaption(row.caption));
    }
    EXPECT_EQ(duplicateRowPositions(list), expected);
    EXPECT_TRUE(duplicateRowPositions(ProxyList{}).empty());
}

} // namespace
} // namespace sievegate
