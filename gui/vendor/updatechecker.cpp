/*
 * Runs one update check on a detached thread and leaves the outcome for the main thread to poll.
 * startOfThisProgram gathers what the check needs, start moves it to the thread, and run stores
 * the result before it raises the finished flag. That flag is the only synchronisation, so the
 * result must not be read before finished() has returned true.
 */
#include "gui/vendor/updatechecker.h"

#include <QDate>
#include <QLocale>

#include <exception>
#include <thread>

#include "engine/info/programidentity.h"
#include "engine/vendor/machineid.h"
#include "engine/vendor/updatestore.h"
#include "engine/vendor/vendorhost.h"
#include "gui/vendor/iniupdatestore.h"

namespace sievegate {

UpdateChecker::Start UpdateChecker::startOfThisProgram() {
    const ProgramIdentity& identity = CurrentIdentity();
    Start start;
    start.setup.applicationCaption = identity.ApplicationCaption;
    start.setup.versionText = identity.VersionText;
    start.setup.address = secureVendorAddress("/php/check2.php");
    start.setup.machineId = &machineId;
    start.storePath = IniUpdateStore::defaultPath();
    return start;
}

std::shared_ptr<UpdateChecker> UpdateChecker::start(Start start) {
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<UpdateChecker> checker(new UpdateChecker(start.storePath));
    // The captured pointer keeps the checker alive until run returns, even if the caller has let
    // go of its own.
    std::thread([checker, setup = std::move(start.setup)]() mutable {
        checker->run(std::move(setup));
    }).detach();
    return checker;
}

void UpdateChecker::run(UpdateCheckSetup setup) {
    // Nothing may leave a detached thread; the check records its own failures,
    // so only running out of memory could come this far.
    try {
        if (setup.todayText.empty())
            setup.todayText = todayText();
        IniUpdateStore store(m_storePath);
        // A store that did not open is passed as null, and the check still runs.
        m_result = runUpdateCheck(setup, store.isOpen() ? &store : nullptr);
    } catch (const std::exception& error) {
        // An exception skips the assignment above, so the error is added to a result that still
        // holds its initial values.
        m_result.updateFound = false;
        m_result.errors.addError(error.what());
    }
    // Release, and the last write of the check.
    m_finished.store(true, std::memory_order_release);
}

void UpdateChecker::storeShowUpdate(const QString& storePath, bool show) {
    IniUpdateStore store(storePath);
    if (store.isOpen())
        store.writeText(updatestore::ShowUpdate, show ? "1" : "0");
}

std::string UpdateChecker::todayText() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

} // namespace sievegate
