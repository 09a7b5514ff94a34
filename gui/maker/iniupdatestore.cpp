#include "gui/maker/iniupdatestore.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "engine/info/programidentity.h"

namespace sievegate {

namespace {
const QString section = QStringLiteral("Settings/");
}

IniUpdateStore::IniUpdateStore(const QString& path) : m_settings(path, QSettings::IniFormat) {
    // A file with lines that can't be parsed is read as far as it can be: the
    // user's choices in it still count, and the next write leaves those lines out.
    m_open =
        m_settings.status() == QSettings::NoError || m_settings.status() == QSettings::FormatError;
}

std::optional<std::string> IniUpdateStore::readText(const std::string& name) {
    const QVariant value = m_settings.value(section + QString::fromStdString(name));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

bool IniUpdateStore::writeText(const std::string& name, const std::string& value) {
    m_settings.setValue(section + QString::fromStdString(name), QString::fromStdString(value));
    // Written at once: the check's thread ends without an event loop that
    // would write it later.
    m_settings.sync();
    switch (m_settings.status()) {
    case QSettings::NoError:
        return true;
    case QSettings::FormatError:
        // Kept from reading the file: it says nothing of this write.
        return QFileInfo(m_settings.fileName()).isWritable();
    default:
        return false;
    }
}

QString IniUpdateStore::defaultPath() {
    const ProgramIdentity& identity = currentIdentity();
    const QString company = identity.companyName.empty()
                                ? QStringLiteral(SIEVEGATE_COMPANY_NAME)
                                : QString::fromStdString(identity.companyName);
    const QString product = identity.productName.empty()
                                ? QStringLiteral(SIEVEGATE_PRODUCT_NAME)
                                : QString::fromStdString(identity.productName);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + company +
           '/' + product + QStringLiteral("/UpdateCheck.ini");
}

} // namespace sievegate
