/*
 * Asks which proxies of a pool to load and turns the answers into a PoolFilter. The constructor
 * builds the controls, and filter() reads them afresh at each call, so no second copy of the
 * choices has to be kept in step. OK goes through accept(), which uses filter() as its check and
 * keeps the dialog open while the countries can't be read. After acceptance the caller gets the
 * choices by calling filter() itself.
 */
#include "gui/pool/loadfrompooldialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdint>

namespace sievegate {

namespace {

// The choices of "Worked within:", in seconds; 0: any time.
struct WorkedWithin {
    const char* caption;
    // Stored as the item's data, so entries can be reordered or added without touching filter().
    // The last 7 days, for example, is 7 * 86400 = 604800.
    std::int64_t seconds;
};
constexpr WorkedWithin workedWithinChoices[] = {
    {"Any time", 0},         {"The last hour", 60 * 60},     {"The last 6 hours", 6 * 60 * 60},
    {"The last day", 86400}, {"The last 7 days", 7 * 86400},
};

} // namespace

LoadFromPoolDialog::LoadFromPoolDialog(const QString& poolFile, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("loadFromPoolDialog"));
    setWindowTitle(QStringLiteral("Load from Pool"));
    auto* layout = new QVBoxLayout(this);
    auto* source = new QLabel(QStringLiteral("Proxies of the pool %1:").arg(poolFile), this);
    source->setObjectName(QStringLiteral("poolFileLabel"));
    source->setWordWrap(true);
    layout->addWidget(source);

    auto* form = new QFormLayout;
    m_workingOnlyBox = new QCheckBox(QStringLiteral("Only those whose last check worked"), this);
    m_workingOnlyBox->setObjectName(QStringLiteral("workingOnlyBox"));
    // The other controls start out without a restriction; this one is on from the start.
    m_workingOnlyBox->setChecked(true);
    form->addRow(QString(), m_workingOnlyBox);
    m_minUptimeEdit = new QSpinBox(this);
    m_minUptimeEdit->setObjectName(QStringLiteral("minUptimeEdit"));
    m_minUptimeEdit->setRange(0, 100);
    m_minUptimeEdit->setSuffix(QStringLiteral(" %"));
    m_minUptimeEdit->setToolTip(
        QStringLiteral("The share of its recent checks (up to ten) that a proxy passed."));
    form->addRow(QStringLiteral("Least uptime:"), m_minUptimeEdit);
    m_workedWithinBox = new QComboBox(this);
    m_workedWithinBox->setObjectName(QStringLiteral("workedWithinBox"));
    for (const WorkedWithin& choice : workedWithinChoices)
        m_workedWithinBox->addItem(QString::fromUtf8(choice.caption),
                                   QVariant::fromValue<qlonglong>(choice.seconds));
    form->addRow(QStringLiteral("Last working:"), m_workedWithinBox);
    m_countriesEdit = new QLineEdit(this);
    m_countriesEdit->setObjectName(QStringLiteral("countriesEdit"));
    m_countriesEdit->setPlaceholderText(QStringLiteral("any, or codes such as DE,FR"));
    form->addRow(QStringLiteral("Countries:"), m_countriesEdit);
    m_maxLatencyEdit = new QSpinBox(this);
    m_maxLatencyEdit->setObjectName(QStringLiteral("maxLatencyEdit"));
    m_maxLatencyEdit->setRange(0, 600000);
    m_maxLatencyEdit->setSuffix(QStringLiteral(" ms"));
    // Shown in place of the number at the range's minimum, 0, which filter() takes as no limit.
    m_maxLatencyEdit->setSpecialValueText(QStringLiteral("any"));
    form->addRow(QStringLiteral("Highest latency:"), m_maxLatencyEdit);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoadFromPoolDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoadFromPoolDialog::reject);
    layout->addWidget(buttons);
}

// A control left at its neutral value doesn't touch its field, which keeps the default of
// PoolFilter.
std::optional<PoolFilter> LoadFromPoolDialog::filter() const {
    PoolFilter filter;
    filter.rows.workingOnly = m_workingOnlyBox->isChecked();
    // The control counts in percent and the filter in shares: 80 becomes 0.8. Dividing by 100.0
    // avoids an integer division, which would give 0 for everything below 100.
    if (m_minUptimeEdit->value() > 0)
        filter.minUptime = m_minUptimeEdit->value() / 100.0;
    if (const qlonglong seconds = m_workedWithinBox->currentData().toLongLong(); seconds > 0)
        filter.seenWithin = seconds;
    // Blanks alone count as an empty field, so they mean any country and not an error.
    if (const QString countries = m_countriesEdit->text().trimmed(); !countries.isEmpty()) {
        auto codes = countryCodesOf(countries.toStdString());
        // Unreadable codes void the whole filter; leaving them out would quietly load proxies of
        // every country.
        if (!codes)
            return std::nullopt;
        filter.rows.countries = std::move(*codes);
    }
    // Milliseconds become microseconds: 250 turns into 250000. The value is widened before the
    // multiplication, so the product is computed in 64 bits.
    if (m_maxLatencyEdit->value() > 0)
        filter.rows.maxLatencyMicroseconds = std::int64_t(m_maxLatencyEdit->value()) * 1000;
    return filter;
}

void LoadFromPoolDialog::accept() {
    // The filter is built just to see whether the input can be read, and is then dropped.
    if (!filter()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Countries are two-letter codes separated by commas, "
                                       "such as DE,FR."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("countriesErrorBox"));
        box.exec();
        m_countriesEdit->setFocus();
        // Returning without the base class's accept() keeps the dialog open with its input intact.
        return;
    }
    QDialog::accept();
}

} // namespace sievegate
