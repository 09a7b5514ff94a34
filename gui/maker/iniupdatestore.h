#pragma once

#include <QSettings>
#include <QString>

#include "engine/maker/updatestore.h"

namespace sievegate {

// The update check's store in an INI file of the program's own, all values in
// its section "Settings". A file with lines it can't parse (a "#" comment, a
// section line that never closes) is read as far as it can be; the first write
// writes the file again without them.
class IniUpdateStore : public UpdateStore {
public:
    explicit IniUpdateStore(const QString& path);

    // False when the file exists but can't be read.
    bool isOpen() const { return m_open; }

    std::optional<std::string> readText(const std::string& name) override;
    bool writeText(const std::string& name, const std::string& value) override;

    // ~/.config/<company>/<product>/UpdateCheck.ini ($XDG_CONFIG_HOME when set).
    static QString defaultPath();

private:
    QSettings m_settings;
    bool m_open = false;
};

} // namespace sievegate
