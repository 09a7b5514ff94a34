/*
 * Writes a tally's counts as text in the default locale. runSummaryTables gathers lines for
 * tab-separated tables, using the small helpers for numbers, shares and latencies. The charts take
 * countAndShare and latencyText for their captions too, so a change to either shows there as well.
 */
#include "gui/run/runsummarytext.h"

#include <QLocale>
#include <QStringList>

#include "engine/run/runtally.h"

namespace sievegate {

namespace {

// The index is the grade by which tally.anonymity() is read below, so the order must match it.
const char* const anonymityCaptions[] = {"Unknown", "Transparent", "Anonymous", "Elite"};

QString number(std::size_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
}

QString share(std::size_t count, std::size_t total) {
    // An empty total yields 0.0% instead of a division by zero; 1 of 3 yields 33.3%.
    const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(count) / total;
    return QLocale().toString(percent, 'f', 1) + QLatin1Char('%');
}

} // namespace

std::size_t sourcesWithRows(const RunTally& tally) {
    std::size_t count = 0;
    for (const RunTally::SourceCount& source : tally.sources())
        count += source.rows > 0 ? 1 : 0;
    return count;
}

QString countAndShare(std::size_t count, std::size_t total) {
    return QStringLiteral("%1 (%2)").arg(number(count), share(count, total));
}

QString latencyText(std::int64_t microseconds) {
    const double ms = static_cast<double>(microseconds) / 1000.0;
    // The choice is made before rounding: 9,400 microseconds become 9.4 ms and 12,600 become 13
    // ms, but 9,990 become 10.0 ms.
    return QLocale().toString(ms, 'f', ms < 10 ? 1 : 0) + QStringLiteral(" ms");
}

QString runSummaryTables(const RunTally& tally, const std::vector<std::string>& sourceNames) {
    QStringList lines;
    const QChar tab(QLatin1Char('\t'));
    lines << QStringLiteral("Outcome\tRows\tShare");
    for (const RunTally::Count& outcome : tally.outcomes())
        lines << QString::fromStdString(outcome.name) + tab + number(outcome.count) + tab +
                     share(outcome.count, tally.rows());
    lines << QString();

    lines << QStringLiteral("Latency of the working rows");
    if (tally.latencyRows() == 0) {
        lines << QStringLiteral("No working row was timed.");
    } else {
        lines << QStringLiteral("Median\t") + latencyText(tally.latencyPercentile(0.5));
        lines << QStringLiteral("90th percentile\t") + latencyText(tally.latencyPercentile(0.9));
        lines << QStringLiteral("From\tTo\tRows");
        const std::vector<RunTally::LatencyBar> bars = tally.latencyHistogram(20);
        for (std::size_t i = 0; i < bars.size(); ++i)
            lines << latencyText(bars[i].from) + tab +
                         (i + 1 == bars.size() ? QStringLiteral("and slower")
                                               : latencyText(bars[i].to)) +
                         tab + number(bars[i].count);
    }
    lines << QString();

    lines << QStringLiteral("Country\tWorking rows\tShare");
    // Country and anonymity shares are parts of the working rows, unlike the outcome shares above,
    // which are parts of tally.rows().
    for (const RunTally::Count& country : tally.countries())
        lines << (country.name.empty() ? QStringLiteral("unknown")
                                       : QString::fromStdString(country.name)) +
                     tab + number(country.count) + tab + share(country.count, tally.working());
    lines << QString();

    lines << QStringLiteral("Anonymity\tWorking rows\tShare");
    for (int grade = 3; grade >= 0; --grade) {
        const std::size_t count = tally.anonymity()[static_cast<std::size_t>(grade)];
        lines << QLatin1String(anonymityCaptions[grade]) + tab + number(count) + tab +
                     share(count, tally.working());
    }

    const std::vector<RunTally::SourceCount>& sources = tally.sources();
    // Sources without rows don't count here, so row counts of 0, 40 and 0 produce no table: there
    // is nothing to compare.
    if (sourcesWithRows(tally) > 1) {
        lines << QString();
        lines << QStringLiteral("Source\tRows\tWorking\tWorking share");
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].rows == 0)
                continue;
            // Names and sources are matched by position; a source past the end of the names is
            // listed as "Added".
            const QString name = i < sourceNames.size() ? QString::fromStdString(sourceNames[i])
                                                        : QStringLiteral("Added");
            lines << name + tab + number(sources[i].rows) + tab + number(sources[i].working) + tab +
                         share(sources[i].working, sources[i].rows);
        }
    }
    // Joining puts breaks between lines only, so the last line needs its own. The empty strings
    // added above become the blank lines between tables.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace sievegate
