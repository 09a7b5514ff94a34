#pragma once

#include <string>
#include <string_view>

namespace sievegate {

// What went wrong during one update check. The check decides by hasErrors()
// alone; the text is kept for a reader with a debugger and never shown.
class ErrorLog {
public:
    // Records message (untrimmed) unless it is blank; messages are joined by
    // two CR characters.
    void addError(std::string_view message);
    void clearErrors();

    bool hasErrors() const { return m_hasErrors; }
    const std::string& text() const { return m_text; }

private:
    bool m_hasErrors = false;
    std::string m_text;
};

} // namespace sievegate
