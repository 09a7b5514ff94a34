// Commands of the main window served by other parts of the program: settings,
// online help, the update check, feedback and the about window. Each is wired
// to its window as that window is added; until then the command does nothing.
#include "gui/main/mainwindow.h"

#include "gui/settings/settingsdialog.h"

void MainWindow::Settings1Click() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* settings = new sievegate::SettingsDialog(this);
    settings->show();
}

void MainWindow::Help2Click() {}

void MainWindow::UpdateNotifications1Click() {}

void MainWindow::SendFeedback1Click() {}

void MainWindow::About1Click() {}

void MainWindow::TimerCheckerTimer() {}
