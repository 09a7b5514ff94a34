#pragma once

#include <QString>

#include <atomic>
#include <memory>

#include "engine/vendor/updatecheck.h"

namespace sievegate {

// The update check of one program start, on a thread of its own. The thread
// holds the checker too, so a window that started it may go first; nobody waits
// for the thread. The main thread polls finished() and reads result() only once
// it has returned true.
class UpdateChecker {
public:
    // What the check sends and where its store lies, for this program start.
    struct Start {
        UpdateCheckSetup setup; // an empty todayText is filled in on the thread
        QString storePath;
    };

    // setup from the program's identity and the vendor host; the store's usual place.
    static Start startOfThisProgram();
    static std::shared_ptr<UpdateChecker> start(Start start);

    // Acquire: what the thread wrote before it set the flag is seen after it.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    const UpdateCheckResult& result() const { return m_result; }
    const QString& storePath() const { return m_storePath; }

    // Stores "ShowUpdate" for the next start; the running check is over by then.
    static void storeShowUpdate(const QString& storePath, bool show);

    // Today in the user's short date format.
    static std::string todayText();

private:
    explicit UpdateChecker(QString storePath) : m_storePath(std::move(storePath)) {}
    void run(UpdateCheckSetup setup);

    const QString m_storePath;
    UpdateCheckResult m_result;
    std::atomic<bool> m_finished{false};
};

} // namespace sievegate
