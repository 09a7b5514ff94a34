#include "engine/settings/settingsstore.h"

#include "engine/settings/integertext.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace sievegate {

namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    return trimRight(trimLeft(s));
}

// Names are compared with full Unicode case folding, as the file is UTF-8.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b)
        return true;
    const auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), int32_t(a.size())));
    const auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), int32_t(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

[[noreturn]] void throwFileError(int code, const std::string& fileName) {
    throw std::system_error(code, std::generic_category(), fileName);
}

// Reads the whole file; nullopt when it does not exist.
std::optional<std::string> readFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throwFileError(errno, fileName);
    }
    std::string data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            throwFileError(code, fileName);
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

void writeAll(int fd, std::string_view data, const std::string& fileName) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(errno, fileName);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

SettingsStore SettingsStore::Open(const std::string& fileName) {
    SettingsStore store(fileName);
    const auto data = readFile(fileName);
    if (!data)
        return store;
    std::string_view text = *data;
    if (text.starts_with(utf8Bom))
        text.remove_prefix(utf8Bom.size());
    if (!isValidUtf8(text))
        throwFileError(EILSEQ, fileName);
    store.SetText(text);
    return store;
}

void SettingsStore::SetText(std::string_view text) {
    m_sections.clear();
    if (text.starts_with(utf8Bom))
        text.remove_prefix(utf8Bom.size());
    Section* current = nullptr;
    while (!text.empty()) {
        // Lines end with CR LF, LF or CR.
        const auto end = text.find_first_of("\r\n");
        std::string_view raw = text.substr(0, end);
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));

        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            // A repeated header continues the section read first.
            current = findSection(name);
            if (!current)
                current = &m_sections.emplace_back(Section{std::string(name), {}});
            continue;
        }
        if (!current)
            continue; // nothing belongs outside a section
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            current->lines.push_back(Line{std::string(line), {}, false});
        else
            current->lines.push_back(Line{std::string(trimRight(line.substr(0, equals))),
                                          std::string(trimLeft(line.substr(equals + 1))), true});
    }
}

std::string SettingsStore::Text() const {
    std::string text(utf8Bom);
    for (const auto& section : m_sections) {
        text += '[';
        text += section.name;
        text += "]\r\n";
        for (const auto& line : section.lines) {
            text += line.key;
            if (line.hasValue) {
                text += '=';
                text += line.value;
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

const SettingsStore::Section* SettingsStore::findSection(std::string_view name) const {
    for (const auto& section : m_sections)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

SettingsStore::Section* SettingsStore::findSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const SettingsStore::Line* SettingsStore::findKey(const Section& section, std::string_view key) {
    for (const auto& line : section.lines)
        if (line.hasValue && sameName(line.key, key))
            return &line;
    return nullptr;
}

std::optional<std::string> SettingsStore::Value(std::string_view section,
                                                std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const Line* line = findKey(*s, key);
    if (!line)
        return std::nullopt;
    return line->value;
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    auto value = Value(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int32_t SettingsStore::ReadInteger(std::string_view section, std::string_view key,
                                        std::int32_t defaultValue) const {
    const auto value = Value(section, key);
    if (!value)
        return defaultValue;
    return ParseIntegerText(*value).value_or(defaultValue);
}

void SettingsStore::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
    Section* s = findSection(section);
    if (!s)
        s = &m_sections.emplace_back(Section{std::string(section), {}});
    if (auto* line = const_cast<Line*>(findKey(*s, key))) {
        line->value = value;
        return;
    }
    s->lines.push_back(Line{std::string(key), std::string(value), true});
}

void SettingsStore::WriteInteger(std::string_view section, std::string_view key,
                                 std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

bool SettingsStore::SectionExists(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::vector<std::string> SettingsStore::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& section : m_sections)
        names.push_back(section.name);
    return names;
}

void SettingsStore::EraseSection(std::string_view section) {
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, section); });
}

void SettingsStore::DeleteKey(std::string_view section, std::string_view key) {
    if (Section* s = findSection(section))
        std::erase_if(s->lines,
                      [&](const Line& line) { return line.hasValue && sameName(line.key, key); });
}

void SettingsStore::UpdateFile() const {
    if (m_fileName.empty())
        throwFileError(ENOENT, m_fileName);
    const std::string text = Text();

    // The temporary file lives beside the target so that rename() replaces it in
    // one step. O_EXCL keeps two writers from sharing a temporary name; the mode
    // goes through the umask like any new file's.
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tempName = m_fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99))
            throwFileError(errno, m_fileName);
    }
    try {
        writeAll(fd, text, m_fileName);
        if (::fsync(fd) != 0)
            throwFileError(errno, m_fileName);
    } catch (...) {
        ::close(fd);
        ::unlink(tempName.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tempName.c_str());
        throwFileError(code, m_fileName);
    }
    if (std::rename(tempName.c_str(), m_fileName.c_str()) != 0) {
        const int code = errno;
        ::unlink(tempName.c_str());
        throwFileError(code, m_fileName);
    }
}

} // namespace sievegate
