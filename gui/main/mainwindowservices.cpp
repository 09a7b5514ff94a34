// Commands of the main window served by other parts of the program: settings,
// online help, the update check, feedback and the about window. Each is wired
// to its window as that window is added; until then the command does nothing.
#include "gui/main/mainwindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "engine/info/programidentity.h"
#include "engine/info/versioninfo.h"
#include "gui/about/aboutwindow.h"
#include "gui/about/makeraddress.h"
#include "gui/main/imagelist.h"
#include "gui/settings/settingsdialog.h"

namespace sievegate {

void MainWindow::openSettings() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* settings = new SettingsDialog(this);
    settings->show();
}

void MainWindow::openOnlineHelp() {
    // The browser shows itself; a page that can't be opened is not reported.
    const std::string address = onlineHelpAddress(CurrentIdentity().ProductName);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

void MainWindow::toggleUpdateNotifications() {}

void MainWindow::sendFeedback() {}

void MainWindow::showAbout() {
    const ProgramIdentity& identity = CurrentIdentity();
    AboutDetails details;
    details.productName = QString::fromStdString(identity.ProductName);
    details.versionText = QString::fromStdString(identity.VersionText);
    details.programIcon = imagelist::applicationIcon();
    details.programFolder = QFileInfo(QString::fromStdString(ProgramFilePath())).absolutePath();
    // A new window each time; modal, and it frees itself when it closes.
    auto* about = new AboutWindow(details, this);
    about->exec();
}

void MainWindow::checkForUpdates() {}

} // namespace sievegate
