/*
 * Lays out an ELF image in memory as file header, section contents, section names and section
 * header table, in 32- or 64-bit form and either byte order. bytes() first fixes the offsets while
 * gathering names and contents, then writes the header and the table from them through put(),
 * which handles the byte order.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sievegate::testsupport {

// Builds a small ELF file image holding the given sections (name, contents) plus
// the section name table, with no program headers: enough for a reader that finds
// sections through the section header table.
struct ElfImage {
    // Tests fill these by brace list in this order, as in {true, false, {...}}, so reordering them
    // changes what those lists mean.
    bool is64 = true;
    bool bigEndian = false;
    std::vector<std::pair<std::string, std::string>> sections;

    std::string bytes() const {
        const std::size_t headerSize = is64 ? 64 : 52;
        const std::size_t entrySize = is64 ? 64 : 40;
        // Starts with a NUL so that name offset 0 is the empty name, which the null section uses.
        std::string names(1, '\0');
        std::vector<std::uint32_t> nameAt;
        for (const auto& s : sections) {
            nameAt.push_back(std::uint32_t(names.size()));
            names += s.first + '\0';
        }
        const std::uint32_t namesNameAt = std::uint32_t(names.size());
        names += std::string(".shstrtab") + '\0';

        std::string body;
        std::vector<std::uint64_t> offsets;
        for (const auto& s : sections) {
            offsets.push_back(headerSize + body.size());
            body += s.second;
        }
        const std::uint64_t namesOffset = headerSize + body.size();
        body += names;
        // For example, a 64-bit image with one section .text holding "code" has the contents at
        // 64, the names at 68 (17 bytes) and the table at 85.
        const std::uint64_t tableOffset = headerSize + body.size();
        // Two more than the caller's sections: the null entry at index 0 and the name table, which
        // comes last and so has index count - 1.
        const std::size_t count = sections.size() + 2;

        std::string out(headerSize, '\0');
        out[0] = 0x7f, out[1] = 'E', out[2] = 'L', out[3] = 'F';
        out[4] = is64 ? 2 : 1;
        out[5] = bigEndian ? 2 : 1;
        out[6] = 1;
        put(out, 16, 2, 2);  // e_type: executable
        put(out, 18, 2, 62); // e_machine
        put(out, 20, 4, 1);  // e_version
        put(out, is64 ? 0x28 : 0x20, is64 ? 8 : 4, tableOffset);
        put(out, is64 ? 0x34 : 0x28, 2, headerSize);
        put(out, is64 ? 0x3A : 0x2E, 2, entrySize);
        put(out, is64 ? 0x3C : 0x30, 2, count);
        put(out, is64 ? 0x3E : 0x32, 2, count - 1);
        out += body;

        auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                          std::uint64_t size) {
            std::string h(entrySize, '\0');
            put(h, 0, 4, name);
            put(h, 4, 4, type);
            put(h, is64 ? 0x18 : 0x10, is64 ? 8 : 4, offset);
            put(h, is64 ? 0x20 : 0x14, is64 ? 8 : 4, size);
            return h;
        };
        out += header(0, 0, 0, 0);
        for (std::size_t i = 0; i < sections.size(); ++i)
            out += header(nameAt[i], 1, offsets[i], sections[i].second.size());
        out += header(namesNameAt, 3, namesOffset, names.size());
        return out;
    }

private:
    // Needs out to reach at + width already. With width 2 at 18, the value 62 lands in byte 18 for
    // little-endian and in byte 19 for big-endian.
    void put(std::string& out, std::size_t at, std::size_t width, std::uint64_t value) const {
        for (std::size_t i = 0; i < width; ++i)
            out[at + (bigEndian ? width - 1 - i : i)] = char((value >> (8 * i)) & 0xFF);
    }
};

} // namespace sievegate::testsupport
