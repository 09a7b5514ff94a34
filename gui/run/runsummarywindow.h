#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;

namespace sievegate {

class RunTally;

// "Run Summary": the last run in charts, drawn from the counts gathered as its
// rows finished (RunTally), so that a run of a million rows shows at once: the
// outcome by error text, the working rows' latencies with the median and the
// 90th percentile marked, the working rows by country and by anonymity, and
// for a list from several sources the working share of each. "Copy" puts the
// tables on the clipboard as text, "Save Image..." writes the charts as PNG.
class RunSummaryWindow : public QWidget {
    Q_OBJECT
public:
    explicit RunSummaryWindow(QWidget* parent = nullptr);

    // The run to show (null: none yet), and the names of the list's sources
    // by index.
    void showTally(std::shared_ptr<const RunTally> tally, std::vector<std::string> sourceNames);

    // The tables as "Copy" puts them on the clipboard.
    QString tablesText() const;
    // Writes the charts as a PNG file; false when it could not be written.
    bool saveImage(const QString& fileName) const;

private:
    void copyTables() const;
    void saveImageFromDialog();
    void clearCharts();

    std::shared_ptr<const RunTally> m_tally;
    std::vector<std::string> m_sourceNames;
    QLabel* m_heading = nullptr;
    QWidget* m_chartArea = nullptr;
    QGridLayout* m_charts = nullptr;
    QString m_lastImageName;
};

} // namespace sievegate
