#include "gui/maker/iniupdatestore.h"

#include <QStandardPaths>

#include "engine/info/programidentity.h"

namespace sievegate {

namespace {
const QString section = QStringLiteral("Settings/");
}

IniUpdateStore::IniUpdateStore(const QString& path) : m_settings(path, QSettings::IniFormat) {
    m_open = m_settings.status() == QSettings::NoError;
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
    return m_settings.status() == QSettings::NoError;
}

QString IniUpdateStore::defaultPath() {
    const ProgramIdentity& identity = CurrentIdentity();
    const QString company = identity.CompanyName.empty()
                                ? QStringLiteral(SIEVEGATE_COMPANY_NAME)
                                : QString::fromStdString(identity.CompanyName);
    const QString product = identity.ProductName.empty()
                                ? QStringLiteral(SIEVEGATE_PRODUCT_NAME)
                                : QString::fromStdString(identity.ProductName);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + company +
           '/' + product + QStringLiteral("/UpdateCheck.ini");
}

} // namespace sievegate
