#include "engine/run/checkrun.h"

#include "engine/list/proxyentry.h"
#include "engine/platform/openfileslimit.h"
#include "engine/probe/namelookup.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace sievegate {

std::atomic<bool> StopRequested{false};
std::atomic<bool> AbortRequested{false};

namespace {

namespace net = boost::asio;

// Descriptors kept free of probes: the program's own files, the name lookups'
// sockets and the event loop's own descriptors.
constexpr std::size_t reservedDescriptors = 64 + 2 * NameLookupThreads;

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

std::size_t hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// What the lanes of one run share.
struct CheckRun::Lanes {
    explicit Lanes(std::size_t threads) : context(static_cast<int>(threads)) {}

    net::io_context context;
    // Guards next and the reset of the row it names, so that rows start in
    // queue order whatever thread a lane runs on.
    std::mutex startMutex;
    std::size_t next = 0;
    std::atomic<bool> ended{false}; // a lane failed: the others take no new row

    std::mutex doneMutex;
    std::condition_variable done;
    std::size_t running = 0;
    std::exception_ptr failure;
};

struct CheckRun::StartedRow {
    RowId id;
    std::string entry;
    std::shared_ptr<const SettingsValues> settings;
};

CheckRun::CheckRun(std::vector<RowId> rowIds, CheckRunHost& host, SettingsSource settings,
                   ProbeFunction probe)
    : m_rowIds(std::move(rowIds)), m_host(host), m_settings(std::move(settings)),
      m_probe(std::move(probe)) {}

std::size_t CheckRun::parallelWidth(const SettingsValues& settings, std::size_t n) {
    const std::size_t wished = settings.ParallelChecks > 0
                                   ? static_cast<std::size_t>(settings.ParallelChecks)
                                   : 2 * hardwareThreads();
    return std::min(wished, n);
}

std::size_t CheckRun::parallelWidth(std::size_t n) {
    return parallelWidth(SettingsValues{}, n);
}

ParallelFit CheckRun::fitToOpenFiles(std::size_t width, std::size_t openFilesLimit,
                                     std::size_t openNow) {
    const std::size_t reserve = openNow + reservedDescriptors;
    const std::size_t room = openFilesLimit > reserve ? openFilesLimit - reserve : 0;
    if (width <= room)
        return {width, std::nullopt};
    const std::size_t fitted = std::max<std::size_t>(room, 1);
    return {fitted, "Parallel checks lowered from " + std::to_string(width) + " to " +
                        std::to_string(fitted) + ": the open-files limit is " +
                        std::to_string(openFilesLimit) + "."};
}

void CheckRun::CheckProxies() {
    const std::shared_ptr<const SettingsValues> mode = m_settings();
    const bool multiThread = mode->MultiThread;
    std::size_t lanes = 1;
    if (multiThread) {
        m_host.ShowMultiThreadStatus();
        const std::size_t wished = parallelWidth(*mode, m_rowIds.size());
        ParallelFit fit = fitToOpenFiles(wished, openFilesLimit(), openDescriptorCount());
        if (fit.note)
            m_host.ShowParallelChecksLowered(*fit.note);
        lanes = fit.width;
    }
    if (m_rowIds.empty() || runLanes(lanes, !multiThread))
        m_host.RunFinished();
}

// Starts the lanes on an io_context of their own, carried by as many threads as
// the machine has hardware threads, and waits for them on this thread, which
// also watches for an abort. Returns false when the run was aborted.
bool CheckRun::runLanes(std::size_t laneCount, bool sequential) {
    const std::size_t threadCount = std::min(laneCount, hardwareThreads());
    auto lanes = std::make_unique<Lanes>(threadCount);
    lanes->running = laneCount;
    for (std::size_t i = 0; i < laneCount; ++i) {
        auto lane = sequential ? sequentialLane(*lanes) : parallelLane(*lanes);
        // Each lane on a strand of its own: a Beast stream's time-out handler and
        // its reads must never run at once on two of the run's threads.
        net::co_spawn(net::make_strand(lanes->context), std::move(lane),
                      [&state = *lanes](std::exception_ptr error) {
                          std::lock_guard lock(state.doneMutex);
                          if (error && !state.failure) {
                              state.failure = error;
                              state.ended = true;
                          }
                          if (--state.running == 0)
                              state.done.notify_all();
                      });
    }

    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    try {
        for (std::size_t i = 0; i < threadCount; ++i)
            threads.emplace_back([&context = lanes->context] { context.run(); });
    } catch (const std::system_error&) {
        // Fewer threads carry the same lanes; with none the run cannot go on.
        if (threads.empty())
            throw;
    }

    bool aborted = false;
    {
        std::unique_lock lock(lanes->doneMutex);
        while (lanes->running > 0) {
            lanes->done.wait_for(lock, std::chrono::milliseconds(50));
            if (AbortRequested.load()) {
                aborted = true;
                break;
            }
        }
    }
    if (aborted)
        lanes->context.stop();
    for (std::thread& each : threads)
        each.join();
    if (aborted) {
        // The probes under way are abandoned as they stand: destroying them
        // would wait for nothing, but a name lookup still running could later
        // reach into their io_context. The process is about to end; the list
        // keeps them reachable until then.
        static auto* abandoned = new std::vector<std::unique_ptr<Lanes>>;
        abandoned->push_back(std::move(lanes));
        return false;
    }
    if (lanes->failure)
        std::rethrow_exception(lanes->failure);
    return true;
}

std::optional<CheckRun::StartedRow> CheckRun::startRow(RowId id) {
    try {
        std::optional<std::string> entry = m_host.ResetRowStatus(id);
        if (!entry)
            return std::nullopt; // the row was deleted before its turn
        // One snapshot for the whole row: a settings change during the probe
        // reaches the rows that start after it.
        return StartedRow{id, std::move(*entry), m_settings()};
    } catch (...) {
        // A row's failure stays with that row; the run goes on.
        return std::nullopt;
    }
}

std::optional<CheckRun::StartedRow> CheckRun::startNextRow(Lanes& lanes) {
    for (;;) {
        std::lock_guard lock(lanes.startMutex);
        if (lanes.next >= m_rowIds.size() || StopRequested.load() || lanes.ended.load())
            return std::nullopt;
        if (std::optional<StartedRow> row = startRow(m_rowIds[lanes.next++]))
            return row;
    }
}

net::awaitable<void> CheckRun::checkRow(StartedRow row) {
    try {
        const SettingsValues& settings = *row.settings;
        ProbeOutcome probe = co_await m_probe(
            requestFor(SplitProxyEntry(row.entry, settings.DefaultProtocol), settings));
        const RowOutcome outcome = EvaluateProbeOutcome(probe);
        if (!probe.success)
            probe.text.clear(); // a message, not a page
        m_host.ShowRowResult(row.id, outcome, std::move(probe.text));
    } catch (...) {
        // As above.
    }
}

net::awaitable<void> CheckRun::parallelLane(Lanes& lanes) {
    while (std::optional<StartedRow> row = startNextRow(lanes))
        co_await checkRow(std::move(*row));
}

// One row after another, each announced before and waited for after, also the
// rows that STOP skips.
net::awaitable<void> CheckRun::sequentialLane(Lanes&) {
    for (RowId id : m_rowIds) {
        m_host.ShowCheckingRow(id);
        if (!StopRequested.load()) {
            // Named first: g++ 12 frees a temporary made inside a co_await
            // expression twice.
            std::optional<StartedRow> row = startRow(id);
            if (row)
                co_await checkRow(std::move(*row));
        }
        m_host.WaitForMainThread();
    }
}

} // namespace sievegate
