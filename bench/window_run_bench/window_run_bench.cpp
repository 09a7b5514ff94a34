// A check run of 10,000 rows from the main window, against loopback peers (one
// page peer as the working proxy, a closed port as the refusing one), next to
// sievegate-check on the same list in the same run. Measures rows per second
// of both, how long the main thread spent on the batches in which the results
// of a run reach the list, and the longest gap between ticks of a 1 ms timer
// (how long the window could not react).
//   window_run_bench <path of sievegate-check> [rows] [rounds] [options]
//   --delay-ms N: the page peer answers N ms after the request (a slow proxy);
//     the closed port still refuses at once.
//   --mode multi|sequential|both (default both).
//   --parallel N: the ParallelChecks setting of the window's runs (0, automatic,
//     by default).
//   --list-steps: the list is loaded as a drop of the list file, and after the
//     run the list is sorted and filtered; each step's longest gap of a 1 ms
//     timer is printed.
//   WINDOW_RUN_BENCH_HIDDEN=1: the window is not shown (no painting at all).
//   WINDOW_RUN_BENCH_NO_CLI=1: sievegate-check does not run (its figures read 0).
//   WINDOW_RUN_BENCH_STEPS_ONLY=1 (with --list-steps): the list steps right
//     after the load, then the bench ends; no run.
//   window_run_bench --pose SECONDS: a finished run of 40 rows and the result
//   viewer of its first row, left on screen for a screenshot.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processmemory.h"
#include "bench/window_run_bench/windowsteps.h"
#include "engine/platform/memoryarenas.h"
#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/sievegateapplication.h"
#include "gui/run/runcontrol.h"
#include "tests/gui/run/pageserver.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

namespace {

// A part of the main window, by its object name; a missing part ends the
// bench with its name.
template <class T> T* part(const MainWindow& window, const char* name) {
    return testsupport::namedChild<T>(&window, name);
}

using Clock = std::chrono::steady_clock;
std::string testUrl = "http://origin.test/";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the event loop until the window has no run left (checked every 20 ms).
void waitForIdle(MainWindow& window) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (window.runControl()->activeRuns() == 0)
            loop.quit();
    });
    check.start(20);
    loop.exec();
}

struct WindowRound {
    double seconds = 0;
    double longestGapMs = 0;
    std::size_t batches = 0, batchEvents = 0;
    double meanBatchMs = 0, longestBatchMs = 0;
    double longestBusyGapMs = 0; // the longest gap's main-thread CPU time
    double mainCpuMs = 0;        // main-thread CPU time over the whole run
    std::size_t successes = 0;
    // Resident memory with the list loaded, and the process's peak so far.
    double emptyMb = 0, loadedMb = 0, peakMb = 0;
};

// listFile: when not empty, the rows are loaded from it as a drop does, and
// the list-wide steps are measured after the run.
WindowRound runWindow(const std::vector<std::string>& entries, bool multiThread, int parallelChecks,
                      const std::string& listFile = {}) {
    SettingsValues settings;
    settings.testUrl = testUrl;
    settings.multiThread = multiThread;
    settings.parallelChecks = parallelChecks;
    replaceSettings(settings);

    MainWindow window;
    if (!std::getenv("WINDOW_RUN_BENCH_HIDDEN"))
        window.show();
    QCoreApplication::processEvents();
    replaceSettings(settings); // creating the window read settings.ini
    const long emptyKib = bench::residentKib();
    if (!listFile.empty()) {
        printWindowStep(measureLoad(window, listFile));
    } else {
        window.model()->appendBy([&](ProxyList& list) {
            std::vector<ProxyEntry> copy;
            copy.reserve(entries.size());
            for (const std::string& entry : entries)
                copy.push_back(ProxyEntry::fromCaption(entry));
            list.appendEntries(std::move(copy));
        });
    }
    QCoreApplication::processEvents();

    const long loadedKib = bench::residentKib();
    if (!listFile.empty() && std::getenv("WINDOW_RUN_BENCH_STEPS_ONLY")) {
        // The list steps on the loaded list, without a run: for a profile of
        // the steps alone.
        measureListSteps(window);
        std::exit(0);
    }

    // The run, with the longest time the event loop could not serve a 1 ms timer.
    double startMs = 0; // the click on "Start" alone: the run's queue is made in it
    const WindowStep run = measureWindowStep(
        "run",
        [&] {
            QElapsedTimer start;
            start.start();
            part<QPushButton>(window, "startButton")->click();
            startMs = static_cast<double>(start.nsecsElapsed()) / 1e6;
        },
        [&] { return window.runControl()->activeRuns() == 0; });

    WindowRound round;
    round.seconds = run.seconds;
    const RunControl::BatchTimes& batches = window.runControl()->batchTimes();
    round.batches = batches.count;
    round.batchEvents = batches.events;
    round.meanBatchMs = batches.count ? ms(batches.total) / batches.count : 0;
    round.longestBatchMs = ms(batches.longest);
    round.longestGapMs = run.longestGapMs;
    round.longestBusyGapMs = run.longestBusyGapMs;
    round.mainCpuMs = run.mainCpuMs;
    for (const auto& row : window.model()->list().rows())
        round.successes += row.status == RowStatus::Success;
    round.emptyMb = static_cast<double>(emptyKib) / 1024.0;
    round.loadedMb = static_cast<double>(loadedKib) / 1024.0;
    round.peakMb = static_cast<double>(bench::peakResidentKib()) / 1024.0;
    if (!listFile.empty()) {
        std::printf("  run: %.2f s, longest gap of a 1 ms timer %.2f ms (the click on Start %.2f "
                    "ms)\n",
                    round.seconds, round.longestGapMs, startMs);
        measureListSteps(window);
    }
    return round;
}

