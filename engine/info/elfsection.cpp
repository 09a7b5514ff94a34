/*
 * Finds a named section of an ELF file with positioned reads on the caller's descriptor, whose
 * file offset stays as it was. Control goes from the identification bytes to the file header, the
 * section header table, the name table and at last the bytes of the matching section. Every offset
 * and size taken from the file passes through readAt, which holds it against the file size.
 * Malformed input ends in ENOEXEC, while a failed system call keeps its own errno.
 */
#include "engine/info/elfsection.h"

#include "engine/info/oserror.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sievegate {

namespace {

constexpr std::uint16_t extendedIndex = 0xFFFF; // SHN_XINDEX
constexpr std::uint32_t typeNoBits = 8;         // SHT_NOBITS

[[noreturn]] void damaged() {
    throw OSError(ENOEXEC);
}

// Reads exactly size bytes at offset; a short read means the headers point past
// the end of the file.
std::string readAt(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracts instead of adding, because offset + size could wrap around in 64 bits. With a file
    // of 100 bytes, offset 90 and size 20, 20 > 10 is refused. The test also comes before the
    // allocation, so a damaged size cannot ask for more memory than the file is long.
    if (offset > fileSize || size > fileSize - offset)
        damaged();
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw OSError(errno);
        }
        // End of file before size bytes arrived, as when the file shrank after fstat. Without this
        // test the loop would never end.
        if (n == 0)
            damaged();
        done += std::size_t(n);
    }
    return data;
}

// Field access in the file's byte order.
class Fields {
public:
    Fields(const std::string& bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    std::uint64_t get(std::size_t offset, std::size_t width) const {
        if (offset + width > m_bytes.size())
            damaged();
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Goes from the most significant byte to the least. For the little-endian bytes 34 12
            // and width 2 it takes index 1, then index 0, which gives 0x1234.
            const auto byte = std::uint8_t(m_bytes[offset + (m_bigEndian ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    // Only a reference, so the string must outlive this object.
    const std::string& m_bytes;
    bool m_bigEndian;
};

struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
};

} // namespace

std::optional<std::string> readElfSection(int fd, const std::string& sectionName,
                                          std::size_t maxSize) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw OSError(errno);
    // A directory can be opened read-only, so it is told apart here and gets its own error.
    if (!S_ISREG(info.st_mode))
        throw OSError(S_ISDIR(info.st_mode) ? EISDIR : ENOEXEC);
    const auto fileSize = std::uint64_t(info.st_size);

    // 52 bytes is the 32-bit file header, the smaller of the two. A 64-bit file shorter than its
    // 64-byte header is refused by readAt below.
    if (fileSize < 52)
        damaged();
    const std::string ident = readAt(fd, 0, 16, fileSize);
    if (ident.compare(0, 4,
                      "\x7f"
                      "ELF") != 0)
        damaged();
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1)
        damaged();
    if (ident[5] != 1 && ident[5] != 2)
        damaged();
    const bool bigEndian = ident[5] == 2;

    const std::string header = readAt(fd, 0, is64 ? 64 : 52, fileSize);
    const Fields h(header, bigEndian);
    const std::uint64_t tableOffset = is64 ? h.get(0x28, 8) : h.get(0x20, 4);
    const std::size_t entrySize = h.get(is64 ? 0x3A : 0x2E, 2);
    std::uint64_t count = h.get(is64 ? 0x3C : 0x30, 2);
    std::uint32_t namesIndex = std::uint32_t(h.get(is64 ? 0x3E : 0x32, 2));
    if (tableOffset == 0)
        return std::nullopt; // no section header table, so no sections
    // Entries larger than the standard header are accepted, since the table is walked in steps of
    // entrySize. Refusing smaller ones also rules out 0, by which the check of count divides.
    if (entrySize < (is64 ? 64u : 40u))
        damaged();

    auto parseHeader = [&](const std::string& bytes, std::size_t at) {
        const Fields all(bytes, bigEndian);
        auto s = [&](std::size_t offset, std::size_t width) { return all.get(at + offset, width); };
        SectionHeader section{};
        section.name = std::uint32_t(s(0, 4));
        section.type = std::uint32_t(s(4, 4));
        section.offset = is64 ? s(0x18, 8) : s(0x10, 4);
        section.size = is64 ? s(0x20, 8) : s(0x14, 4);
        section.link = std::uint32_t(is64 ? s(0x28, 4) : s(0x18, 4));
        return section;
    };

    // Files with many sections keep the real count and the index of the name
    // table in the first section header.
    if (count == 0 || namesIndex == extendedIndex) {
        const SectionHeader first = parseHeader(readAt(fd, tableOffset, entrySize, fileSize), 0);
        if (count == 0)
            count = first.size;
        if (namesIndex == extendedIndex)
            namesIndex = first.link;
    }
    // Dividing keeps count * entrySize from overflowing below. A count still 0 here is refused
    // too, as no namesIndex is below it.
    if (count > fileSize / entrySize || namesIndex >= count)
        damaged();

    const std::string table = readAt(fd, tableOffset, count * entrySize, fileSize);
    const SectionHeader namesHeader = parseHeader(table, namesIndex * entrySize);
    // Limits the name table to 16 MiB, because it is read into memory whole.
    if (namesHeader.size > (16u << 20))
        damaged();
    const std::string names = readAt(fd, namesHeader.offset, namesHeader.size, fileSize);

    // Entry 0 is the reserved null section, never a real one.
    for (std::uint64_t i = 1; i < count; ++i) {
        const SectionHeader section = parseHeader(table, i * entrySize);
        if (section.name >= names.size())
            damaged();
        // Names are NUL-terminated within the table. If the last one lacks its NUL, the terminator
        // of the std::string ends it.
        const char* name = names.c_str() + section.name;
        if (sectionName != name)
            continue;
        // Such a section takes no space in the file, so its offset and size must not be used for
        // reading.
        if (section.type == typeNoBits)
            return std::string();
        if (section.size > maxSize)
            damaged();
        return readAt(fd, section.offset, section.size, fileSize);
    }
    return std::nullopt;
}

} // namespace sievegate
