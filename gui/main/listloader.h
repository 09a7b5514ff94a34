#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/list/proxylist.h"

namespace sievegate {

// Reads, decodes and normalises lists on a thread of its own, so that a file
// of millions of lines leaves the window free; the window then only appends
// the ready entries. Lists are handed over in the order they were asked for.
// Lives on the main thread.
class ListLoader : public QObject {
    Q_OBJECT
public:
    explicit ListLoader(QObject* parent = nullptr);
    ~ListLoader() override;

    // Loads the files in order; the first that fails ends the load, and the
    // files after it are not read.
    void loadFiles(const QStringList& fileNames);
    // A decoded list text (UTF-8), as a list file's.
    // source: where the text came from (an address), to tell its rows by.
    void loadText(std::string text, const QString& source);
    // Loads asked for and not yet handed over.
    std::size_t pending() const { return m_pending; }

signals:
    // The rows of one file or text, in order, not yet numbered
    // (ProxyList::appendRows); source: the file's name or the text's address.
    void rowsLoaded(std::vector<sievegate::ProxyRow>& rows, const QString& source);
    // A file could not be read; the message names it.
    void loadFailed(const QString& message);
    // Every load asked for is handed over.
    void idle();

private:
    void loaded(std::vector<ProxyRow> rows, const QString& source);
    void failed(const QString& message);
    void done();

    std::size_t m_pending = 0;
    boost::asio::thread_pool m_reader{1};
};

} // namespace sievegate
