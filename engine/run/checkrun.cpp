#include "engine/run/checkrun.h"

#include "engine/list/proxyentry.h"
#include "engine/platform/blanktext.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace sievegate {

std::atomic<bool> StopRequested{false};

namespace {

// The Error column has always shown a page that starts with this text as a
// failure, the rest of the page its message; pages keep that rule.
constexpr std::string_view failurePrefix = "###ERROR###";

// The message as one line: each CR LF becomes a blank; a lone CR or LF stays.
std::string oneLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += message[i];
        }
    }
    return line;
}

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

RowOutcome EvaluateProbeOutcome(const ProbeOutcome& probe) {
    if (!probe.success)
        return {RowStatus::Failed, oneLine(probe.text)};
    if (std::string_view page = probe.text; page.starts_with(failurePrefix))
        return {RowStatus::Failed, oneLine(page.substr(failurePrefix.size()))};
    if (!isBlankText(probe.text))
        return {RowStatus::Success, {}};
    return {RowStatus::Failed, "Empty response."};
}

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
    m_host.ShowRowResult(rowId, outcome, probe.text);
}

} // namespace sievegate
