#pragma once

#include <string>

namespace sievegate {

// Where a program finds its read-only files: the "Languages" folder and
// "license.txt".
//
// In the build tree the build copies them beside the program file. Installed
// (by the Debian package or `cmake --install`), the programs are in the bin
// folder of the prefix and the files in its share folder:
//   /usr/bin/sievegate               /usr/share/sievegate/Languages/
//                                    /usr/share/sievegate/license.txt
// The build names that share folder relative to the bin folder, so an install
// under any prefix finds its own files.

// The folder of the read-only files, without a trailing "/": the program file's
// own folder when it holds "Languages", else the installed share folder when
// that holds "Languages", else the program file's folder.
std::string programFilesFolder(const std::string& programFile);

// True when the program runs as installed: its own folder holds no "Languages"
// but the installed share folder does. Such a program's folder belongs to the
// system (/usr/bin), never to the program's own files.
bool isInstalledProgram(const std::string& programFile);

} // namespace sievegate
