#include "gui/about/menureopenguard.h"

namespace sievegate {

bool MenuReopenGuard::mayOpen(const void* button, const void* menu, std::uint32_t now) {
    // Unsigned difference: right across the wrap of the tick count too.
    const bool closingClick = m_button && button == m_button && menu == m_menu &&
                              std::uint32_t(now - m_closedAt) < closingClickMilliseconds;
    if (!closingClick)
        return true;
    m_button = nullptr;
    m_menu = nullptr;
    return false;
}

void MenuReopenGuard::menuClosed(const void* button, const void* menu, std::uint32_t now) {
    m_button = button;
    m_menu = menu;
    m_closedAt = now;
}

} // namespace sievegate
