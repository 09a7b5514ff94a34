#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace sievegate {

// Sets LC_ALL for one test, so that the user's language and ANSI code page are
// known, and puts back what was there before.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale() {
        if (m_old)
            ::setenv("LC_ALL", m_old->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace sievegate
