#pragma once

#include <QString>
#include <QWidget>

#include "engine/export/rowfilter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace sievegate {

// The bar above the list that chooses which rows it shows: by status, lowest
// anonymity, countries, highest latency and a text in the entry. Hidden rows
// stay in the list. Below the controls it tells how many rows are shown and
// what the last run found, with a link to that run's summary. Esc closes it;
// the filter stays set.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    // The filter the controls set; a country list that is not (yet) a list of
    // two-letter codes filters nothing.
    RowFilter filter() const;

    // What the controls hold, as texts that setControls takes back: for the
    // window's state between starts.
    struct Controls {
        int status = 0;
        int anonymity = 0;
        QString countries;
        int latencyMilliseconds = 0;
        QString entryText;
    };
    Controls controls() const;
    void setControls(const Controls& controls);

    // "N of M shown", or empty when the filter passes every row.
    void setShownCount(const QString& text);
    QString shownCount() const;
    // The last run's counts, or empty when there is no run to tell of.
    void setRunSummary(const QString& text);

    // Gives the keyboard to the first control.
    void focusControls();

signals:
    // The filter changed; typing is waited out before this comes.
    void filterChanged();
    // The user asked to close the bar (Esc).
    void closeRequested();
    // The user followed the run summary's link.
    void runSummaryRequested();

private:
    void textEdited();

    QComboBox* m_statusBox = nullptr;
    QComboBox* m_anonymityBox = nullptr;
    QLineEdit* m_countryEdit = nullptr;
    QSpinBox* m_latencyBox = nullptr;
    QLineEdit* m_entryEdit = nullptr;
    QLabel* m_shownCount = nullptr;
    QLabel* m_runSummary = nullptr;
    QTimer* m_typingPause = nullptr;
};

} // namespace sievegate
