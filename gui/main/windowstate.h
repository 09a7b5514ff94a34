#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sievegate {

// What the main window keeps of itself between starts, in a file of its own
// beside settings.ini: its size and place, its columns, its sort and its
// filter bar. The rows are never kept.
struct WindowState {
    struct Column {
        std::string key; // "proxy_server", "latency", ...
        int width = 0;
        int position = 0; // from the left, among all columns
    };

    // The window's client area (below its frame) when neither maximized nor
    // full screen, on the virtual desktop; width 0: none kept.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    std::vector<Column> columns;
    // The key of the column sorted by; empty: list order.
    std::string sortColumn;
    bool sortDescending = false;
    bool filterBarOpen = false;
    // The filter bar's controls: the items chosen in its boxes, its texts.
    int statusChoice = 0;
    int anonymityChoice = 0;
    std::string countries;
    int latencyMilliseconds = 0;
    std::string entryText;
};

// The state in path; nullopt when there is no such file, or when it can't be
// read or is no state (the window then starts as on a first start).
std::optional<WindowState> readWindowState(const std::string& path);
// Replaces path with the state (JSON); throws FileError.
void writeWindowState(const std::string& path, const WindowState& state);

} // namespace sievegate
