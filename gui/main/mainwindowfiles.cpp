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
#include "gui/main/listloader.h"
#include "gui/main/loadaddressdialog.h"
#include "gui/main/proxylistmodel.h"
#include "gui/main/sievegateapplication.h"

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

void MainWindow::createFileDialogs() {
    // Kept for the life of the window, so each opens with the name chosen last.
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("openDialog"));
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // No default suffix here: the dialog would put it on every typed name
    // without a dot, and files named without an extension, common on this
    // system, could not be opened by name. loadListFromDialog adds "txt"
    // itself, only to a name that names no file; a name that names none is the
    // load's error.
    m_openDialog->setFileMode(QFileDialog::AnyFile);
    // "*" rather than "*.*": on this system a name needs no dot.
    m_openDialog->setNameFilters({QStringLiteral("Any File (*)")});

    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("saveDialog"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setDefaultSuffix(QStringLiteral("csv"));
    m_saveDialog->setNameFilters(
        {QStringLiteral("CSV File (*.csv)"), QStringLiteral("Any File (*)")});
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    m_saveDialog->setSizeGripEnabled(true);

    // The format follows the name's extension; the filter chosen gives the
    // extension of a name typed without one.
    m_exportDialog = new QFileDialog(this);
    m_exportDialog->setObjectName(QStringLiteral("exportDialog"));
    m_exportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_exportDialog->setFileMode(QFileDialog::AnyFile);
    m_exportDialog->setDefaultSuffix(QStringLiteral("csv"));
    m_exportDialog->setNameFilters({QStringLiteral("CSV with every column (*.csv)"),
                                    QStringLiteral("JSON Lines (*.jsonl)"),
                                    QStringLiteral("Working proxies as addresses (*.txt)")});
    m_exportDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    connect(m_exportDialog, &QFileDialog::filterSelected, m_exportDialog,
            [dialog = m_exportDialog](const QString& filter) {
                const qsizetype dot = filter.lastIndexOf(QLatin1String("*."));
                if (dot >= 0)
                    dialog->setDefaultSuffix(filter.mid(dot + 2).chopped(1));
            });
}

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
    m_listLoader->loadFiles({m_lastOpenName});
}

void MainWindow::saveListFromDialog() {
    const QString name = askFileName(m_saveDialog, m_lastSaveName);
    if (!name.isEmpty())
        saveListFile(name);
}

void MainWindow::loadFromAddress() {
    // A fresh dialog each time, shown without blocking; it frees itself. The
    // list it fetched is decoded like a list file and added in one insertion.
    auto* dialog = new LoadAddressDialog(this);
    connect(dialog, &LoadAddressDialog::listFetched, m_listLoader,
            [loader = m_listLoader, dialog](const std::string& text) {
                loader->loadText(text, dialog->address());
            });
    dialog->show();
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
    // The files are read away from the window's thread, so neither the program
    // the files came from nor the window waits while a large list loads; an
    // error of the load reaches the application's error box.
    m_listLoader->loadFiles(files);
}

std::size_t MainWindow::listLoadsPending() const {
    return m_listLoader->pending();
}

void MainWindow::createListLoader() {
    m_listLoader = new ListLoader(this);
    // The rows of each list reach the views in one insertion.
    connect(m_listLoader, &ListLoader::rowsLoaded, this,
            [this](std::vector<ProxyRow>& rows, const QString& source) {
                m_model->setNextSource(source.toStdString());
                const std::size_t first = m_model->list().size();
                m_model->appendBy([&](ProxyList& list) { list.appendRows(std::move(rows)); });
                readPoolHistories(first);
            });
    connect(m_listLoader, &ListLoader::loadFailed, this, &SievegateApplication::showException);
}

} // namespace sievegate
