// The main window with a million rows, under a real X server (run.sh starts
// Xvfb): loading a 250,000-line file until the rows are on screen, scrolling,
// selecting, and "Save..." of the whole list, each next to a reference measured
// in the same run.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/processmemory.h"
#include "engine/list/listfiles.h"
#include "engine/list/proxylist.h"
#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/sievegateapplication.h"
#include "tests/gui/support/namedchild.h"

namespace sievegate {

namespace {

// A part of the main window, by its object name; a missing part ends the
// bench with its name.
template <class T> T* part(const MainWindow& window, const char* name) {
    return testsupport::namedChild<T>(&window, name);
}

// Handlers connected directly to the action run inside trigger(), so a timer around this call
// covers their work.
void runCommand(const MainWindow& window, const char* name) {
    part<QAction>(window, name)->trigger();
}

// Three loads of this many lines keep the run short, while 200 presses of Page Down still stay
// inside the list unless a page shows more than 1,250 rows.
constexpr int fileLines = 250'000;

// Paints the list now, as the user would see it.
void showList(QTableView* list) {
    // Events already queued are handled first, so the paint shows their effect. repaint() then
    // paints before it returns, where update() would only queue a paint outside the caller's
    // timing. The last call handles what the painting itself posted.
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    QCoreApplication::processEvents();
}

struct Stats {
    double mean = 0, max = 0;
};

// Calls step(0) to step(count - 1) and times each call on its own. While the loop runs, mean holds
// the sum; count must be above zero, as the sum is divided by it at the end.
template <class Step> Stats timeSteps(int count, Step step) {
    Stats s;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        step(i);
        const double ms = timer.nsecsElapsed() / 1e6;
        s.mean += ms;
        s.max = std::max(s.max, ms);
    }
    s.mean /= count;
    return s;
}

double timeOnce(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int windowBench(int argc, char** argv) {
    // The application object has to exist before any widget. The folder is declared before the
    // window, so it outlives the window and takes the input and output files with it on every
    // return.
    SievegateApplication application(argc, argv);
    QTemporaryDir folder;
    const QString input = folder.filePath("proxies.txt");
    {
        // The enclosing block closes the file, which writes out its buffer before anything loads
        // it.
        QFile file(input);
        file.open(QIODevice::WriteOnly);
        QByteArray text;
        for (int i = 0; i < fileLines; ++i)
            text += QByteArray("10.") + QByteArray::number((i >> 16) & 255) + '.' +
                    QByteArray::number((i >> 8) & 255) + '.' + QByteArray::number(i & 255) + ':' +
                    QByteArray::number(1024 + i % 50000) + "\r\n";
        file.write(text);
    }

    MainWindow window;
    window.show();
    // Without an exposed window the paint timings below would mean nothing, so the bench ends here
    // with status 1.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window not shown (no X server?)\n");
        return 1;
    }
    QTableView* list = part<QTableView>(window, "proxyTable");
    std::printf("platform %s, %d lines in the file\n", qPrintable(QGuiApplication::platformName()),
                fileLines);

    // Reference: the engine alone, without any window.
    std::vector<double> engineMs;
    // Each run fills a new list, whose destruction falls outside the timed call.
    for (int run = 0; run < 3; ++run) {
        ProxyList bare;
        engineMs.push_back(timeOnce([&] { loadListFile(bare, input.toStdString()); }));
    }

    const long rssBefore = bench::residentKib();
    std::vector<double> loadMs;
    for (int run = 0; run < 3; ++run) {
        // Clearing and the paint after it stay untimed; only the load, the paint at the top and
        // the paint at the bottom count.
        runCommand(window, "clearAction");
        showList(list);
        loadMs.push_back(timeOnce([&] {
            window.loadListFile(input);
            showList(list);
            list->scrollToBottom();
            showList(list);
        }));
    }
    const long rssAfter = bench::residentKib();
    // Once sorted, index 0 is the minimum, 1 the median and 2 the maximum, which holds only for
    // three runs.
    std::sort(engineMs.begin(), engineMs.end());
    std::sort(loadMs.begin(), loadMs.end());
    const int rows = window.model()->rowCount();
    std::printf("rows in the list                       %d\n", rows);
    std::printf("load file, all rows shown (median of 3) %8.1f ms  (min %.1f, max %.1f)\n",
                loadMs[1], loadMs[0], loadMs[2]);
    std::printf("  reference: engine loadListFile alone    %8.1f ms\n", engineMs[1]);
    std::printf("  memory of the list (RSS growth)       %8.1f MiB\n",
                (rssAfter - rssBefore) / 1024.0);

    list->scrollToTop();
    showList(list);
    list->setFocus();
    const Stats pageDown = timeSteps(200, [&](int) {
        QTest::keyClick(list, Qt::Key_PageDown);
        showList(list);
    });
    QScrollBar* bar = list->verticalScrollBar();
    // The fixed seed repeats the same sequence in each run of the bench. The clicks below draw
    // from the same generator, so changing the number of jumps also changes which rows are
    // clicked.
    QRandomGenerator random(42);
    const Stats jump = timeSteps(200, [&](int) {
        // bounded() excludes its upper limit, so the + 1 lets a jump reach the very end.
        bar->setValue(random.bounded(bar->maximum() + 1));
        showList(list);
    });
    std::printf("page down + paint, per step             %8.2f ms  (max %.2f)\n", pageDown.mean,
                pageDown.max);
    std::printf("scroll bar jump + paint, per step       %8.2f ms  (max %.2f)\n", jump.mean,
                jump.max);

    // A click needs a point inside the viewport, so the row is scrolled into view and painted
    // before its rectangle is read. Callers that do this inside a timed step pay for the scrolling
    // too.
    const auto rowCentre = [&](int row) {
        list->scrollTo(window.model()->index(row, 0));
        showList(list);
        return list->visualRect(window.model()->index(row, 0)).center();
    };
    const Stats click = timeSteps(100, [&](int) {
        const int row = random.bounded(rows);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(row));
        showList(list);
    });
    std::printf("click a row + paint (incl. scrollTo)    %8.2f ms  (max %.2f)\n", click.mean,
                click.max);
    const double selectAll = timeOnce([&] {
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        showList(list);
    });
    std::printf("select all (Ctrl+A) + paint             %8.2f ms\n", selectAll);
    const double copyFirst = timeOnce([&] { runCommand(window, "copyProxyServerAction"); });
    std::printf("copy first selected, all selected       %8.2f ms\n", copyFirst);
    // An untimed plain click replaces the whole-list selection and sets row 10 as the start of the
    // range that the shift-click extends.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(10));
    const double shiftClick = timeOnce([&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(rows / 2));
        showList(list);
    });
    std::printf("shift-click range of %d rows + paint %8.2f ms\n", rows / 2, shiftClick);
    const double contextRange = timeOnce([&] { (void)window.firstSelectedPosition(); });
    std::printf("first selected row of that range        %8.3f ms\n", contextRange);

    const QString output = folder.filePath("saved.csv");
    std::vector<double> saveMs, rawMs;
    for (int run = 0; run < 3; ++run) {
        // The save comes first because the reference takes its size from the file just written.
        // Its buffer is built outside the timing, and flush() hands the data to the system without
        // waiting for the disk.
        saveMs.push_back(timeOnce([&] { window.saveListFile(output); }));
        // Reference: writing a buffer of the same size in one call.
        const QByteArray bytes(QFileInfo(output).size(), 'x');
        rawMs.push_back(timeOnce([&] {
            QFile raw(folder.filePath("raw.bin"));
            raw.open(QIODevice::WriteOnly);
            raw.write(bytes);
            raw.flush();
        }));
    }
    std::sort(saveMs.begin(), saveMs.end());
    std::sort(rawMs.begin(), rawMs.end());
    std::printf("Save... of %d rows (median of 3)   %8.1f ms  (%.1f MiB)\n", rows, saveMs[1],
                QFileInfo(output).size() / 1048576.0);
    std::printf("  reference: one write of as many bytes %8.1f ms\n", rawMs[1]);

    // Runs last: it uses up the range selected by the shift-click, and the steps above rely on the
    // row count read after loading.
    const double deleteHalf = timeOnce([&] {
        runCommand(window, "deleteAction");
        showList(list);
    });
    // Rows 10 to rows / 2 inclusive make rows / 2 - 9: with 250,000 rows, 124,991.
    std::printf("delete the %d selected rows + paint %8.1f ms\n", rows / 2 - 9, deleteHalf);
    return 0;
}

} // namespace sievegate

int main(int argc, char** argv) {
    return sievegate::windowBench(argc, argv);
}
