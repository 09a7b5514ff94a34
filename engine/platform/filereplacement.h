#pragma once

#include "engine/platform/filedescriptor.h"

#include <string>
#include <string_view>

namespace sievegate {

// A new content for a file, written to a temporary file in the file's folder and
// put in the file's place by one rename: readers see the old file or the whole
// new one, never a part, and a failed save leaves the old file as it was. Write
// in as many pieces as suits (a list of millions of rows goes in blocks, with no
// second copy of itself in memory), then commit(). Going away without commit()
// removes the temporary file.
//
// Every save first removes the temporary files that interrupted saves (a crash,
// SIGKILL) left in the same folder: those that no writer holds locked and that
// were not changed in the last minute. A file being written is never removed,
// whichever process or machine writes it.
//
// The replaced file keeps its permission bits. A path that is a symbolic link is
// followed: the file it leads to is replaced and the link stays a link.
//
// Failures throw FileError naming the path as given, with the system's message:
// "Cannot create file" (the temporary file, the rename), "Cannot write file"
// (writing and syncing).
//
//   FileReplacement file(path);
//   for (const Block& block : blocks)
//       file.write(block.text());
//   file.commit();
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view data);
    // Syncs the data, renames the temporary file over the target, then syncs the
    // folder so that the rename, too, survives a crash.
    void commit();

private:
    [[noreturn]] void fail(const char* what, int errorNumber) const;
    void syncFolder() const;

    std::string m_path;   // as the caller named it, for the messages
    std::string m_target; // m_path with its symbolic links followed
    std::string m_folder; // m_target's folder
    std::string m_temporaryPath;
    FileDescriptor m_file;
    FileDescriptor m_writing; // holds the "being written" lock up to the rename
    bool m_committed = false;
};

// The one-call form: content becomes the whole file. Throws as FileReplacement.
void replaceFile(const std::string& path, std::string_view content);

} // namespace sievegate
