#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sievegate {

// The error texts of a list's rows, each different text kept once. A checked
// list of a million mostly dead rows holds a few dozen different errors, so a
// row carries a four-byte number instead of a string of its own.
class ErrorTexts {
public:
    using Id = std::uint32_t;
    // The id of the empty text, which every list has.
    static constexpr Id none = 0;

    ErrorTexts() = default;
    // A copy keeps texts of its own (the index points into them) under the
    // same ids.
    ErrorTexts(const ErrorTexts& other);
    ErrorTexts& operator=(const ErrorTexts& other);
    // A deque keeps its strings in place when it moves, so the index goes along.
    ErrorTexts(ErrorTexts&&) noexcept = default;
    ErrorTexts& operator=(ErrorTexts&&) noexcept = default;

    // The id of text, kept from now on if it is new.
    Id idOf(std::string_view text);
    std::string_view text(Id id) const { return m_texts[id]; }
    // How many different texts are kept, the empty one included.
    std::size_t size() const { return m_texts.size(); }
    void clear();

private:
    // A deque keeps its strings where they are as it grows: the index's views
    // point into them.
    std::deque<std::string> m_texts{std::string()};
    std::unordered_map<std::string_view, Id> m_ids{{std::string_view(), none}};
};

} // namespace sievegate
