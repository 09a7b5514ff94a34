#pragma once

#include <optional>
#include <string>

namespace sievegate {

// The contents of the section named sectionName in the ELF file open on fd
// (32 or 64 bit, either byte order), found through the section header table.
// nullopt when the file has no such section. Throws OSError: the read error, or
// ENOEXEC when the file is not an ELF file or its headers point outside it.
// Sections larger than maxSize count as damaged (ENOEXEC).
std::optional<std::string> readElfSection(int fd, const std::string& sectionName,
                                          std::size_t maxSize = 1 << 20);

} // namespace sievegate
