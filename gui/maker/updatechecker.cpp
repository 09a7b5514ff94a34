#include "gui/maker/updatechecker.h"

#include <QDate>
#include <QLocale>

#include <exception>

#include "engine/info/programidentity.h"
#include "engine/maker/machineid.h"
#include "engine/maker/makerhost.h"
#include "engine/maker/requestthread.h"
#include "engine/maker/updatestore.h"
#include "gui/maker/iniupdatestore.h"
#include "gui/maker/queuedreply.h"

namespace sievegate {

namespace {

// The check with its store, both on the check's thread: the store is opened
// there and lives as long as the check.
boost::asio::awaitable<UpdateCheckResult> checkWithStore(UpdateCheckSetup setup,
                                                         QString storePath) {
    if (setup.todayText.empty())
        setup.todayText = UpdateChecker::todayText();
    IniUpdateStore store(storePath);
    co_return co_await runUpdateCheck(std::move(setup), store.isOpen() ? &store : nullptr);
}

// The text of a failure that ended the check outside its own handling.
std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

UpdateChecker::Start UpdateChecker::startOfThisProgram() {
    const ProgramIdentity& identity = currentIdentity();
    Start start;
    start.setup.applicationCaption = identity.applicationCaption;
    start.setup.versionText = identity.versionText;
    start.setup.address = secureMakerAddress("/php/check2.php");
    start.setup.machineId = &machineId;
    start.storePath = IniUpdateStore::defaultPath();
    return start;
}

UpdateChecker::UpdateChecker(Start start, QObject* parent)
    : QObject(parent), m_storePath(start.storePath), m_reply(std::make_shared<QueuedReply>(this)) {
    try {
        runOnOwnThread(
            [setup = std::move(start.setup), storePath = start.storePath]() mutable {
                return checkWithStore(std::move(setup), std::move(storePath));
            },
            [this, reply = m_reply](std::exception_ptr failure, UpdateCheckResult result) {
                // The check records its own failures; only running out of
                // memory could end it otherwise.
                if (failure) {
                    result = UpdateCheckResult{};
                    result.errors.addError(failureText(failure));
                }
                // The call runs only while the checker lives.
                reply->post(
                    [this, result = std::move(result)]() mutable { finish(std::move(result)); });
            });
    } catch (...) {
        // No thread for the check: it finishes at once without an answer.
        UpdateCheckResult result;
        result.errors.addError(failureText(std::current_exception()));
        m_reply->post([this, result = std::move(result)]() mutable { finish(std::move(result)); });
    }
}

UpdateChecker::~UpdateChecker() {
    m_reply->close();
}

void UpdateChecker::finish(UpdateCheckResult result) {
    m_result = std::move(result);
    m_finished = true;
    emit finished();
}

void UpdateChecker::storeShowUpdate(const QString& storePath, bool show) {
    IniUpdateStore store(storePath);
    if (store.isOpen())
        store.writeText(updatestore::showUpdate, show ? "1" : "0");
}

std::string UpdateChecker::todayText() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

} // namespace sievegate
