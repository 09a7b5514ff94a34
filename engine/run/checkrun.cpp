#include "engine/run/checkrun.h"

#include "engine/platform/openfileslimit.h"
#include "engine/probe/namelookup.h"
#include "engine/probe/socketerror.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sievegate {

namespace {

namespace net = boost::asio;

// Descriptors kept free of probes: the program's own files, the name lookups'
// sockets and the event loop's own descriptors.
constexpr std::size_t reservedDescriptors = 64 + 2 * nameLookupThreads;

// Past this many rows a run at the automatic width says how to widen it.
constexpr std::size_t bigRunRows = 1000;

ProbeRequest probeRequestFor(const ProxyEntry& entry, const SettingsValues& settings) {
    const ProxyFields fields = entry.fields();
    ProbeRequest request;
    request.protocol = entry.protocolOr(protocolNamed(settings.defaultProtocol));
    request.host = fields.host;
    request.port = fields.port;
    request.username = fields.username;
    request.password = fields.password;
    request.url = settings.testUrl;
    request.connectTimeout = settings.connectionTimeout;
    request.readTimeout = settings.responseTimeout;
    request.userAgent = settings.userAgent;
    return request;
}

bool isJudgeAnswer(std::string_view page) {
    return readJudgeAnswer(page).has_value();
}

std::size_t hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// A working row whose page is a judge's answer, held until the user's own
// address is known.
struct CheckRun::HeldRow {
    RowId id;
    ProbeOutcome probe;
    std::shared_ptr<const SettingsValues> settings;
    std::string entryHost;
};

// The run's view of the judge: unasked, being learnt, or settled (with a
// baseline, or without one when the direct fetch failed).
struct CheckRun::Judging {
    enum class Stage { Unasked, Learning, Settled };

    std::mutex mutex;
    Stage stage = Stage::Unasked;
    std::optional<JudgeBaseline> baseline;
    std::vector<HeldRow> held;
};

// What the lanes of one run share. Each thread runs an io_context of its own,
// which carries every lane started on it: a lane's handlers never run on two
// threads, so a Beast stream's time-out handler and its reads cannot meet, and
// a lane's executor is a plain io_context executor, which asio's type-erased
// executors hold without a heap copy (a strand per lane cost an allocation and
// an atomic count on nearly every handler).
struct CheckRun::Lanes {
    explicit Lanes(std::size_t threadCount) {
        for (std::size_t i = 0; i < threadCount; ++i)
            contexts.push_back(std::make_unique<net::io_context>(1));
    }

    void stop() {
        for (auto& context : contexts)
            context->stop();
    }

    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<std::thread> threads;
    // Guards taking a row together with its rowStarted, so that rows start in
    // queue order whatever thread a lane runs on.
    std::mutex startMutex;
    std::atomic<bool> aborted{false};

    std::mutex doneMutex;
    std::condition_variable done;
    std::size_t running = 0;
    bool over = false;

