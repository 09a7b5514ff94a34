#pragma once

#include <string>
#include <system_error>

namespace sievegate {

// An operating-system error raised as the message box shows it: the system's
// number and text, "System Error. Code: 61. No data available".
class OSError : public std::system_error {
public:
    explicit OSError(int code);
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace sievegate
