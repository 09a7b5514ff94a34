#pragma once

#include "cli/checkoptions.h"
#include "cli/runrecorder.h"
#include "engine/facts/countrydatabase.h"
#include "engine/list/proxylist.h"
#include "engine/settings/settingsvalues.h"

#include <cstddef>
#include <memory>
#include <string>

namespace sievegate {
class PoolRecorder;
}

namespace sievegate::cli {

// The settings of this run: those of settings.ini with the options over them.
SettingsValues runSettings(SettingsValues values, const CheckOptions& options);

// The country database the settings name, which must open; without one named,
// the first found in the usual places, and none is no error (null). Throws
// std::runtime_error with the reason.
std::shared_ptr<const CountryDatabase> openCountryDatabase(const SettingsValues& settings);

// How a run over the whole list ended.
struct RunEnd {
    bool stopped = false;
    bool aborted = false;
    std::size_t finished = 0;
    std::size_t success = 0;
    std::size_t failed = 0;
    RowFacts facts;
};

// What checkEveryRow checks, and where its outcomes go besides the list.
struct ListCheck {
    ProxyList& list;
    std::shared_ptr<const SettingsValues> settings;
    std::string pagesFolder; // empty: pages are not written
    std::shared_ptr<const CountryDatabase> countries;
    // Every outcome is also recorded here; null: no pool.
    PoolRecorder* pool = nullptr;
    // SIGTERM stops the run as a first Ctrl-C does, for a program that must
    // end with what it checked recorded; else it ends the process.
    bool stopOnTerminate = false;
};

// Checks every row of the list, with the progress line on a terminal. This
// thread waits in an event loop of its own for the run's end and for Ctrl-C:
// the first Ctrl-C stops like "STOP" (rows not begun are skipped, probes under
// way finish); the second aborts the run (the probes under way end at once,
// their rows stay "Not Checked"); from then on Ctrl-C ends the program as it
// stands. Either way the caller still writes every row.
RunEnd checkEveryRow(const ListCheck& check);

} // namespace sievegate::cli
