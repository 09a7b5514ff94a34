#pragma once

#include <string>

namespace sievegate {

// The text entries of a program file's version record.
struct VersionData {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string PrivateBuild;
    std::string SpecialBuild;
};

// Fills Data from the version record that the build puts into every program file
// (the ELF section ".sievegate_version", see cmake/VersionRecord.cmake). The record
// names a translation ("040904B0"); each field takes the entry of that string
// table, and a field whose entry is missing keeps the value it had.
//
// Throws OSError (a std::system_error whose what() holds the system's text and
// number) when the record cannot be read: the file's open or read error; ENOEXEC
// for a file that is not an ELF file or whose headers are damaged; ENODATA for an
// ELF file without a record or a record without a translation.
//
//   VersionData data;
//   ReadVersionData(ProgramFilePath(), data);   // /proc/self/exe
//   caption = data.CompanyName + " - " + data.ProductName;
//   const FileVersionNumber v = ReadFileVersion(ProgramFilePath());  // 1.3.0.0
//   versionText = std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);  // "1.3"
void ReadVersionData(const std::string& FileName, VersionData& Data);

// The four numbers of a file version text ("1.3.0.0" -> {1, 3, 0, 0}); parts that
// are missing or not numbers count as 0.
struct FileVersionNumber {
    unsigned majorVersion = 0;
    unsigned minorVersion = 0;
    unsigned release = 0;
    unsigned build = 0;
};
FileVersionNumber ParseFileVersion(const std::string& text);

// The numeric file version of the record ("\FixedFileInfo\FileVersion"), the
// counterpart of a version resource's fixed part. Throws like ReadVersionData.
FileVersionNumber ReadFileVersion(const std::string& FileName);

// The full path of the running program file (/proc/self/exe resolved).
std::string ProgramFilePath();

} // namespace sievegate
