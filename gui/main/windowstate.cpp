/*
 * Turns the window's state into a JSON file and back. Reading forgives single values: each one
 * that is missing or doesn't convert gets a default, while a text that doesn't parse or whose root
 * is no object gives no state at all. Writing builds the whole document in memory before it hands
 * it to replaceFile. Both functions spell out the key names, so a name has to be changed in both.
 */
#include "gui/main/windowstate.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>

#include "engine/platform/filereplacement.h"
#include "engine/platform/textfile.h"

namespace sievegate {

namespace {

using nlohmann::json;

// A member of the object, or fallback when it is missing or of another type.
template <class T> T member(const json& object, const char* name, T fallback) {
    const auto found = object.find(name);
    if (found == object.end())
        return fallback;
    try {
        // A string where an int is asked for throws here and gives the fallback. Numbers convert
        // among themselves, so 640.5 read as an int is 640.
        return found->get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}

} // namespace

std::optional<WindowState> readWindowState(const std::string& path) {
    std::error_code error;
    // With the error code a missing file is an ordinary false, not an exception, so a first start
    // ends here.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    try {
        const json root = json::parse(readTextFile(path));
        if (!root.is_object())
            return std::nullopt;
        // Nothing is required from here on: the text {} gives a state of zeros, false and empty
        // strings, not nullopt.
        WindowState state;
        if (const auto window = root.find("window"); window != root.end() && window->is_object()) {
            state.x = member<int>(*window, "x", 0);
            state.y = member<int>(*window, "y", 0);
            state.width = member<int>(*window, "width", 0);
            state.height = member<int>(*window, "height", 0);
            state.maximized = member<bool>(*window, "maximized", false);
        }
        if (const auto columns = root.find("columns"); columns != root.end() && columns->is_array())
            for (const json& column : *columns)
                if (column.is_object())
                    state.columns.push_back({member<std::string>(column, "key", {}),
                                             member<int>(column, "width", 0),
                                             member<int>(column, "position", 0)});
        state.sortColumn = member<std::string>(root, "sort_column", {});
        state.sortDescending = member<bool>(root, "sort_descending", false);
        state.filterBarOpen = member<bool>(root, "filter_bar_open", false);
        state.statusChoice = member<int>(root, "filter_status", 0);
        state.anonymityChoice = member<int>(root, "filter_anonymity", 0);
        state.countries = member<std::string>(root, "filter_countries", {});
        state.latencyMilliseconds = member<int>(root, "filter_latency_ms", 0);
        state.entryText = member<std::string>(root, "filter_text", {});
        return state;
    } catch (const std::exception&) {
        // Unreadable or not JSON: the window starts as it is made.
        return std::nullopt;
    }
}

void writeWindowState(const std::string& path, const WindowState& state) {
    // Made an array explicitly, so that a state without columns is written as [] and not as null.
    json columns = json::array();
    for (const WindowState::Column& column : state.columns)
        columns.push_back(
            {{"key", column.key}, {"width", column.width}, {"position", column.position}});
    // A braced list becomes a JSON object when each element is a pair that begins with a string.
    const json window = {{"x", state.x},
                         {"y", state.y},
                         {"width", state.width},
                         {"height", state.height},
                         {"maximized", state.maximized}};
    const json root = {{"window", window},
                       {"columns", std::move(columns)},
                       {"sort_column", state.sortColumn},
                       {"sort_descending", state.sortDescending},
                       {"filter_bar_open", state.filterBarOpen},
                       {"filter_status", state.statusChoice},
                       {"filter_anonymity", state.anonymityChoice},
                       {"filter_countries", state.countries},
                       {"filter_latency_ms", state.latencyMilliseconds},
                       {"filter_text", state.entryText}};
    // The text is complete before the file is touched: if dump throws, as for a string that is not
    // UTF-8, path keeps its old content.
    replaceFile(path, root.dump(2) + "\n");
}

} // namespace sievegate
