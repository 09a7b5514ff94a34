#include "gui/run/runsummarycharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

#include "engine/run/runtally.h"
#include "gui/run/runsummarytext.h"

namespace sievegate::runsummarycharts {

namespace {

// Bars a chart shows at most; the rest are summed up as "Other".
constexpr std::size_t mostBars = 10;
// Error texts are cut to this many characters in the captions.
constexpr int captionLength = 48;

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    // Drawn at once: a summary is looked at, not watched grow.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

QString cut(const QString& text) {
    return text.size() <= captionLength ? text : text.left(captionLength - 1) + QChar(0x2026);
}

// One set of bars under captions; horizontal: bars from the left, the first
// caption on top.
QChart* barChart(const QString& title, const QStringList& captions,
                 const std::vector<double>& values, bool horizontal, const QString& valueTitle) {
    QChart* chart = newChart(title);
    auto* set = new QBarSet(valueTitle);
    QStringList shown = captions;
    std::vector<double> ordered = values;
    if (horizontal) {
        std::reverse(shown.begin(), shown.end());
        std::reverse(ordered.begin(), ordered.end());
    }
    for (double value : ordered)
        set->append(value);
    QAbstractBarSeries* series = horizontal
                                     ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(shown.isEmpty() ? QStringList{QStringLiteral("(none)")} : shown);
    auto* axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTitleText(valueTitle);
    const double top = values.empty() ? 1.0 : *std::max_element(values.begin(), values.end());
    axis->setRange(0, std::max(1.0, top * 1.05));
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(axis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(axis);
    return chart;
}

} // namespace

QChart* outcomes(const RunTally& tally) {
    QStringList captions;
    std::vector<double> values;
    for (const RunTally::Count& outcome : tally.outcomes(mostBars)) {
        captions << cut(QString::fromStdString(outcome.name)) + QStringLiteral(": ") +
                        countAndShare(outcome.count, tally.rows());
        values.push_back(static_cast<double>(outcome.count));
    }
    return barChart(QStringLiteral("Outcome"), captions, values, true, QStringLiteral("Rows"));
}

QChart* latency(const RunTally& tally) {
    QChart* chart = newChart(QStringLiteral("Latency of the working rows"));
    const std::vector<RunTally::LatencyBar> bars = tally.latencyHistogram(30);
    auto* histogram = new QLineSeries;
    histogram->setName(QStringLiteral("Rows"));
    std::size_t highest = 1;
    // The bars as a step line: up, across and down for each.
    for (const RunTally::LatencyBar& bar : bars) {
        const double from = static_cast<double>(bar.from) / 1000.0;
        const double to = static_cast<double>(bar.to) / 1000.0;
        const auto count = static_cast<double>(bar.count);
        histogram->append(from, 0);
        histogram->append(from, count);
        histogram->append(to, count);
        histogram->append(to, 0);
        highest = std::max(highest, bar.count);
    }
    chart->addSeries(histogram);
    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(QStringLiteral("ms"));
    xAxis->setLabelFormat(QStringLiteral("%.0f"));
    xAxis->setRange(0, bars.empty() ? 1.0 : static_cast<double>(bars.back().to) / 1000.0);
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(QStringLiteral("Rows"));
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    yAxis->setRange(0, static_cast<double>(highest) * 1.1);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    histogram->attachAxis(xAxis);
    histogram->attachAxis(yAxis);
    if (tally.latencyRows() > 0) {
        // The median and the 90th percentile as upright lines, named in the legend.
        const struct {
            const char* name;
            double fraction;
            Qt::PenStyle style;
        } marks[] = {{"median", 0.5, Qt::SolidLine}, {"90th percentile", 0.9, Qt::DashLine}};
        for (const auto& mark : marks) {
            const std::int64_t at = tally.latencyPercentile(mark.fraction);
            auto* line = new QLineSeries;
            line->setName(QLatin1String(mark.name) + QLatin1Char(' ') + latencyText(at));
            const double x = std::min(static_cast<double>(at) / 1000.0, xAxis->max());
            line->append(x, 0);
            line->append(x, static_cast<double>(highest) * 1.1);
            QPen pen(Qt::red);
            pen.setWidth(2);
            pen.setStyle(mark.style);
            line->setPen(pen);
            chart->addSeries(line);
            line->attachAxis(xAxis);
            line->attachAxis(yAxis);
        }
        chart->legend()->show();
        chart->legend()->setAlignment(Qt::AlignTop);
    }
    return chart;
}

QChart* countries(const RunTally& tally) {
    QStringList captions;
    std::vector<double> values;
    for (const RunTally::Count& country : tally.countries(mostBars)) {
        captions << (country.name.empty() ? QStringLiteral("unknown")
                                          : QString::fromStdString(country.name));
        values.push_back(static_cast<double>(country.count));
    }
    return barChart(QStringLiteral("Working rows by country"), captions, values, false,
                    QStringLiteral("Rows"));
}

QChart* anonymity(const RunTally& tally) {
    const char* const names[] = {"Unknown", "Transparent", "Anonymous", "Elite"};
    QStringList captions;
    std::vector<double> values;
    for (int grade = 3; grade >= 0; --grade) {
        captions << QLatin1String(names[grade]);
        values.push_back(static_cast<double>(tally.anonymity()[static_cast<std::size_t>(grade)]));
    }
    return barChart(QStringLiteral("Working rows by anonymity"), captions, values, false,
                    QStringLiteral("Rows"));
}

QChart* sources(const RunTally& tally, const std::vector<std::string>& names) {
    QStringList captions;
    std::vector<double> values;
    const std::vector<RunTally::SourceCount>& counts = tally.sources();
    for (std::size_t i = 0; i < counts.size() && captions.size() < static_cast<int>(mostBars);
         ++i) {
        if (counts[i].rows == 0)
            continue;
        const QString name =
            i < names.size() ? QString::fromStdString(names[i]) : QStringLiteral("Added");
        captions << cut(name) + QStringLiteral(": ") +
                        countAndShare(counts[i].working, counts[i].rows);
        values.push_back(100.0 * static_cast<double>(counts[i].working) /
                         static_cast<double>(counts[i].rows));
    }
    QChart* chart = barChart(QStringLiteral("Working share per source"), captions, values, true,
                             QStringLiteral("% working"));
    return chart;
}

} // namespace sievegate::runsummarycharts
