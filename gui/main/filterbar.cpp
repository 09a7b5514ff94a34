/*
 * Holds the controls that narrow a list of rows and builds a RowFilter from their present state
 * whenever filter() is called. The filter settings live only in the widgets, so there is no second
 * copy to keep in step. A choice in the status or anonymity box emits filterChanged at once, while
 * edits of the texts and the latency go through a timer that emits it after a pause. controls()
 * and setControls() carry the raw settings out and back in, and setControls() ends with an
 * immediate filterChanged.
 */
#include "gui/main/filterbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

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
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(3, 0, 3, 3);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    rows->addLayout(row);
    // Puts a caption and its control into the row, so the order of the calls is the order on
    // screen. The buddy link lets the letter after "&" move the focus to the control; each caption
    // therefore uses a different letter.
    const auto label = [&](const char* text, QWidget* buddy) {
        auto* caption = new QLabel(QLatin1String(text), this);
        caption->setBuddy(buddy);
        row->addWidget(caption);
        row->addWidget(buddy);
    };

    m_statusBox = new QComboBox(this);
    m_statusBox->setObjectName(QStringLiteral("statusFilterBox"));
    // filter() uses the index to look up statusChoices, so an item added or moved here needs the
    // same change there.
    m_statusBox->addItems({QStringLiteral("All"), QStringLiteral("Working"),
                           QStringLiteral("Failed"), QStringLiteral("Not Checked")});
    label("Sho&w:", m_statusBox);

    m_anonymityBox = new QComboBox(this);
    m_anonymityBox->setObjectName(QStringLiteral("anonymityFilterBox"));
    // These items match anonymityChoices by position; "Any" stands for Anonymity::Unknown.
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
    // The special text replaces the number at the minimum of the range, so 0 reads "Any", and
    // filter() sets no limit for it.
    m_latencyBox->setSpecialValueText(QStringLiteral("Any"));
    m_latencyBox->setSuffix(QStringLiteral(" ms"));
    label("Latenc&y up to:", m_latencyBox);

    m_entryEdit = new QLineEdit(this);
    m_entryEdit->setObjectName(QStringLiteral("entryFilterEdit"));
    m_entryEdit->setPlaceholderText(QStringLiteral("Text in the proxy server"));
    m_entryEdit->setClearButtonEnabled(true);
    label("F&ind:", m_entryEdit);

    // The counts: the rows shown, the last run's summary with its link.
    auto* counts = new QHBoxLayout;
    counts->setSpacing(12);
    rows->addLayout(counts);
    m_shownCount = new QLabel(this);
    m_shownCount->setObjectName(QStringLiteral("shownCount"));
    counts->addWidget(m_shownCount);
    m_runSummary = new QLabel(this);
    m_runSummary->setObjectName(QStringLiteral("runSummary"));
    m_runSummary->setTextFormat(Qt::RichText);
    m_runSummary->setToolTip(QStringLiteral("Run Summary..."));
    // QLabel reports a clicked link here instead of opening it, because opening external links is
    // off by default.
    connect(m_runSummary, &QLabel::linkActivated, this, &FilterBar::runSummaryRequested);
    counts->addWidget(m_runSummary);
    counts->addStretch(1);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc counts only while the focus is on the bar or a control in it, so it stays free for the
    // rest of the window.
    close->setContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, &FilterBar::closeRequested);

    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(typingPauseMilliseconds);
    connect(m_typingPause, &QTimer::timeout, this, &FilterBar::filterChanged);

    connect(m_statusBox, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    connect(m_anonymityBox, &QComboBox::currentIndexChanged, this, &FilterBar::filterChanged);
    // The spin box waits like the text fields because it reports each digit: typing 1500 passes
    // through 1, 15 and 150.
    connect(m_latencyBox, &QSpinBox::valueChanged, this, &FilterBar::textEdited);
    connect(m_countryEdit, &QLineEdit::textChanged, this, &FilterBar::textEdited);
    connect(m_entryEdit, &QLineEdit::textChanged, this, &FilterBar::textEdited);
}

void FilterBar::textEdited() {
    // Starting a running timer begins its wait again. Edits at 0, 100 and 200 ms thus give one
    // filterChanged, at about 450 ms.
    m_typingPause->start();
}

RowFilter FilterBar::filter() const {
    RowFilter filter;
    // A combo box without a current item reports -1, which is treated as the first choice.
    filter.status = statusChoices[std::max(0, m_statusBox->currentIndex())];
    filter.leastAnonymity = anonymityChoices[std::max(0, m_anonymityBox->currentIndex())];
    // When countryCodesOf() returns no value, the countries keep the default of a new RowFilter.
    if (std::optional<std::vector<std::string>> codes =
            countryCodesOf(m_countryEdit->text().toStdString()))
        filter.countries = std::move(*codes);
    // The value is widened before multiplying because the box's maximum of 3600000 ms becomes
    // 3600000000 microseconds, more than a 32-bit int holds.
    if (m_latencyBox->value() > 0)
        filter.maxLatencyMicroseconds = std::int64_t{m_latencyBox->value()} * 1000;
    filter.entryText = m_entryEdit->text().toStdString();
    return filter;
}

FilterBar::Controls FilterBar::controls() const {
    // The values are matched to the members of Controls by position, so their order matters.
    return {m_statusBox->currentIndex(), m_anonymityBox->currentIndex(), m_countryEdit->text(),
            m_latencyBox->value(), m_entryEdit->text()};
}

void FilterBar::setControls(const Controls& controls) {
    // An index outside the box's items is ignored and the present choice stays.
    const auto choose = [](QComboBox* box, int index) {
        if (index >= 0 && index < box->count())
            box->setCurrentIndex(index);
    };
    choose(m_statusBox, controls.status);
    choose(m_anonymityBox, controls.anonymity);
    m_countryEdit->setText(controls.countries);
    m_latencyBox->setValue(controls.latencyMilliseconds);
    m_entryEdit->setText(controls.entryText);
    // At once, not after the pause for typing.
    m_typingPause->stop();
    // The texts and the latency may have started the timer, and stopping it avoids a late second
    // signal. A box whose choice changed has already signalled by itself, before the later
    // controls were set; this signal comes when all are in place, even if nothing changed.
    emit filterChanged();
}

void FilterBar::setShownCount(const QString& text) {
    m_shownCount->setText(text);
    m_shownCount->setVisible(!text.isEmpty());
}

QString FilterBar::shownCount() const {
    return m_shownCount->text();
}

void FilterBar::setRunSummary(const QString& text) {
    // The text is escaped so that "<" or "&" in it shows as typed instead of being read as markup.
    // Empty text gives no link at all, and the label is hidden.
    m_runSummary->setText(
        text.isEmpty() ? QString()
                       : QStringLiteral("<a href=\"summary\">%1</a>").arg(text.toHtmlEscaped()));
    m_runSummary->setVisible(!text.isEmpty());
}

void FilterBar::focusControls() {
    m_entryEdit->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    m_entryEdit->selectAll();
}

} // namespace sievegate
