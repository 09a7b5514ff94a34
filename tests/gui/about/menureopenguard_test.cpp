// The click that closes the "Info" menu does not open it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/about/menureopenguard.h"

namespace sievegate {

TEST(MenuReopenGuardTest, ClickSoonAfterTheSameMenuClosedOpensNothingOnce) {
    // The guard is given addresses, not values, so the variables being equal does not matter.
    const int button = 0, otherButton = 0, menu = 0, otherMenu = 0;
    struct Click {
        const void* button;
        const void* menu;
        std::uint32_t at;
        bool opens;
    };
    struct Case {
        const char* name;
        // Times are unsigned 32-bit milliseconds, and their difference stays right across the
        // wrap: 0x20 - 0xFFFFFFF0 is 0x30, or 48 ms, so the click is refused, while 0x100 -
        // 0xFFFFFF00 is 0x200, or 512 ms, and opens.
        std::uint32_t closedAt; // the menu of button and menu closed then
        std::vector<Click> clicks;
    } cases[] = {
        {"the closing click, then the next one",
         1000,
         {{&button, &menu, 1000, false}, {&button, &menu, 1001, true}}},
        {"99 ms later", 1000, {{&button, &menu, 1099, false}}},
        {"100 ms later", 1000, {{&button, &menu, 1100, true}}},
        {"across the wrap of the tick count", 0xFFFFFFF0u, {{&button, &menu, 0x20, false}}},
        {"long after, across the wrap", 0xFFFFFF00u, {{&button, &menu, 0x100, true}}},
        {"another button", 1000, {{&otherButton, &menu, 1010, true}}},
        {"another menu", 1000, {{&button, &otherMenu, 1010, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuReopenGuard guard;
        guard.menuClosed(&button, &menu, c.closedAt);
        // The clicks of a case share one guard, so their order counts: the refusal at 1000 uses up
        // the block, and the click at 1001 opens.
        for (const Click& click : c.clicks)
            EXPECT_EQ(guard.mayOpen(click.button, click.menu, click.at), click.opens);
    }
}

TEST(MenuReopenGuardTest, FirstClickOpens) {
    MenuReopenGuard guard;
    int button = 0, menu = 0;
    // Time 0 must not look like a click just after a close when no menu has closed yet.
    EXPECT_TRUE(guard.mayOpen(&button, &menu, 0));
    EXPECT_TRUE(guard.mayOpen(&button, &menu, 0));
}

} // namespace sievegate
