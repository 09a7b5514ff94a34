#pragma once

// What the run loop's tests share: a window-free front end and settings sources.
#include "engine/run/checkrun.h"
#include "engine/settings/settingsvalues.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sievegate::testsupport {

// A front end without windows: the list behind a mutex, and a record of what
// the run reported.
class TestHost : public RunEvents {
public:
    void rowStarted(RowId id) override {
        std::lock_guard lock(m_mutex);
        auto position = list.positionOf(id);
        if (!position)
            return;
        list.setResult(*position, RowStatus::NotChecked, "");
        m_events.push_back("started " + list.at(*position).entry.caption());
        m_resets.push_back(list.at(*position).entry.caption());
    }
    void note(const std::string& text) override { record(text); }
    void rowFinished(RowId id, const RowOutcome& outcome, std::string page) override {
        std::lock_guard lock(m_mutex);
        if (auto position = list.positionOf(id)) {
            list.setResult(*position, outcome.status, outcome.error);
            m_pages[list.at(*position).entry.caption()] = std::move(page);
            if (outcome.facts)
                m_facts[list.at(*position).entry.caption()] = *outcome.facts;
        }
    }
    void runFinished() override { record("finished"); }

    void append(const std::string& caption) { list.appendEntry(ProxyEntry::fromCaption(caption)); }

    // The rows with these identities, as a run takes them.
    std::vector<RunRow> rowsOf(const std::vector<RowId>& ids) {
        std::lock_guard lock(m_mutex);
        return runRowsOf(list, ids);
    }

    // Checks the rows with these identities (all rows when none are given)
    // and returns once the run is over.
    void check(const SettingsSource& settings, ProbeFunction probe,
               std::optional<std::vector<RowId>> ids = std::nullopt) {
        m_queue = std::make_shared<RunQueue>(rowsOf(ids ? *ids : list.allIds()));
        CheckRun run({m_queue, settings, stop, std::move(probe)}, *this);
        run.start();
        run.wait();
    }

    // Deletes the row as a window does: from the list and from the run's queue.
    void removeRow(const std::string& caption) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.at(i).entry.caption() == caption) {
                const RowId ids[] = {list.at(i).id};
                if (m_queue)
                    m_queue->forgetRows(ids);
                const std::size_t doomed[] = {i};
                list.removeRows(doomed);
                return;
            }
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The captions of the rows started, in the order of their starts.
    std::vector<std::string> resets() {
        std::lock_guard lock(m_mutex);
        return m_resets;
    }
    // The page each row's result came with, by caption.
    std::map<std::string, std::string> pages() {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

    // The facts of each working row, by caption.
    std::map<std::string, ProxyFacts> facts() {
        std::lock_guard lock(m_mutex);
        return m_facts;
    }

    ProxyList list;
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();

private:
    void record(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    std::mutex m_mutex;
    std::shared_ptr<RunQueue> m_queue;
    std::vector<std::string> m_events;
    std::vector<std::string> m_resets;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, ProxyFacts> m_facts;
};

// A probe that answers at once, without waiting for anything.
inline ProbeFunction answerAtOnce(std::function<ProbeOutcome(const ProbeRequest&)> answer) {
    return
        [answer = std::move(answer)](ProbeRequest request) -> boost::asio::awaitable<ProbeOutcome> {
            co_return answer(request);
        };
}

// A source that always hands out the same values.
inline SettingsSource fixedSettings(SettingsValues values) {
    auto snapshot = std::make_shared<const SettingsValues>(std::move(values));
    return [snapshot] { return snapshot; };
}

inline SettingsValues withMode(bool multiThread) {
    SettingsValues values;
    values.multiThread = multiThread;
    return values;
}

} // namespace sievegate::testsupport
