// List files of the main window: "Load...", "Save..." and files dropped on it.
#include "gui/main/mainwindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "engine/list/listfiles.h"
#include "gui/main/proxylistmodel.h"

namespace sievegate {

namespace {

std::string fileSystemName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile());
    return files;
}

// Opens a kept file dialog on the name chosen last; returns the name confirmed,
// or an empty text when the dialog was cancelled.
QString askFileName(QFileDialog* dialog, QString& lastName) {
    if (!lastName.isEmpty())
        dialog->selectFile(lastName);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return {};
    lastName = chosen.front();
    return lastName;
}

// The name a list is loaded from: the name as chosen when it names a file,
// else, when it has no extension, the name with ".txt".
QString withLoadSuffix(const QString& name) {
    const QFileInfo info(name);
    if (info.exists() || info.fileName().contains(QLatin1Char('.')))
        return name;
    return name + QStringLiteral(".txt");
}

} // namespace

void MainWindow::loadListFile(const QString& fileName) {
    const std::string name = fileSystemName(fileName);
    // All rows of the file reach the views in one insertion.
    m_model->appendBy([&](ProxyList& list) { return sievegate::loadListFile(list, name); });
}

void MainWindow::saveListFile(const QString& fileName) {
    sievegate::saveListFile(m_model->list(), fileSystemName(fileName));
}

void MainWindow::loadListFromDialog() {
    const QString name = askFileName(m_openDialog, m_lastOpenName);
    if (name.isEmpty())
        return;
    m_lastOpenName = withLoadSuffix(name);
    loadListFile(m_lastOpenName);
}

void MainWindow::saveListFromDialog() {
    const QString name = askFileName(m_saveDialog, m_lastSaveName);
    if (!name.isEmpty())
        saveListFile(name);
}

void MainWindow::loadDroppedFiles(const QStringList& fileNames) {
    // Full names, however long. A file that fails throws out of the loop, so
    // the files after it are not loaded.
    for (const QString& name : fileNames)
        loadListFile(name);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is finished before loading starts, so the program the files came
    // from is not kept waiting while a large list loads or an error is shown.
    // An error of the load reaches the application's error box from the queue.
    QMetaObject::invokeMethod(
        this, [this, files] { loadDroppedFiles(files); }, Qt::QueuedConnection);
}

} // namespace sievegate
