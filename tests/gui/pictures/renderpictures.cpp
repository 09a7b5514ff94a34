// Draws the README's pictures: the main window after a run over two list files
// against real squid, tinyproxy, dante and microsocks, with sievegate-judge as
// the test address, and the run's summary window. All on loopback.
//
//   render_pictures OUT_FOLDER
//
// Writes OUT_FOLDER/main-window.png and OUT_FOLDER/run-summary.png; exits 1
// when a step fails, with what failed.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/settings/settingsfile.h"
#include "engine/settings/settingsvalues.h"
#include "gui/main/mainwindow.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/shownrowsmodel.h"
#include "gui/run/runcontrol.h"
#include "gui/run/runsummarywindow.h"
#include "tests/gui/support/namedchild.h"
#include "tests/gui/support/waitfor.h"
#include "tests/gui/x/loggingjudge.h"
#include "tests/support/countrydatabases.h"
#include "tests/support/realservers/danteserver.h"
#include "tests/support/realservers/microsocksserver.h"
#include "tests/support/realservers/squidproxy.h"
#include "tests/support/realservers/tempfolder.h"
#include "tests/support/realservers/tinyproxyserver.h"

namespace {

using namespace sievegate;
using namespace sievegate::testsupport;
namespace fs = std::filesystem;

int fail(const char* what) {
    std::fprintf(stderr, "render_pictures: %s\n", what);
    return 1;
}

bool save(QWidget* widget, const fs::path& file) {
    testsupport::settle();
    widget->repaint();
    return widget->grab().save(QString::fromStdString(file.string()), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return fail("usage: render_pictures OUT_FOLDER");
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    QApplication application(argc, argv);

    TempFolder folder("sievegate-pictures");
    LoggingJudge judge(folder, SIEVEGATE_JUDGE_PROGRAM);
    // Transparent, anonymous and elite proxies, each leaving from a loopback
    // address of its own, which the judge reports and the country ranges name.
    SquidProxy squid(folder, "squid", {}, {}, ProxyFace{"127.0.0.2", true});
    TinyproxyServer tinyproxy(folder, "tinyproxy", ProxyFace{"127.0.0.3", true});
    DanteServer dante(folder, "dante", ProxyFace{"127.0.0.4", false});
    MicrosocksServer microsocks(folder, "microsocks", {}, {}, ProxyFace{"127.0.0.5", false});
    // A proxy that never answers (stopped), for rows that time out.
    MicrosocksServer sleeper(folder, "sleeper", {}, {}, ProxyFace{"127.0.0.6", false});
    ::kill(sleeper.pid(), SIGSTOP);
    struct Wake {
        int pid;
        ~Wake() { ::kill(pid, SIGCONT); }
    } wake{sleeper.pid()};

    TestDatabase ranges;
    ranges.layout = CountryLayout::Flat;
    ranges.networks = {{"127.0.0.2/32", "DE"}, {"127.0.0.3/32", "FR"}, {"127.0.0.4/31", "NL"}};
    const fs::path countries = writeTestDatabase(folder.path() / "countries.mmdb", ranges);

    const auto at = [](const char* scheme, std::uint16_t port) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    };
    // Two lists, as a user gathers them: a mostly dead public one and a
    // short one of the user's own. Nothing listens on the low ports.
    std::string publicList;
    for (int port = 1; port <= 24; ++port)
        publicList +=
            (port % 2 ? "http://127.0.0.1:" : "socks5://127.0.0.1:") + std::to_string(port) + "\n";
    publicList += at("http", squid.port()) + "\n" + at("socks5", sleeper.port()) + "\n" +
                  at("socks4", sleeper.port()) + "\n" + at("http", tinyproxy.port()) + "\n";
    const std::string ownList = at("socks5", dante.port()) + "\n" +
                                at("socks5", microsocks.port()) + "\n" + "http://127.0.0.1:25\n";
    const fs::path publicFile = folder.write("public-list.txt", publicList);
    const fs::path ownFile = folder.write("own-list.txt", ownList);

    MainWindow window;
    window.show();
    testsupport::settle();
    SettingsValues settings;
    settings.testUrl = "http://127.0.0.1:" + std::to_string(judge.port()) + "/";
    settings.connectionTimeout = 3000;
    settings.responseTimeout = 3000;
    settings.multiThread = true;
    settings.parallelChecks = 16;
    settings.geoDatabase = countries.string();
    replaceSettings(settings);

    window.loadFiles(
        {QString::fromStdString(publicFile.string()), QString::fromStdString(ownFile.string())});
    if (!waitFor([&] { return window.listLoadsPending() == 0 && window.model()->rowCount() > 0; },
                 60000))
        return fail("the lists did not load");
    namedChild<QPushButton>(&window, "startButton")->click();
    if (!waitFor([&] { return window.runControl()->activeRuns() == 0; }, 300000))
        return fail("the run did not end");
    // Sorted by latency as a click on its caption does: the working rows on top.
    QHeaderView* header = namedChild<QTableView>(&window, "proxyTable")->horizontalHeader();
    emit header->sectionClicked(ProxyListModel::ColumnLatency);
    if (!waitFor([&] { return !window.shownRows()->orderPending(); }, 60000))
        return fail("the rows were not sorted");
    if (!save(&window, out / "main-window.png"))
        return fail("main-window.png could not be written");

    namedChild<QAction>(&window, "runSummaryAction")->trigger();
    auto* summary = namedChild<RunSummaryWindow>(&window, "runSummaryWindow");
    if (!save(summary, out / "run-summary.png"))
        return fail("run-summary.png could not be written");
    std::printf("render_pictures: %s, %s\n", (out / "main-window.png").c_str(),
                (out / "run-summary.png").c_str());
    return 0;
}
