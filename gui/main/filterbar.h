#pragma once

#include <QWidget>

#include "engine/export/rowfilter.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace sievegate {

// The bar above the list that chooses which rows it shows: by status, lowest
// anonymity, countries, highest latency and a text in the entry. Hidden rows
// stay in the list.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    // The filter the controls set; a country list that is not (yet) a list of
    // two-letter codes filters nothing.
    RowFilter filter() const;

signals:
    // The filter changed; typing is waited out before this comes.
    void filterChanged();

private:
    void textEdited();

    QComboBox* m_statusBox = nullptr;
    QComboBox* m_anonymityBox = nullptr;
    QLineEdit* m_countryEdit = nullptr;
    QSpinBox* m_latencyBox = nullptr;
    QLineEdit* m_entryEdit = nullptr;
    QTimer* m_typingPause = nullptr;
};

} // namespace sievegate
