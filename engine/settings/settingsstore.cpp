/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of lines, so
 * that writing follows the order of reading. Opening reads the bytes, turns them into UTF-8 and
 * parses them; the text is built again from the lists when the file is updated, and changes stay
 * in memory until then. Beside the list stands an index from folded section name to position. Each
 * operation that adds, removes or clears sections has to change both together, since lookups go
 * through the index and trust its positions.
 */
#include "engine/settings/settingsstore.h"

#include "engine/platform/integertext.h"

#include "engine/platform/blanktext.h"
#include "engine/platform/fileio.h"
#include "engine/platform/filereplacement.h"
#include "engine/platform/textdecoder.h"
#include "engine/platform/textlines.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace sievegate {

namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

// Names are compared by their full Unicode case folding, as the file is UTF-8.
// A plain ASCII name, by far the most common, folds without ICU: no other
// character folds into the ASCII range from a name that is all ASCII.
std::string foldedName(std::string_view name) {
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string folded(name);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    std::string folded;
    // Full folding can change the length: "Straße" becomes "strasse", the same result the ASCII
    // path gives for "STRASSE", so the two spellings name one entry.
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())))
        .foldCase(U_FOLD_CASE_DEFAULT)
        .toUTF8String(folded);
    return folded;
}

bool startsWith(std::string_view text, std::string_view mark) {
    // substr stops at the end of text, so a text shorter than the mark just compares unequal.
    return text.substr(0, mark.size()) == mark;
}

// The file's format is UTF-8 (a leading mark dropped). One that a Windows editor
// saved as UTF-16 with its byte-order mark is read through the shared decoder.
bool decodeSettingsText(std::string& bytes) {
    if (!startsWith(bytes, "\xFF\xFE") && !startsWith(bytes, "\xFE\xFF"))
        return decodeUtf8Text(bytes);
    std::string text;
    try {
        decodeTextStrictUtf8(bytes, text);
    } catch (const TextDecodeError&) {
        return false;
    }
    // Replaced only after decoding has succeeded; a failure in this branch leaves the bytes as
    // they were.
    bytes = std::move(text);
    return true;
}

// The store's errors name the file and carry the system's error number:
// "/home/u/.config/KESTRAN/Sievegate/settings.ini: Permission denied".
[[noreturn]] void throwSystemError(int code, const std::string& fileName) {
    throw std::system_error(code, std::generic_category(), fileName);
}

} // namespace

SettingsStore SettingsStore::open(const std::string& fileName) {
    SettingsStore store(fileName);
    std::string text;
    try {
        text = readSmallFile(fileName);
    } catch (const FileError& error) {
        // A missing file or folder is the normal first run. The empty store still carries
        // fileName, so a later updateFile knows where to write. Other errors must not look like an
        // empty store, or the next update would replace a file that merely could not be read.
        if (error.errorNumber() == ENOENT || error.errorNumber() == ENOTDIR)
            return store;
        throwSystemError(error.errorNumber(), fileName);
    }
    if (!decodeSettingsText(text))
        throwSystemError(EILSEQ, fileName);
    store.setText(text);
    return store;
}

void SettingsStore::setText(std::string_view text) {
    clear();
    if (text.starts_with(utf8Bom))
        text.remove_prefix(utf8Bom.size());
    // Points into m_sections, whose elements may move when a section is added. That is harmless
    // here because sections are added only at a header, which sets the pointer anew.
    Section* current = nullptr;
    forEachLine(text, [&](std::string_view raw) {
        const std::string_view line = trimBlanks(raw);
        if (line.empty() || line.front() == ';')
            return;
        // "[]" opens a section with an empty name, while "[abc" without its closing bracket is
        // treated as an ordinary line.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A repeated header continues the section read first.
            current = &sectionNamed(trimBlanks(line.substr(1, line.size() - 2)));
            return;
        }
        if (!current)
            return; // nothing belongs outside a section
        // Only the first "=" splits: "URL = a=b" gives the key "URL" and the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            current->lines.push_back(Line{std::string(line), {}, false});
        else
            current->lines.push_back(Line{std::string(trimBlanksRight(line.substr(0, equals))),
                                          std::string(trimBlanksLeft(line.substr(equals + 1))),
                                          true});
    });
}