struct CliRun {
    double seconds = 0;
    double peakMb = 0; // 0: not measured (no /usr/bin/time)
};

CliRun runCli(const QString& program, const QString& listFile, bool multiThread,
              int parallelChecks) {
    QStringList arguments{"--test-url", QString::fromStdString(testUrl), "-o", "/dev/null",
                          listFile};
    if (!multiThread)
        arguments.prepend("--sequential");
    else
        arguments = QStringList{"-j", QString::number(parallelChecks)} + arguments;
    // Its peak memory through /usr/bin/time: a child's own maximum, as the
    // kernel keeps it, also counts the pages it shared with this process
    // before it started the program.
    QTemporaryDir folder;
    const QString timeFile = folder.filePath("time.txt");
    QString started = program;
    if (QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()) {
        arguments = QStringList{"-f", "%M", "-o", timeFile, program} + arguments;
        started = QStringLiteral("/usr/bin/time");
    }
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point begun = Clock::now();
    process.start(started, arguments);
    process.waitForFinished(-1);
    const Clock::time_point ended = Clock::now();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "sievegate-check failed (exit %d)\n", process.exitCode());
    CliRun run;
    run.seconds = seconds(ended - begun);
    std::ifstream time(timeFile.toStdString());
    long peakKib = 0;
    if (time >> peakKib)
        run.peakMb = static_cast<double>(peakKib) / 1024.0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A finished whole-list run, then "Show Result" on two successful rows; the
