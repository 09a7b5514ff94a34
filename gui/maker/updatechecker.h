#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "engine/maker/updatecheck.h"

namespace sievegate {

class QueuedReply;

// The update check of one program start, on a thread of its own that owns
// everything the check touches. Its result comes back to the checker's thread
// as a queued call, which emits finished(); nobody waits for the thread, and a
// checker that goes first drops the result.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // What the check sends and where its store lies, for this program start.
    struct Start {
        UpdateCheckSetup setup; // an empty todayText is filled in on the thread
        QString storePath;
    };

    // setup from the program's identity and the maker host; the store's usual place.
    static Start startOfThisProgram();

    // Starts the check at once.
    explicit UpdateChecker(Start start, QObject* parent = nullptr);
    ~UpdateChecker() override;

    bool isFinished() const { return m_finished; }
    // The check's result once finished() has come.
    const UpdateCheckResult& result() const { return m_result; }
    const QString& storePath() const { return m_storePath; }

    // Stores "ShowUpdate" for the next start; the running check is over by then.
    static void storeShowUpdate(const QString& storePath, bool show);

    // Today in the user's short date format.
    static std::string todayText();

signals:
    void finished();

private:
    void finish(UpdateCheckResult result);

    const QString m_storePath;
    UpdateCheckResult m_result;
    bool m_finished = false;
    std::shared_ptr<QueuedReply> m_reply;
};

} // namespace sievegate
