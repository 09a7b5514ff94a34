/*
 * Loads lists on one worker thread and hands their rows to the main thread through queued calls. A
 * request raises m_pending and posts one job; the job queues its rows or its failure, and last a
 * call to done, which lowers the count and reports idle at zero. With a single worker, and queued
 * calls to one object arriving in order, rows come in the order they were asked for.
 */
#include "gui/main/listloader.h"

#include <QFile>
#include <QFileInfo>

#include <boost/asio/post.hpp>

#include <exception>
#include <memory>
#include <utility>

#include "engine/list/listfiles.h"

namespace sievegate {

ListLoader::ListLoader(QObject* parent) : QObject(parent) {}

ListLoader::~ListLoader() {
    // A load under way ends first; what it posts dies with this object.
    m_reader.join();
}

void ListLoader::loadFiles(const QStringList& fileNames) {
    // An empty set posts no job, so no idle signal follows it.
    if (fileNames.isEmpty())
        return;
    ++m_pending;
    std::vector<std::pair<std::string, QString>> names;
    for (const QString& name : fileNames)
        names.emplace_back(QFile::encodeName(name).toStdString(), QFileInfo(name).fileName());
    // One job for the whole set keeps its files in order and lets the first
    // failure end it.
    boost::asio::post(m_reader, [this, names = std::move(names)] {
        for (const auto& [name, source] : names) {
            try {
                // The rows are made here too: the window only numbers them.
                std::vector<ProxyRow> rows = readListFileRows(name);
                QMetaObject::invokeMethod(
                    this,
                    [this, rows = std::move(rows), source = source]() mutable {
                        loaded(std::move(rows), source);
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception& error) {
                QMetaObject::invokeMethod(
                    this, [this, message = QString::fromUtf8(error.what())] { failed(message); },
                    Qt::QueuedConnection);
                // Rows of the files before this one are already queued and still arrive.
                break;
            }
        }
        // Queued after the loop on both paths, so a failed load lowers m_pending too.
        QMetaObject::invokeMethod(this, &ListLoader::done, Qt::QueuedConnection);
    });
}

void ListLoader::loadText(std::string text, const QString& source) {
    ++m_pending;
    boost::asio::post(m_reader, [this, text = std::move(text), source]() mutable {
        std::vector<ProxyRow> rows = listTextRows(std::move(text));
        QMetaObject::invokeMethod(
            this,
            [this, rows = std::move(rows), source]() mutable { loaded(std::move(rows), source); },
            Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &ListLoader::done, Qt::QueuedConnection);
    });
}

void ListLoader::loaded(std::vector<ProxyRow> rows, const QString& source) {
    emit rowsLoaded(rows, source);
}

void ListLoader::failed(const QString& message) {
    emit loadFailed(message);
}

// Counts requests, not files: one loadFiles with three files and one loadText make 2, and idle
// comes with the second call.
void ListLoader::done() {
    if (m_pending > 0 && --m_pending == 0)
        emit idle();
}

} // namespace sievegate
