#include "engine/platform/fileio.h"

#include "engine/platform/filedescriptor.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using sievegate::testsupport::ScratchFolder;

namespace sievegate {
namespace {

TEST(FileIoTest, ReadsWholeFiles) {
    ScratchFolder folder;
    EXPECT_EQ(readWholeFile(folder.write("empty.txt", "")), "");
    // Larger than the first guess of a file without a size (such as /proc files).
    const std::string large(200'000, 'x');
    EXPECT_EQ(readWholeFile(folder.write("large.txt", large)), large);
    EXPECT_NE(readWholeFile("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(FileIoTest, ReadErrorsNameTheFileAndKeepTheErrorNumber) {
    ScratchFolder folder;
    const std::string missing = folder / "missing.txt";
    // /proc/self/mem opens but fails on reading its first byte, whoever reads it.
    std::filesystem::create_symlink("/proc/self/mem", folder / "unreadable");
    const struct {
        std::string path;
        std::string message;
        int errorNumber;
    } cases[] = {
        {missing, "Cannot open file \"" + missing + "\". No such file or directory", ENOENT},
        {folder.path(), "Cannot open file \"" + folder.path() + "\". Is a directory", EISDIR},
        {folder / "unreadable",
         "Cannot read file \"" + folder / "unreadable" + "\". Input/output error", EIO},
    };
    for (const auto& c : cases) {
        try {
            readWholeFile(c.path);
            ADD_FAILURE() << c.path << " read";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(error.errorNumber(), c.errorNumber) << c.path;
        }
    }
}

TEST(FileIoTest, ReadsAPipeToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    // More than a pipe holds, so reading and writing take turns.
    std::string sent;
    for (int i = 0; sent.size() < 300'000; ++i)
        sent += std::to_string(i) + "\n";
    std::thread writer([&] {
        for (std::string_view rest = sent; !rest.empty();) {
            const ssize_t written = ::write(writeEnd.get(), rest.data(), rest.size());
            if (written <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        writeEnd.reset();
    });
    std::string received;
    EXPECT_NO_THROW(received = readAll(readEnd.get(), "standard input"));
    writer.join();
    EXPECT_EQ(received, sent);

    // A descriptor that cannot be read names what it stands for.
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    FileDescriptor otherRead(other[0]);
    FileDescriptor otherWrite(other[1]);
    try {
        readAll(otherWrite.get(), "standard input");
        ADD_FAILURE() << "the write end read";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot read file \"standard input\". Bad file descriptor");
    }
}

// Whatever stands at the path, the small-file reader answers at once: a FIFO
// nobody writes to would hang this test if it were waited on.
TEST(FileIoTest, ReadsSmallRegularFilesAndRefusesAllElse) {
    ScratchFolder folder;
    constexpr std::size_t limit = 16;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero");
    std::filesystem::create_symlink(folder / "fifo", folder / "link-to-fifo");
    const struct {
        std::string path;
        std::optional<std::string> content; // nullopt: refused
        int errorNumber;
        std::string message;
    } cases[] = {
        {folder.write("empty", ""), "", 0, ""},
        {folder.write("at-limit", std::string(limit, 'x')), std::string(limit, 'x'), 0, ""},
        {folder.write("over-limit", std::string(limit + 1, 'x')), std::nullopt, EFBIG,
         "Cannot read file \"" + folder / "over-limit" + "\". File too large"},
        {folder / "fifo", std::nullopt, notRegularFileError,
         "Cannot open file \"" + folder / "fifo" + "\". Not a regular file"},
        {folder / "link-to-fifo", std::nullopt, notRegularFileError,
         "Cannot open file \"" + folder / "link-to-fifo" + "\". Not a regular file"},
        {folder / "zero", std::nullopt, notRegularFileError,
         "Cannot open file \"" + folder / "zero" + "\". Not a regular file"},
        {folder.path(), std::nullopt, EISDIR,
         "Cannot open file \"" + folder.path() + "\". Is a directory"},
        {folder / "missing", std::nullopt, ENOENT,
         "Cannot open file \"" + folder / "missing" + "\". No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            const std::string content = readSmallFile(c.path, limit);
            EXPECT_EQ(content, c.content) << c.path;
        } catch (const FileError& error) {
            EXPECT_FALSE(c.content) << c.path << ": " << error.what();
            EXPECT_EQ(error.errorNumber(), c.errorNumber) << c.path;
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // A file that tells no size (as those of /proc do) is read to its end, and
    // held to the limit all the same.
    EXPECT_NE(readSmallFile("/proc/self/status").find("Name:"), std::string::npos);
    EXPECT_THROW(readSmallFile("/proc/self/status", limit), FileError);
}

} // namespace
} // namespace sievegate
