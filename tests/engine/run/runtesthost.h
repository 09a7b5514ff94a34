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

// A front end without windows: the list behind a mutex, and a record of the
// steps the run asked for.
class TestHost : public CheckRunHost {
public:
    void ShowCheckingRow(RowId id) override {
        std::lock_guard lock(m_mutex);
        if (auto position = list.positionOf(id))
            m_events.push_back("Checking " + list.at(*position).caption + "...");
    }
    void WaitForMainThread() override { record("wait"); }
    void ShowMultiThreadStatus() override { record("Checking (Multi-Thread)..."); }
    std::optional<std::string> ResetRowStatus(RowId id) override {
        std::lock_guard lock(m_mutex);
        auto position = list.positionOf(id);
        if (!position)
            return std::nullopt;
        list.setResult(*position, RowStatus::NotChecked, "");
        m_resets.push_back(list.at(*position).caption);
        return list.at(*position).caption;
    }
    void ShowParallelChecksLowered(const std::string& note) override { record(note); }
    void ShowRowResult(RowId id, const RowOutcome& outcome, std::string page) override {
        std::lock_guard lock(m_mutex);
        if (auto position = list.positionOf(id)) {
            list.setResult(*position, outcome.status, outcome.error);
            m_pages[list.at(*position).caption] = std::move(page);
        }
    }
    void RunFinished() override { record("finished"); }

    void removeRow(const std::string& caption) {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.at(i).caption == caption) {
                const std::size_t doomed[] = {i};
                list.removeRows(doomed);
                return;
            }
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The captions of the rows reset, in the order of their resets.
    std::vector<std::string> resets() {
        std::lock_guard lock(m_mutex);
        return m_resets;
    }
    // The page each row's result came with, by caption.
    std::map<std::string, std::string> pages() {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

    ProxyList list;

private:
    void record(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::string> m_resets;
    std::map<std::string, std::string> m_pages;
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
    values.MultiThread = multiThread;
    return values;
}

} // namespace sievegate::testsupport
