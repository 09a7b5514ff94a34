#include "engine/export/exportformat.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 4> formatNames = {"csv", "full", "jsonl", "list"};

bool equalIgnoringCase(std::string_view text, std::string_view lowerName) {
    return std::equal(text.begin(), text.end(), lowerName.begin(), lowerName.end(),
                      [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                      });
}

} // namespace

std::string_view exportFormatName(ExportFormat format) {
    return formatNames[static_cast<std::size_t>(format)];
}

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
    for (std::size_t i = 0; i < formatNames.size(); ++i)
        if (equalIgnoringCase(name, formatNames[i]))
            return static_cast<ExportFormat>(i);
    return std::nullopt;
}

} // namespace sievegate