std::string SettingsStore::text() const {
    std::string text(utf8Bom);
    for (const auto& section : m_sections) {
        text += '[';
        text += section.name;
        text += "]\r\n";
        for (const auto& line : section.lines) {
            text += line.key;
            // Tells "Key=", a key with an empty value, from a bare "Key", which has to come back
            // without the sign.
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

// The pointer holds only until a section is added or erased, as either may move the elements of
// m_sections.
const SettingsStore::Section* SettingsStore::findSection(std::string_view name) const {
    const auto found = m_sectionPositions.find(foldedName(name));
    return found == m_sectionPositions.end() ? nullptr : &m_sections[found->second];
}

SettingsStore::Section* SettingsStore::findSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

SettingsStore::Section& SettingsStore::sectionNamed(std::string_view name) {
    // The size before the push is the position the new section will get: with two sections
    // present, 2 is recorded and the section then lands at index 2. For a known name nothing
    // changes, and the spelling seen first stays.
    const auto [place, added] = m_sectionPositions.try_emplace(foldedName(name), m_sections.size());
    if (added)
        m_sections.push_back(Section{std::string(name), {}});
    return m_sections[place->second];
}

const SettingsStore::Line* SettingsStore::findKey(const Section& section, std::string_view key) {
    // A few keys are looked up at a time, so one pass over the lines each is
    // linear in the file; sections, which the reading itself looks up once per
    // header, have their index.
    const std::string wanted = foldedName(key);
    // Stops at the first match, which decides what a repeated key reads as. The exact comparison
    // comes first because it spares folding the line's key.
    for (const auto& line : section.lines)
        if (line.hasValue && (line.key == key || foldedName(line.key) == wanted))
            return &line;
    return nullptr;
}

std::optional<std::string> SettingsStore::value(std::string_view section,
                                                std::string_view key) const {
    // A missing section and a missing key both give nullopt; a key with an empty value gives an
    // empty string, so readString uses its default only for the first two.
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const Line* line = findKey(*s, key);
    if (!line)
        return std::nullopt;
    return line->value;
}

std::string SettingsStore::readString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    auto found = value(section, key);
    return found ? std::move(*found) : std::string(defaultValue);
}

std::int32_t SettingsStore::readInteger(std::string_view section, std::string_view key,
                                        std::int32_t defaultValue) const {
    const auto found = value(section, key);
    if (!found)
        return defaultValue;
    return parseIntegerText(*found).value_or(defaultValue);
}

void SettingsStore::writeString(std::string_view section, std::string_view key,
                                std::string_view value) {
    Section& s = sectionNamed(section);
    // The cast is sound because s itself is not const. Only the value changes; the key keeps its
    // place and its spelling.
    if (auto* line = const_cast<Line*>(findKey(s, key))) {
        line->value = value;
        return;
    }
    s.lines.push_back(Line{std::string(key), std::string(value), true});
}

void SettingsStore::writeInteger(std::string_view section, std::string_view key,
                                 std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

bool SettingsStore::sectionExists(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::vector<std::string> SettingsStore::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& section : m_sections)
        names.push_back(section.name);
    return names;
}

void SettingsStore::eraseSection(std::string_view section) {
    const auto found = m_sectionPositions.find(foldedName(section));
    if (found == m_sectionPositions.end())
        return;
    // Must come before the index is cleared, since found points into it.
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(found->second));
    // The sections after it moved down by one.
    m_sectionPositions.clear();
    // Erasing position 1 of three moves the last section from 2 to 1. No two names collide here,
    // because sectionNamed never adds a second section with the same folded name.
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sectionPositions.emplace(foldedName(m_sections[i].name), i);
}

void SettingsStore::deleteKey(std::string_view section, std::string_view key) {
    if (Section* s = findSection(section)) {
        // Removes every repetition of the key, not just the first; otherwise a later duplicate
        // would become the value that is read.
        const std::string wanted = foldedName(key);
        std::erase_if(s->lines, [&](const Line& line) {
            return line.hasValue && foldedName(line.key) == wanted;
        });
    }
}

void SettingsStore::clear() {
    m_sections.clear();
    m_sectionPositions.clear();
}

void SettingsStore::updateFile() const {
    // A default-constructed store has no file to write to.
    if (m_fileName.empty())
        throwSystemError(ENOENT, m_fileName);
    try {
        replaceFile(m_fileName, text());
    } catch (const FileError& error) {
        throwSystemError(error.errorNumber(), m_fileName);
    }
}

} // namespace sievegate
