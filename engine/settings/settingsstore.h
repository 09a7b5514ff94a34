#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sievegate {

// An INI file held in memory, read once and written back as a whole.
//
// Reading: each line is trimmed of characters of code 32 and below; ";" starts a
// comment line; "[name]" opens a section (name trimmed); any other line inside a
// section with "=" gives a key (text before the first "=", blanks at its end
// dropped) and a value (the rest, blanks at its start dropped). Lines before the
// first section are dropped; a line without "=" inside a section is kept as it is
// and written back, but is no key. Section and key names are compared without
// regard to letter case; when a name repeats, the first one is read and written.
//
// Writing: every section as "[name]", its lines in the order they were first read
// or added, then an empty line; UTF-8 with a byte-order mark, CR LF after every
// line. Comments are dropped.
//
//   SettingsStore store = SettingsStore::Open("/home/u/.config/KESTRAN/Sievegate/settings.ini");
//   store.readString("Settings", "TestURL", "http://example.com/");
//   store.writeString("Settings", "MultiThread", "OFF");
//   store.updateFile();
class SettingsStore {
public:
    SettingsStore() = default;
    // An empty store that will be written to fileName.
    explicit SettingsStore(std::string fileName) : m_fileName(std::move(fileName)) {}

    // Reads fileName (UTF-8, a byte-order mark is skipped; UTF-16 with its
    // byte-order mark is read too) through readSmallFile, which never blocks. A
    // missing file gives an empty store. Throws std::system_error with the
    // error number of readSmallFile's FileError when the file cannot be read
    // (notRegularFileError, EISDIR, EFBIG among them), and with EILSEQ when it is
    // not valid UTF-8.
    static SettingsStore open(const std::string& fileName);

    const std::string& fileName() const { return m_fileName; }

    // Replaces the contents with those of text (the file's bytes, with or
    // without a byte-order mark). Does not check UTF-8.
    void setText(std::string_view text);
    // The file's bytes as updateFile writes them.
    std::string text() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The value through parseIntegerText; defaultValue when missing or not a number.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

    // Sets the key's value, adding the section and key at the end when missing.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);

    bool sectionExists(std::string_view section) const;
    std::vector<std::string> sectionNames() const;
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);
    void clear();

    // Writes Text() to fileName() through replaceFile (a temporary file in the
    // same folder renamed over the file), so the old file stays whole when writing
    // fails. Throws std::system_error naming the file.
    void updateFile() const;

private:
    struct Line {
        std::string key; // the whole line when hasValue is false
        std::string value;
        bool hasValue = true;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    // The section of this name, added at the end when there is none.
    Section& sectionNamed(std::string_view name);
    static const Line* findKey(const Section& section, std::string_view key);

    std::string m_fileName;
    std::vector<Section> m_sections;
    // Each section's case-folded name and its position in m_sections: reading a
    // file of many sections stays linear in its size.
    std::unordered_map<std::string, std::size_t> m_sectionPositions;
};

} // namespace sievegate
