/*
 * Turns a run's tally into Qt charts. Four of them collect captions and values in reading order
 * and pass them to barChart; latency draws its histogram as a step line and adds marker lines.
 * Value axes come from roundAxis, which has niceStep choose the distance between ticks. An axis
 * must be added to the chart before a series is attached to it. The chart owns the series and axes
 * added to it, while the chart itself is returned without a parent, for the caller to own.
 */
#include "gui/run/runsummarycharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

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

// A step of 1, 2 or 5 times a power of ten, at least wanted and at least least.
double niceStep(double wanted, double least) {
    double power = 1;
    // The two loops look for the largest power of ten not above wanted, first upwards from 1, then
    // downwards, where the descent ends once least is reached. A wanted step of 34 gives power 10,
    // and 0.25 with a least of 0.1 gives 0.1.
    while (power * 10 <= wanted)
        power *= 10;
    while (power > wanted && power > least)
        power /= 10;
    // Ten times power lies above wanted, so the last candidate fits when the others fall short: 34
    // becomes 50, 0.25 becomes 0.5, and 7 becomes 10.
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= wanted)
            return std::max(step * power, least);
    return std::max(10 * power, least);
}

// A value axis from 0 to past top, with round ticks about five apart; counts
// never get ticks between whole numbers.
QValueAxis* roundAxis(double top, const QString& title, double leastStep) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // A top below 1 counts as 1, so an empty tally still gets an axis with some length.
    const double step = niceStep(std::max(top, 1.0) / 5.0, leastStep);
    // The anchor and the interval take effect with dynamic ticks; fixed ticks would divide the
    // range by a tick count instead.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // The end is the first tick at or past top plus 5%. A top of 100 has step 20, and 105 is
    // rounded up to 120; a top of 0 with a least step of 1 gives the range 0 to 2.
    axis->setRange(0, std::ceil(std::max(top, 1.0) * 1.05 / step) * step);
    axis->setLabelFormat(step < 1 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    return axis;
}

QString cut(const QString& text) {
    // The ellipsis counts towards the limit: a text of 60 characters keeps its first 47 and ends
    // up 48 long.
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
    // Qt places the first category of a horizontal chart at the bottom. Captions and values are
    // reversed together, so that the first caption comes out on top and still belongs to its bar.
    if (horizontal) {
        std::reverse(shown.begin(), shown.end());
        std::reverse(ordered.begin(), ordered.end());
    }
    for (double value : ordered)
        set->append(value);
    // The casts are needed because the two series classes share a base but don't convert to each
    // other, so the conditional would have no common type.
    QAbstractBarSeries* series = horizontal
                                     ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideBase);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(shown.isEmpty() ? QStringList{QStringLiteral("(none)")} : shown);
    // With no values there is no largest element to read, so the axis is laid out for a top of 1
    // beside the "(none)" category.
    const double top = values.empty() ? 1.0 : *std::max_element(values.begin(), values.end());
    QValueAxis* axis = roundAxis(top, valueTitle, 1);
    series->setLabelsPrecision(3);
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
        // The share is taken of tally.rows(), so 120 rows out of 1,000 are captioned with 12.0%.
        captions << cut(QString::fromStdString(outcome.name)) + QStringLiteral(" \u00b7 ") +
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
    // Starting at 1 gives the vertical axis a height even when there are no bars.
    std::size_t highest = 1;
    // The bars as a step line: up, across and down for each.
    for (const RunTally::LatencyBar& bar : bars) {
        const double from = static_cast<double>(bar.from) / 1000.0;
        const double to = static_cast<double>(bar.to) / 1000.0;
        const auto count = static_cast<double>(bar.count);
        // A bar from 2,000 to 3,000 microseconds with 7 rows becomes the points (2, 0), (2, 7),
        // (3, 7) and (3, 0). Returning to 0 after each bar draws the sides between neighbours.
        histogram->append(from, 0);
        histogram->append(from, count);
        histogram->append(to, count);
        histogram->append(to, 0);
        highest = std::max(highest, bar.count);
    }
    chart->addSeries(histogram);
    // Dividing by 1.05 cancels the headroom that roundAxis adds, since nothing is drawn past the
    // last bar. If that bar ends at 290 ms the axis stops at 300, where the headroom would have
    // pushed it to 400.
    QValueAxis* xAxis =
        roundAxis(bars.empty() ? 1.0 : static_cast<double>(bars.back().to) / 1000.0 / 1.05,
                  QStringLiteral("ms"), 0.1);
    QValueAxis* yAxis = roundAxis(static_cast<double>(highest), QStringLiteral("Rows"), 1);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    histogram->attachAxis(xAxis);
    histogram->attachAxis(yAxis);
    // Without a timed row there is no percentile to mark, and the legend stays hidden as newChart
    // left it.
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
            // A percentile past the end of the axis is drawn at its right edge; the legend still
            // gives the real latency.
            const double x = std::min(static_cast<double>(at) / 1000.0, xAxis->max());
            line->append(x, 0);
            line->append(x, yAxis->max());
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
    // Counting down puts "Elite" on top. The grade indexes both names and the tally's counts, so
    // the two must keep the same order.
    for (int grade = 3; grade >= 0; --grade) {
        captions << QLatin1String(names[grade]);
        values.push_back(static_cast<double>(tally.anonymity()[static_cast<std::size_t>(grade)]));
    }
    return barChart(QStringLiteral("Working rows by anonymity"), captions, values, true,
                    QStringLiteral("Rows"));
}

QChart* sources(const RunTally& tally, const std::vector<std::string>& names) {
    QStringList captions;
    std::vector<double> values;
    const std::vector<RunTally::SourceCount>& counts = tally.sources();
    // The limit is on the bars made, not on i, so sources without rows don't use up a place. Once
    // ten bars exist, the remaining sources are left out.
    for (std::size_t i = 0; i < counts.size() && captions.size() < static_cast<int>(mostBars);
         ++i) {
        if (counts[i].rows == 0)
            continue;
        const QString name =
            i < names.size() ? QString::fromStdString(names[i]) : QStringLiteral("Added");
        captions << cut(name) + QStringLiteral(" \u00b7 ") +
                        countAndShare(counts[i].working, counts[i].rows);
        // The check above rules out a division by zero. 30 working rows of 120 give a bar of 25,
        // while the caption carries the count as well.
        values.push_back(100.0 * static_cast<double>(counts[i].working) /
                         static_cast<double>(counts[i].rows));
    }
    QChart* chart = barChart(QStringLiteral("Working share per source"), captions, values, true,
                             QStringLiteral("% working"));
    return chart;
}

} // namespace sievegate::runsummarycharts
