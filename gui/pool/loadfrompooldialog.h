#pragma once

#include <QDialog>

#include <optional>

#include "engine/pool/poolfilter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace sievegate {

// "Load from Pool": which of the pool's proxies to load into the list. The
// window reads the pool once the dialog is accepted.
class LoadFromPoolDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadFromPoolDialog(const QString& poolFile, QWidget* parent = nullptr);

    // The filter as the controls stand; nullopt while the countries can't be
    // read (the message is shown beside them).
    std::optional<PoolFilter> filter() const;

    void accept() override;

private:
    QCheckBox* m_workingOnlyBox = nullptr;
    QSpinBox* m_minUptimeEdit = nullptr;
    QComboBox* m_workedWithinBox = nullptr;
    QLineEdit* m_countriesEdit = nullptr;
    QSpinBox* m_maxLatencyEdit = nullptr;
};

} // namespace sievegate
