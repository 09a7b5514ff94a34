#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

#include "engine/list/proxylist.h"

namespace sievegate {

// What check runs change in their window. The main window implements it; every
// call comes on the main thread, inside a step of a run or at the run's end.
class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The status bar's panel text.
    virtual void setStatusText(const QString& text) = 0;
    // The caption of the row with this identity; nullopt once the row is gone.
    virtual std::optional<std::string> rowCaption(RowId id) const = 0;
    // Status and error of the row with this identity; false when it is gone.
    virtual bool setRowResult(RowId id, RowStatus status, std::string error) = 0;
    // Rows finished of rows queued, over all runs under way; queued 0: no run.
    virtual void showProgress(std::size_t finished, std::size_t queued) = 0;
    // No run is left: the status text empty, "Start" with its image, enabled.
    virtual void showIdle() = 0;
    // A run ended by a failure outside its per-row handling: the message, in an
    // "ERROR" box.
    virtual void showRunFailure(const QString& message) = 0;
};

} // namespace sievegate
