#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sievegate {

// The forms checked rows can be written in.
// Csv: the saved list (caption, status, error).
// Full: CSV with a header and a column per fact.
// Jsonl: one JSON object per row and line.
// List: the working proxies only, one address per line as curl -x takes it.
enum class ExportFormat : std::uint8_t { Csv, Full, Jsonl, List };

// "csv", "full", "jsonl", "list".
std::string_view exportFormatName(ExportFormat format);
// The format of a name above, compared without regard to case; nullopt for any
// other text.
std::optional<ExportFormat> exportFormatNamed(std::string_view name);

} // namespace sievegate