// windows stay up for the given time.
int pose(int secondsShown) {
    testsupport::PageServer live(
        "<!DOCTYPE html>\n<html>\n<head><title>Origin</title></head>\n<body>\n"
        "  <h1>Sievegate origin</h1>\n  <p class=\"note\">It works.</p>\n</body>\n</html>\n");
    const std::uint16_t closed = testsupport::PageServer::closedPort();
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    SettingsValues settings;
    settings.testUrl = testUrl;
    replaceSettings(settings);
    for (int i = 0; i < 40; ++i)
        window.model()->appendEntry(ProxyEntry::fromCaption(
            i % 3 == 2 ? "http://127.0.0.1:" + std::to_string(closed) : live.entry()));
    auto waitIdle = [&] { waitForIdle(window); };
    part<QPushButton>(window, "startButton")->click();
    waitIdle();
    part<QTableView>(window, "proxyTable")->selectRow(0);
    part<QAction>(window, "showResultAction")->trigger();
    waitIdle();
    window.activateWindow();
    QEventLoop loop;
    QTimer::singleShot(secondsShown * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

} // namespace

int windowRunBench(int argc, char** argv) {
    SievegateApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_run_bench SIEVEGATE_CHECK [rows] [rounds]\n");
        return 2;
    }
    if (std::string(argv[1]) == "--pose")
        return pose(argc > 2 ? std::stoi(argv[2]) : 30);
    const QString cli = QString::fromLocal8Bit(argv[1]);
    std::vector<std::string> positional;
    int delayMs = 0;
    int parallelChecks = 0;
    std::string mode = "both";
    std::string givenList;
    bool listSteps = false;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--delay-ms" && i + 1 < argc)
            delayMs = std::stoi(argv[++i]);
        else if (argument == "--parallel" && i + 1 < argc)
            parallelChecks = std::stoi(argv[++i]);
        else if (argument == "--mode" && i + 1 < argc)
            mode = argv[++i];
        else if (argument == "--list" && i + 1 < argc)
            givenList = argv[++i];
        else if (argument == "--test-url" && i + 1 < argc)
            testUrl = argv[++i];
        else if (argument == "--list-steps")
            listSteps = true;
        else
            positional.push_back(argument);
    }
    std::size_t rows = positional.size() > 0 ? std::stoul(positional[0]) : 10000;
    const int rounds = positional.size() > 1 ? std::stoi(positional[1]) : 3;
    std::vector<bool> modes;
    if (mode != "sequential")
        modes.push_back(true);
    if (mode != "multi")
        modes.push_back(false);

    testsupport::PageServer live("<html><body>through the proxy</body></html>\n");
    live.setDelay(std::chrono::milliseconds(delayMs));
    const std::uint16_t closed = testsupport::PageServer::closedPort();
    std::vector<std::string> entries;
    QTemporaryDir folder;
    QString listFile = folder.filePath("list.txt");
    if (!givenList.empty()) {
        // A list of one row per line, with its own servers and test URL; the
        // window loads it as a drop, so that the bench holds no copy of its
        // rows beside the window's.
        std::ifstream in(givenList);
        rows = 0;
        for (std::string line; std::getline(in, line);)
            rows += !line.empty();
        listFile = QString::fromStdString(givenList);
        listSteps = true;
    } else {
        for (std::size_t i = 0; i < rows; ++i)
            entries.push_back(i % 2 == 0 ? live.entry()
                                         : "http://127.0.0.1:" + std::to_string(closed));
        std::ofstream out(listFile.toStdString());
        for (const std::string& entry : entries)
            out << entry << '\n';
        if (listSteps)
            std::vector<std::string>().swap(entries); // the window loads the file
    }

    SettingsValues width;
    width.parallelChecks = parallelChecks;
    if (givenList.empty())
        std::printf("%zu rows (half to a page peer answering after %d ms, half to a closed port), ",
                    rows, delayMs);
    else
        std::printf("%zu rows of %s, ", rows, givenList.c_str());
    std::printf("ParallelChecks=%d, engine's parallel width %zu, %d rounds, medians\n",
                parallelChecks, CheckRun::parallelWidth(width, rows), rounds);
    for (bool multiThread : modes) {
        std::vector<double> windowSeconds, cliSeconds, longestGap;
        std::vector<double> longestBusyGap, mainCpu;
        std::vector<double> meanBatch, longestBatch;
        std::size_t successes = 0, batches = 0, batchEvents = 0;
        double emptyMb = 0, loadedMb = 0, windowPeakMb = 0, cliPeakMb = 0;
        for (int round = 0; round < rounds; ++round) {
            // Alternating which goes first evens out a warming machine.
            const auto runTheCli = [&] {
                const CliRun run = runCli(cli, listFile, multiThread, parallelChecks);
                cliSeconds.push_back(run.seconds);
                cliPeakMb = std::max(cliPeakMb, run.peakMb);
            };
            if (std::getenv("WINDOW_RUN_BENCH_NO_CLI")) {
                // The window alone, for its memory or a profile: the check's
                // figures are left out.
                cliSeconds.push_back(0);
            } else if (round % 2 == 1) {
                runTheCli();
            }
            const WindowRound w = runWindow(entries, multiThread, parallelChecks,
                                            listSteps ? listFile.toStdString() : std::string());
            if (round % 2 == 0 && !std::getenv("WINDOW_RUN_BENCH_NO_CLI"))
                runTheCli();
            windowSeconds.push_back(w.seconds);
            longestGap.push_back(w.longestGapMs);
            longestBusyGap.push_back(w.longestBusyGapMs);
            mainCpu.push_back(w.mainCpuMs);
            meanBatch.push_back(w.meanBatchMs);
            longestBatch.push_back(w.longestBatchMs);
            successes = w.successes;
            emptyMb = std::max(emptyMb, w.emptyMb);
            loadedMb = std::max(loadedMb, w.loadedMb);
            windowPeakMb = std::max(windowPeakMb, w.peakMb);
            batches = w.batches;
            batchEvents = w.batchEvents;
        }
        const double windowRate = rows / median(windowSeconds);
        const double cliRate = rows / median(cliSeconds);
        std::printf("\n%s mode\n", multiThread ? "multi-thread" : "sequential");
        std::printf("  window          %8.0f rows/s  (%.2f s; %zu successes)\n", windowRate,
                    median(windowSeconds), successes);
        std::printf("  sievegate-check %8.0f rows/s  (%.2f s)\n", cliRate, median(cliSeconds));
        std::printf("  window / check  %8.1f %%\n", 100.0 * windowRate / cliRate);
        std::printf("  batches of results: %zu (%zu row events), mean %.3f ms, longest %.3f ms "
                    "(worst round %.3f)\n",
                    batches, batchEvents, median(meanBatch), median(longestBatch),
                    *std::max_element(longestBatch.begin(), longestBatch.end()));
        std::printf("  longest gap of a 1 ms timer: %.2f ms (worst round %.2f)\n",
                    median(longestGap), *std::max_element(longestGap.begin(), longestGap.end()));
        std::printf("  most main-thread CPU between two ticks: %.2f ms (worst round %.2f)\n",
                    median(longestBusyGap),
                    *std::max_element(longestBusyGap.begin(), longestBusyGap.end()));
        std::printf("  main-thread CPU over the run: %.0f ms (%.1f us a row)\n", median(mainCpu),
                    1000.0 * median(mainCpu) / static_cast<double>(rows));
        // Peaks over all rounds so far (a process's peak never falls).
        std::printf("  peak memory: window %.0f MB (%.0f MB empty, %.0f MB with the list loaded), "
                    "sievegate-check %.0f MB; window / check %.2f\n",
                    windowPeakMb, emptyMb, loadedMb, cliPeakMb, windowPeakMb / cliPeakMb);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace sievegate

int main(int argc, char** argv) {
    sievegate::limitMemoryArenas(); // as the program's own main does
    return sievegate::windowRunBench(argc, argv);
}
