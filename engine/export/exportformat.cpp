/*
 * Maps export formats to names and back through one table. The enum value is the index, so the
 * table must keep the order of the enumerators.
 */
#include "engine/export/exportformat.h"

#include "engine/platform/asciicase.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sievegate {

namespace {

constexpr std::array<std::string_view, 4> formatNames = {"csv", "full", "jsonl", "list"};

} // namespace

std::string_view exportFormatName(ExportFormat format) {
    return formatNames[static_cast<std::size_t>(format)];
}

std::optional<ExportFormat> exportFormatNamed(std::string_view name) {
    // Case does not matter: "JSONL" matches index 2. An unknown name gives nullopt.
    for (std::size_t i = 0; i < formatNames.size(); ++i)
        if (equalsIgnoringAsciiCase(name, formatNames[i]))
            return static_cast<ExportFormat>(i);
    return std::nullopt;
}

} // namespace sievegate
