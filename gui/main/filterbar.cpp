#include "gui/main/filterbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <optional>
#include <vector>

namespace sievegate {

namespace {

// How long typing must pause before the list is filtered by what was typed.
constexpr int typingPauseMilliseconds = 250;

// The status box's items, in order.
const std::optional<RowStatus> statusChoices[] = {std::nullopt, RowStatus::Success,
                                                  RowStatus::Failed, RowStatus::NotChecked};
// The anonymity box's items, in order.
const Anonymity anonymityChoices[] = {Anonymity::Unknown, Anonymity::Transparent,
                                      Anonymity::Anonymous, Anonymity::Elite};

} // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    // The window may be narrower than all the controls: they are cut off at
    // the right rather than holding the window wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 0, 3, 3);
    row->setSpacing(4);
    const auto label = [&](const char* text, QWidget* buddy) {
        auto* caption = new QLabel(QLatin1String(text), this);
        caption->setBuddy(buddy);
        row->addWidget(caption);
        row->addWidget(buddy);
    };

    m_statusBox = new QComboBox(this);
    m_statusBox->setObjectName(QStringLiteral("statusFilterBox"));
    m_statusBox->addItems({QStringLiteral("All"), QStringLiteral("Working"),
                           QStringLiteral("Failed"), QStringLiteral("Not Checked")});
    label("Sho&w:", m_statusBox);

    m_anonymityBox = new QComboBox(this);
    m_anonymityBox->setObjectName(QStringLiteral("anonymityFilterBox"));
    m_anonymityBox->addItems({QStringLiteral("Any"), QStringLiteral("Transparent"),
                              QStringLiteral("Anonymous"), QStringLiteral("Elite")});
    m_anonymityBox->setToolTip(
        QStringLiteral("The least anonymity a row must have: Elite above Anonymous above "
                       "Transparent. Rows that could not be graded show only with Any."));
    label("A&nonymity:", m_anonymityBox);

    m_countryEdit = new QLineEdit(this);
    m_countryEdit->setObjectName(QStringLiteral("countryFilterEdit"));
    m_countryEdit->setPlaceholderText(QStringLiteral("DE,NL"));
    m_countryEdit->setToolTip(QStringLiteral("Two-letter country codes, separated by commas"));
    m_countryEdit->setMaximumWidth(80);
    label("C&ountries:", m_countryEdit);

    m_latencyBox = new QSpinBox(this);
    m_latencyBox->setObjectName(QStringLiteral("latencyFilterBox"));
    m_latencyBox->setRange(0, 3600000);
    m_latencyBox->setSingleStep(100);
    m_latencyBox->setSpecialValueText(QStringLiteral("Any"));
    m_latencyBox->setSuffix(QStringLiteral(" ms"));
    label("Latenc&y up to:", m_latencyBox);

    m_entryEdit = new QLineEdit(this);
    m_entryEdit->setObjectName(QStringLiteral("entryFilterEdit"));
    m_entryEdit->setPlaceholderText(QStringLiteral("Text in the proxy server"));
    m_entryEdit->setClearButtonEnabled(true);
    label("F&ind:", m_entryEdit);

    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(typingPauseMilliseconds);
    connect(m_typingPause, &QTimer::timeout, this, &FilterBar::filterChanged);

    connect(m_statusBox, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(m_anonymityBox, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(m_latencyBox, &QSpinBox::valueChanged, this, &FilterBar::textEdited);
    connect(m_countryEdit, &QLineEdit::textChanged, this, &FilterBar::textEdited);
    connect(m_entryEdit, &QLineEdit::textChanged, this, &FilterBar::textEdited);
}

void FilterBar::textEdited() {
    m_typingPause->start();
}

RowFilter FilterBar::filter() const {
    RowFilter filter;
    filter.status = statusChoices[std::max(0, m_statusBox->currentIndex())];
    filter.leastAnonymity = anonymityChoices[std::max(0, m_anonymityBox->currentIndex())];
    if (std::optional<std::vector<std::string>> codes =
            countryCodesOf(m_countryEdit->text().toStdString()))
        filter.countries = std::move(*codes);
    if (m_latencyBox->value() > 0)
        filter.maxLatencyMicroseconds = std::int64_t{m_latencyBox->value()} * 1000;
    filter.entryText = m_entryEdit->text().toStdString();
    return filter;
}

} // namespace sievegate
