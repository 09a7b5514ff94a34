#include <fcntl.h>
#include <semaphore.h>

#include <cstdio>
#include <cstdlib>

#include "engine/platform/memoryarenas.h"
#include "engine/platform/openfileslimit.h"
#include "engine/settings/settingsfile.h"
#include "gui/main/mainwindow.h"
#include "gui/main/sievegateapplication.h"

int main(int argc, char** argv) {
    sievegate::limitMemoryArenas();
    // Named for other programs (an installer, for one) to see that Sievegate
    // runs. Whether it existed is not examined: a second copy starts normally.
    // The handle stays open until the process ends.
    [[maybe_unused]] sem_t* running = sem_open("/KESTRAN_Sievegate", O_CREAT, 0644, 0);

    // As many connections as the system lets this process have.
    sievegate::raiseOpenFilesLimit();

    sievegate::SievegateApplication application(argc, argv);
    sievegate::MainWindow mainWindow;
    // The window as it was left, from a file of its own beside settings.ini,
    // which the window's state never changes.
    mainWindow.useWindowStateFile(QString::fromStdString(sievegate::dataFolder()) +
                                  QStringLiteral("window-state.json"));
    // "sievegate FILE...": the files are loaded as a drop of them is; the
    // list itself never comes from an earlier start.
    QStringList files = application.arguments();
    files.removeFirst();
    mainWindow.loadFiles(files);
    mainWindow.show();
    const int result = application.exec();

    // The program ends at once: a check still running is not waited for.
    std::fflush(nullptr);
    std::_Exit(result);
}
