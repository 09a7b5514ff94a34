#pragma once

#include <filesystem>
#include <string>

namespace sievegate::testsupport {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes. It is readable by other users (mode 0755) because
// squid and danted drop root for an unprivileged user and must still reach their
// files in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "sievegate-servers");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return m_path; }

    // Writes text to a file in the folder and returns the file's path.
    std::filesystem::path write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

} // namespace sievegate::testsupport
