#pragma once

#include <string>

namespace sievegate {

// The text entries of a program file's version record.
struct VersionData {
    std::string companyName;
    std::string fileDescription;
    std::string fileVersion;
    std::string internalName;
    std::string legalCopyright;
    std::string legalTrademarks;
    std::string originalFileName;
    std::string productName;
    std::string productVersion;
    std::string comments;
    std::string privateBuild;
    std::string specialBuild;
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
//   readVersionData(programFilePath(), data);   // /proc/self/exe
//   caption = data.CompanyName + " - " + data.ProductName;
//   const FileVersionNumber v = readFileVersion(programFilePath());  // 1.3.0.0
//   versionText = std::to_string(v.majorVersion) + "." + std::to_string(v.minorVersion);  // "1.3"
void readVersionData(const std::string& fileName, VersionData& data);

// The four numbers of a file version text ("1.3.0.0" -> {1, 3, 0, 0}); parts that
// are missing or not numbers count as 0.
struct FileVersionNumber {
    unsigned majorVersion = 0;
    unsigned minorVersion = 0;
    unsigned release = 0;
    unsigned build = 0;
};
FileVersionNumber parseFileVersion(const std::string& text);

// The numeric file version of the record ("\FixedFileInfo\FileVersion"), the
// counterpart of a version resource's fixed part. Throws like readVersionData.
FileVersionNumber readFileVersion(const std::string& fileName);

// The full path of the running program file (/proc/self/exe resolved).
std::string programFilePath();

} // namespace sievegate
