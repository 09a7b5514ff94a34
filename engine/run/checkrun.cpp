#include "engine/run/checkrun.h"

#include "engine/list/proxyentry.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace sievegate {

std::atomic<bool> StopRequested{false};

namespace {

ProbeRequest requestFor(ProxyEntryParts parts, const SettingsValues& settings) {
    ProbeRequest request;
    request.protocol = std::move(parts.Protocol);
    request.host = std::move(parts.Host);
    request.port = std::move(parts.Port);
    request.username = std::move(parts.Username);
    request.password = std::move(parts.Password);
    request.url = settings.TestURL;
    request.connectTimeout = settings.ConnectionTimeout;
    request.readTimeout = settings.ResponseTimeout;
    request.userAgent = settings.UserAgent;
    return request;
}

} // namespace

CheckRun::CheckRun(std::vector<RowId> rowIds, CheckRunHost& host, SettingsSource settings,
                   ProbeFunction probe)
    : m_rowIds(std::move(rowIds)), m_host(host), m_settings(std::move(settings)),
      m_probe(std::move(probe)) {}

std::size_t CheckRun::parallelWidth(std::size_t n) {
    std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min(2 * processors, n);
}

void CheckRun::CheckProxies() {
    const bool multiThread = m_settings()->MultiThread;
    if (!multiThread) {
        for (RowId rowId : m_rowIds) {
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
        const std::size_t n = m_rowIds.size();
        std::atomic<std::size_t> nextIteration{0};
        auto worker = [&] {
            // Iteration numbers are handed out in increasing order, so rows
            // start in queue order and finish in any order.
            for (std::size_t i = nextIteration++; i < n; i = nextIteration++) {
                if (StopRequested.load())
                    continue;
                try {
                    CheckProxy(m_rowIds[i]);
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
    const std::shared_ptr<const SettingsValues> settings = m_settings();
    ProbeOutcome probe =
        m_probe(requestFor(SplitProxyEntry(*entry, settings->DefaultProtocol), *settings));
    const RowOutcome outcome = EvaluateProbeOutcome(probe);
    if (!probe.success)
        probe.text.clear(); // a message, not a page
    m_host.ShowRowResult(rowId, outcome, std::move(probe.text));
}

} // namespace sievegate
