/*
 * Reads the version record that is stored as text in an ELF section of a program file. readRecord
 * fetches the text, recordValue looks up single lines in it, and the public functions turn those
 * into text fields or four numbers. Nothing is cached: readVersionData and readFileVersion each
 * open and read the file anew. Whatever the record lacks but cannot do without is reported as
 * ENODATA.
 */
#include "engine/info/versioninfo.h"

#include "engine/info/elfsection.h"
#include "engine/info/oserror.h"
#include "engine/platform/filedescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace sievegate {

namespace {

constexpr const char* recordSection = ".sievegate_version";

// The record is text: one "name=value" line per entry, with the names a Windows
// version resource uses ("\VarFileInfo\Translation",
// "\StringFileInfo\040904B0\CompanyName"), ended by the first NUL byte.
std::optional<std::string> recordValue(std::string_view record, std::string_view name) {
    while (!record.empty()) {
        const auto end = record.find('\n');
        const std::string_view line = record.substr(0, end);
        // The last line may lack its newline; the record then becomes empty and the loop ends.
        record = end == std::string_view::npos ? std::string_view() : record.substr(end + 1);
        // The length test keeps name.size() a valid index into line. Requiring "=" right there
        // stops a name from matching a longer one that begins with it. The value may itself
        // contain "=", and the first matching line wins.
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=')
            return std::string(line.substr(name.size() + 1));
    }
    return std::nullopt;
}

// The first language and code page pair of a translation entry, "0409 04B0",
// as the eight digits that name its string table.
std::optional<std::string> stringTableName(std::string_view translation) {
    unsigned language = 0;
    unsigned codePage = 0;
    int used = 0;
    const std::string text(translation);
    // %n is not counted in the result, so 2 means that both numbers were read. "0409 04B0" gives
    // 0x409 and 0x4B0, which are padded back to "040904B0" below. Text after the first pair is
    // ignored.
    if (std::sscanf(text.c_str(), "%4x %4x%n", &language, &codePage, &used) != 2 || used == 0)
        return std::nullopt;
    // Eight digits and the terminating NUL. The masks below keep each number to four digits.
    char name[9];
    std::snprintf(name, sizeof name, "%.4X%.4X", language & 0xFFFFu, codePage & 0xFFFFu);
    return std::string(name);
}

std::string readRecord(const std::string& fileName) {
    const FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        throw OSError(errno);
    std::optional<std::string> section = readElfSection(file.get(), recordSection);
    if (!section)
        throw OSError(ENODATA);
    // Cuts off the NUL and whatever follows it; a section without one is used whole.
    if (const auto nul = section->find('\0'); nul != std::string::npos)
        section->resize(nul);
    return std::move(*section);
}

} // namespace

void readVersionData(const std::string& fileName, VersionData& data) {
    const std::string record = readRecord(fileName);
    const auto translation = recordValue(record, "\\VarFileInfo\\Translation");
    if (!translation)
        throw OSError(ENODATA);
    const auto table = stringTableName(*translation);
    if (!table)
        throw OSError(ENODATA);

    // For the table "040904B0" the company is looked up as "\StringFileInfo\040904B0\CompanyName".
    const std::string prefix = "\\StringFileInfo\\" + *table + "\\";
    const std::pair<const char*, std::string*> fields[] = {
        {"CompanyName", &data.companyName},           {"FileDescription", &data.fileDescription},
        {"FileVersion", &data.fileVersion},           {"InternalName", &data.internalName},
        {"LegalCopyright", &data.legalCopyright},     {"LegalTrademarks", &data.legalTrademarks},
        {"OriginalFileName", &data.originalFileName}, {"ProductName", &data.productName},
        {"ProductVersion", &data.productVersion},     {"Comments", &data.comments},
        {"PrivateBuild", &data.privateBuild},         {"SpecialBuild", &data.specialBuild},
    };
    // Assigns only what was found, so data keeps its earlier text for the other fields.
    for (const auto& [name, field] : fields)
        if (auto value = recordValue(record, prefix + name))
            *field = std::move(*value);
}

FileVersionNumber readFileVersion(const std::string& fileName) {
    const std::string record = readRecord(fileName);
    const auto fixed = recordValue(record, "\\FixedFileInfo\\FileVersion");
    if (!fixed)
        throw OSError(ENODATA);
    return parseFileVersion(*fixed);
}

FileVersionNumber parseFileVersion(const std::string& text) {
    unsigned parts[4] = {0, 0, 0, 0};
    std::size_t at = 0;
    for (unsigned& part : parts) {
        // Without a further dot find returns npos, which min turns into the end of the text, so
        // the last part is handled like the others.
        const auto end = std::min(text.find('.', at), text.size());
        const std::string piece = text.substr(at, end - at);
        char* stop = nullptr;
        const unsigned long value = std::strtoul(piece.c_str(), &stop, 10);
        // The whole piece must be a number of at most 16 bits, otherwise the part keeps its 0.
        // "1.3rc.2" gives {1, 0, 2, 0}, because strtoul stops at the "r"; 65536 also counts as 0.
        // Parts after the fourth are not looked at.
        if (!piece.empty() && stop && *stop == '\0' && value <= 0xFFFFu)
            part = unsigned(value);
        if (end >= text.size())
            break;
        at = end + 1;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::string programFilePath() {
    std::error_code error;
    // The error_code overload lets a failure leave as an OSError, like the other errors here, and
    // not as a filesystem_error.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw OSError(error.value());
    return path.string();
}

} // namespace sievegate
