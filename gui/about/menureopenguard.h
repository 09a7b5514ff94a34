#pragma once

#include <cstdint>

namespace sievegate {

// Keeps a click that closes a popup menu from opening it again. A click on the
// button outside an open menu first closes the menu and then reaches the
// button; a click on the same button for the same menu less than 100 ms after
// that menu closed is that closing click and opens nothing.
//
//   if (guard.mayOpen(button, menu, tickCount())) {
//       menu->exec(...);                                // waits until it closes
//       guard.menuClosed(button, menu, tickCount());
//   }
//
// Times are millisecond tick counts that wrap around at 2^32.
class MenuReopenGuard {
public:
    static constexpr std::uint32_t closingClickMilliseconds = 100;

    // False for the closing click (and the record of the last menu is then
    // forgotten, so that the next click opens it); true otherwise.
    bool mayOpen(const void* button, const void* menu, std::uint32_t now);
    void menuClosed(const void* button, const void* menu, std::uint32_t now);

private:
    const void* m_button = nullptr;
    const void* m_menu = nullptr;
    std::uint32_t m_closedAt = 0;
};

} // namespace sievegate
