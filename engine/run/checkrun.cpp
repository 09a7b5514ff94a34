#include "engine/run/checkrun.h"

#include "engine/list/proxyentry.h"
#include "engine/probe/probe.h"
#include "engine/settings/settingsvalues.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace sievegate {

std::atomic<bool> StopRequested{false};

RowOutcome EvaluateProbeResult(std::string_view probeResult) {
    if (probeResult.starts_with(ErrorMarker)) {
        std::string_view message = probeResult.substr(ErrorMarker.size());
        std::string errorMessage;
        errorMessage.reserve(message.size());
        for (std::size_t i = 0; i < message.size(); ++i) {
            if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
                errorMessage += ' ';
                ++i;
            } else {
                errorMessage += message[i];
            }
        }
        return {RowStatus::Failed, std::move(errorMessage)};
    }
    bool blank = std::all_of(probeResult.begin(), probeResult.end(),
                             [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (!blank)
        return {RowStatus::Success, {}};
    return {RowStatus::Failed, "Empty response."};
}

CheckRun::CheckRun(std::vector<RowId> rowIds, CheckRunHost& host, ProbeFunction probe)
    : m_domainNumbers(std::move(rowIds)), m_host(host), m_probe(std::move(probe)) {
    if (!m_probe)
        m_probe = [](const ProbeCall& call, const SettingsValues& settings) {
            return ProbeProxy(call.URL, call.Protocol, call.Host, call.Port, call.Username,
                              call.Password, settings);
        };
}

std::size_t CheckRun::parallelWidth(std::size_t n) {
    std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min(2 * processors, n);
}

void CheckRun::CheckProxies() {
    const bool multiThread = CurrentSettings()->MultiThread;
    if (!multiThread) {
        for (RowId rowId : m_domainNumbers) {
            m_host.ShowCheckingRow(rowId);
            if (!StopRequested.load()) {
                try {
                    CheckProxy(rowId);
                } catch (...) {
                    // A row's failure stays with that row; the run goes on.
                }
            }
            m_host.WaitForMainThread();
        }
    } else {
        m_host.ShowMultiThreadStatus();
        const std::size_t n = m_domainNumbers.size();
        std::atomic<std::size_t> nextIteration{0};
        auto worker = [&] {
            // Iteration numbers are handed out in increasing order, so rows
            // start in queue order and finish in any order.
            for (std::size_t i = nextIteration++; i < n; i = nextIteration++) {
                if (StopRequested.load())
                    continue;
                try {
                    CheckProxy(m_domainNumbers[i]);
                } catch (...) {
                    // As in sequential mode.
                }
            }
        };
        std::vector<std::thread> workers;
        const std::size_t width = parallelWidth(n);
        workers.reserve(width);
        try {
            for (std::size_t i = 0; i < width; ++i)
                workers.emplace_back(worker);
        } catch (const std::system_error&) {
            // Fewer threads than wished for still work through the whole queue;
            // with none at all the run cannot go on.
            if (workers.empty())
                throw;
        }
        for (std::thread& each : workers)
            each.join();
    }
    m_host.RunFinished();
}

void CheckRun::CheckProxy(RowId rowId) {
    std::optional<std::string> entry = m_host.ResetRowStatus(rowId);
    if (!entry)
        return; // the row was deleted before its turn
    // One snapshot for the whole row: a settings change during the probe
    // reaches the rows that start after it.
    std::shared_ptr<const SettingsValues> settings = CurrentSettings();
    ProxyEntryParts parts = SplitProxyEntry(*entry, settings->DefaultProtocol);
    ProbeCall call{settings->TestURL,     std::move(parts.Protocol), std::move(parts.Host),
                   std::move(parts.Port), std::move(parts.Username), std::move(parts.Password)};
    std::string probeResult = m_probe(call, *settings);
    m_host.ShowRowResult(rowId, EvaluateProbeResult(probeResult), probeResult);
}

} // namespace sievegate
