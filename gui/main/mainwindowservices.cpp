// Commands of the main window served by other parts of the program: settings,
// online help, the update check, feedback and the about window. Each is wired
// to its window as that window is added; until then the command does nothing.
#include "gui/main/mainwindow.h"

#include "gui/settings/settingsdialog.h"

namespace sievegate {

void MainWindow::openSettings() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* settings = new SettingsDialog(this);
    settings->show();
}

void MainWindow::openOnlineHelp() {}

void MainWindow::toggleUpdateNotifications() {}

void MainWindow::sendFeedback() {}

void MainWindow::showAbout() {}

void MainWindow::checkForUpdates() {}

} // namespace sievegate