    Judging judging;
};

CheckRun::CheckRun(RunSetup setup, RunEvents& events)
    : m_setup(std::move(setup)), m_events(events) {}

CheckRun::~CheckRun() {
    if (!m_lanes)
        return;
    if (!m_lanes->aborted) {
        wait();
        return;
    }
    // The threads return at once from a stopped io_context; the contexts
    // themselves and the probes they still hold stay until the process ends
    // (see abort).
    for (std::thread& thread : m_lanes->threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    static auto* abandoned = new std::vector<std::unique_ptr<Lanes>>;
    static std::mutex abandonedMutex;
    std::lock_guard lock(abandonedMutex);
    abandoned->push_back(std::move(m_lanes));
}

std::size_t CheckRun::parallelWidth(const SettingsValues& settings, std::size_t n) {
    const std::size_t wished = settings.parallelChecks > 0
                                   ? static_cast<std::size_t>(settings.parallelChecks)
                                   : 2 * hardwareThreads();
    return std::min(wished, n);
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

std::size_t CheckRun::openFilesAllowance(std::size_t openFilesLimit, std::size_t openNow) {
    return fitToOpenFiles(std::numeric_limits<std::size_t>::max(), openFilesLimit, openNow).width;
}

std::optional<std::string> CheckRun::automaticWidthNote(const SettingsValues& settings,
                                                        std::size_t rows, std::size_t width,
                                                        std::size_t allowance) {
    if (!settings.multiThread || settings.parallelChecks > 0 || rows <= bigRunRows)
        return std::nullopt;
    return "Checking " + std::to_string(rows) + " rows with " + std::to_string(width) +
           " probes in flight (automatic). Set \"Parallel checks\" in the settings "
           "(sievegate-check: -j N) to check many at once; the open-files limit allows about " +
           std::to_string(allowance) + ".";
}

void CheckRun::start() {
    const std::shared_ptr<const SettingsValues> mode = m_setup.settings();
    m_sequential = !mode->multiThread;
    std::size_t laneCount = 1;
    if (!m_sequential) {
        const std::size_t rows = m_setup.queue->size();
        const std::size_t wished = parallelWidth(*mode, rows);
        const std::size_t limit = openFilesLimit();
        const std::size_t openNow = openDescriptorCount();
        ParallelFit fit = fitToOpenFiles(wished, limit, openNow);
        if (fit.note)
            m_events.note(*fit.note);
        if (auto note = automaticWidthNote(*mode, rows, std::max<std::size_t>(fit.width, 1),
                                           openFilesAllowance(limit, openNow)))
            m_events.note(*note);
        // An empty queue still gets a lane, which finds nothing and ends the run.
        laneCount = std::max<std::size_t>(fit.width, 1);
    }

    const std::size_t threadCount = std::min(laneCount, hardwareThreads());
    m_lanes = std::make_unique<Lanes>(threadCount);
    m_lanes->running = laneCount;
    // The threads start first, each kept in its context's run by a guard until
    // the lanes are spread over the contexts that got a thread.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& context : m_lanes->contexts)
        guards.push_back(net::make_work_guard(*context));
    try {
        for (auto& context : m_lanes->contexts)
            m_lanes->threads.emplace_back([&context = *context] { context.run(); });
    } catch (const std::system_error&) {
        // Fewer threads carry the same lanes; with none the run cannot go on.
        if (m_lanes->threads.empty()) {
            guards.clear();
            m_lanes.reset();
            throw;
        }
    }
    // Each context's thread makes its own lanes: at tens of thousands of lanes
    // their frames are megabytes of fresh memory, which the caller (a window's
    // main thread) would otherwise spend tens of milliseconds on.
    const std::size_t carried = m_lanes->threads.size();
    for (std::size_t c = 0; c < carried; ++c) {
        const std::size_t share = laneCount / carried + (c < laneCount % carried ? 1 : 0);
        net::io_context& context = *m_lanes->contexts[c];
        net::post(context, [this, &context, share] {
            for (std::size_t i = 0; i < share; ++i)
                net::co_spawn(context.get_executor(), lane(),
                              [this](std::exception_ptr) { laneEnded(); });
        });
    }
    guards.clear();
}

void CheckRun::wait() {
    if (!m_lanes)
        return;
    {
        std::unique_lock lock(m_lanes->doneMutex);
        m_lanes->done.wait(lock, [this] { return m_lanes->over; });
    }
    for (std::thread& thread : m_lanes->threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
}

bool CheckRun::over() const {
    if (!m_lanes)
        return true;
    std::lock_guard lock(m_lanes->doneMutex);
    return m_lanes->over;
}

void CheckRun::abort() {
    if (!m_lanes || m_lanes->aborted.exchange(true))
        return;
    m_lanes->stop();
    std::lock_guard lock(m_lanes->doneMutex);
    m_lanes->over = true;
    m_lanes->done.notify_all();
}

void CheckRun::laneEnded() {
    {
        std::lock_guard lock(m_lanes->doneMutex);
        if (--m_lanes->running > 0)
            return;
    }
    if (!m_lanes->aborted) {
        try {
            m_events.runFinished();
        } catch (...) {
            // The run is over either way.
        }
    }
    std::lock_guard lock(m_lanes->doneMutex);
    m_lanes->over = true;
    m_lanes->done.notify_all();
}

net::awaitable<void> CheckRun::lane() {
    for (;;) {
        std::optional<RunRow> row;
        {
            std::lock_guard lock(m_lanes->startMutex);
            if (m_setup.stop && m_setup.stop->requested())
                co_return;
            row = m_setup.queue->takeNext();
            if (!row)
                co_return;
            try {
                m_events.rowStarted(row->id);
            } catch (...) {
                // A row's failure stays with that row; the run goes on.
                continue;
            }
        }
        // Named first: g++ 12 frees a temporary made inside a co_await
        // expression twice.
        auto check = checkRow(std::move(*row));
        co_await std::move(check);
    }
}

net::awaitable<void> CheckRun::checkRow(RunRow row) {
    try {
        // One snapshot for the whole row: a settings change during the probe
        // reaches the rows that start after it.
        std::shared_ptr<const SettingsValues> settings = m_setup.settings();
        const std::string_view entryHost = row.entry.fields().host;
        ProbeOutcome probe;
        if (entryHost.size() > longestHostName &&
            row.entry.protocolOr(protocolNamed(settings->defaultProtocol)) != Protocol::Direct) {
            probe = ProbeOutcome::failure(socketErrorMessage(hostNotFoundError));
        } else {
            probe = co_await m_setup.probe(probeRequestFor(row.entry, *settings));
        }

        // Not "a || f()" with a temporary in f's result: g++ 12 destroys such
        // a temporary in a coroutine even when f was never called.
        bool judgePage = false;
        if (probe.success)
            judgePage = isJudgeAnswer(probe.text);
        Judging& judging = m_lanes->judging;
        std::unique_lock lock(judging.mutex);
        if (judging.stage == Judging::Stage::Settled || !judgePage) {
            const JudgeBaseline* baseline = judging.baseline ? &*judging.baseline : nullptr;
            lock.unlock();
            // The baseline, once settled, never changes again.
            reportRow(row.id, probe, *settings, entryHost, baseline);
            co_return;
        }
        judging.held.push_back({row.id, std::move(probe), settings, std::string(entryHost)});
        if (judging.stage == Judging::Stage::Learning)
            co_return;
        judging.stage = Judging::Stage::Learning;
        lock.unlock();
        {
            // The fetch counts as a lane, so the run ends after it.
            std::lock_guard running(m_lanes->doneMutex);
            ++m_lanes->running;
        }
        net::co_spawn(co_await net::this_coro::executor, learnOwnAddress(std::move(settings)),
                      [this](std::exception_ptr) { laneEnded(); });
    } catch (...) {
        // As above: the row stays as far as it got.
    }
}

net::awaitable<void> CheckRun::learnOwnAddress(std::shared_ptr<const SettingsValues> settings) {
    std::optional<JudgeBaseline> baseline;
    try {
        ProbeRequest request = probeRequestFor(ProxyEntry(), *settings);
        request.protocol = Protocol::Direct;
        request.host.clear();
        ProbeOutcome direct = co_await m_setup.probe(std::move(request));
        if (direct.success)
            if (auto answer = readJudgeAnswer(direct.text))
                baseline = baselineOf(*answer);
    } catch (...) {
        // Without a baseline nothing is graded.
    }
    Judging& judging = m_lanes->judging;
    std::vector<HeldRow> held;
    {
        std::lock_guard lock(judging.mutex);
        judging.baseline = std::move(baseline);
        judging.stage = Judging::Stage::Settled;
        held.swap(judging.held);
    }
    const JudgeBaseline* settled = judging.baseline ? &*judging.baseline : nullptr;
    for (HeldRow& row : held) {
        try {
            reportRow(row.id, row.probe, *row.settings, row.entryHost, settled);
        } catch (...) {
            // That row stays as far as it got; the others are still reported.
        }
    }
}

// Takes the probe by reference and moves its page out.
void CheckRun::reportRow(RowId id, ProbeOutcome& probe, const SettingsValues& settings,
                         std::string_view entryHost, const JudgeBaseline* baseline) {
    const RowJudging judging{settings.expectedText, baseline,
                             m_setup.countryOf ? &m_setup.countryOf : nullptr};
    const RowOutcome outcome = evaluateProbeOutcome(probe, judging, entryHost);
    if (!probe.success)
        probe.text.clear(); // a message, not a page
    m_events.rowFinished(id, outcome, std::move(probe.text));
}

} // namespace sievegate
