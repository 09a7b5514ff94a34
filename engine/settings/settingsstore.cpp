#include "engine/settings/settingsstore.h"

#include "engine/settings/integertext.h"

#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"
#include "engine/platform/filereplacement.h"
#include "engine/platform/textdecoder.h"
#include "engine/platform/textlines.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace sievegate {

namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

// Names are compared with full Unicode case folding, as the file is UTF-8.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b)
        return true;
    const auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), int32_t(a.size())));
    const auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), int32_t(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

// The store's errors name the file and carry the system's error number:
// "/home/u/.config/KESTRAN/Sievegate/settings.ini: Permission denied".
[[noreturn]] void throwSystemError(int code, const std::string& fileName) {
    throw std::system_error(code, std::generic_category(), fileName);
}

} // namespace

SettingsStore SettingsStore::Open(const std::string& fileName) {
    SettingsStore store(fileName);
    std::string text;
    try {
        text = readWholeFile(fileName);
    } catch (const FileError& error) {
        if (error.errorNumber() == ENOENT || error.errorNumber() == ENOTDIR)
            return store;
        throwSystemError(error.errorNumber(), fileName);
    }
    if (!decodeUtf8Text(text))
        throwSystemError(EILSEQ, fileName);
    store.SetText(text);
    return store;
}

void SettingsStore::SetText(std::string_view text) {
    m_sections.clear();
    if (text.starts_with(utf8Bom))
        text.remove_prefix(utf8Bom.size());
    Section* current = nullptr;
    ForEachLine(text, [&](std::string_view raw) {
        const std::string_view line = trimBlanks(raw);
        if (line.empty() || line.front() == ';')
            return;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view name = trimBlanks(line.substr(1, line.size() - 2));
            // A repeated header continues the section read first.
            current = findSection(name);
            if (!current)
                current = &m_sections.emplace_back(Section{std::string(name), {}});
            return;
        }
        if (!current)
            return; // nothing belongs outside a section
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            current->lines.push_back(Line{std::string(line), {}, false});
        else
            current->lines.push_back(Line{std::string(trimBlanksRight(line.substr(0, equals))),
                                          std::string(trimBlanksLeft(line.substr(equals + 1))),
                                          true});
    });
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
        throwSystemError(ENOENT, m_fileName);
    try {
        replaceFile(m_fileName, Text());
    } catch (const FileError& error) {
        throwSystemError(error.errorNumber(), m_fileName);
    }
}

} // namespace sievegate
