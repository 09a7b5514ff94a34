// Commands of the main window served by other parts of the program: settings,
// online help, the update check, feedback and the about window. Each is wired
// to its window as that window is added; until then the command does nothing.
#include "gui/main/mainwindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include "engine/info/programfolder.h"
#include "engine/info/programidentity.h"
#include "engine/info/versioninfo.h"
#include "gui/about/aboutwindow.h"
#include "gui/about/makeraddress.h"
#include "gui/main/imagelist.h"
#include "gui/maker/feedbackdialog.h"
#include "gui/maker/updatechecker.h"
#include "gui/maker/updatenotice.h"
#include "gui/settings/settingsdialog.h"

namespace sievegate {

void MainWindow::openSettings() {
    // A fresh dialog each time, shown without blocking; it frees itself.
    auto* settings = new SettingsDialog(this);
    settings->show();
}

void MainWindow::openOnlineHelp() {
    // The browser shows itself; a page that can't be opened is not reported.
    const std::string address = onlineHelpAddress(currentIdentity().productName);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

void MainWindow::toggleUpdateNotifications() {
    // The action is checkable: Qt has already moved the tick when this runs, so
    // the tick shows the new choice. It takes effect at the next start.
    if (m_updateChecker)
        UpdateChecker::storeShowUpdate(m_updateChecker->storePath(),
                                       m_updateNotificationsAction->isChecked());
}

void MainWindow::sendFeedback() {
    auto* feedback = new FeedbackDialog(imagelist::icon(imagelist::imageFeedback), this);
    feedback->setAttribute(Qt::WA_DeleteOnClose);
    feedback->exec();
}

void MainWindow::showAbout() {
    const ProgramIdentity& identity = currentIdentity();
    AboutDetails details;
    details.productName = QString::fromStdString(identity.productName);
    details.versionText = QString::fromStdString(identity.versionText);
    details.programIcon = imagelist::applicationIcon();
    details.programFolder = QString::fromStdString(programFilesFolder(programFilePath()));
    // A new window each time; modal, and it frees itself when it closes.
    auto* about = new AboutWindow(details, this);
    about->exec();
}

void MainWindow::startUpdateCheck() {
    // The check runs on its own thread and reports back here; the window never
    // waits for it.
    m_updateChecker = new UpdateChecker(UpdateChecker::startOfThisProgram(), this);
    connect(m_updateChecker, &UpdateChecker::finished, this, &MainWindow::showUpdateCheckResult);
}

void MainWindow::showUpdateCheckResult() {
    m_updateNotificationsAction->setEnabled(true);
    const UpdateCheckResult& result = m_updateChecker->result();
    if (result.showUpdate == 0)
        m_updateNotificationsAction->setChecked(false);
    if (result.updateFound)
        new UpdateNotice(QString::fromStdString(result.latestVersion),
                         QString::fromStdString(result.downloadAddress),
                         imagelist::applicationIcon(), this);
}

} // namespace sievegate
