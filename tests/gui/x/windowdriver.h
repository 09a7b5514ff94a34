#pragma once

#include "tests/gui/x/xdotool.h"
#include "tests/support/realservers/childprocess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// Waits until done() holds, looking every 100 ms, for at most limit; returns
// whether it held. The limits are for a loaded machine: only a fault reaches them.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit);

// The built sievegate program on an X display, and what a user does with it:
// keys on its main window, clicks at places of it, names typed into its file
// dialogs, and exports of the rows it shows through Alt+F, E. Each action waits
// for what it leads to (a dialog that shows, a dialog that closes, a file that
// is written) and throws std::runtime_error when that does not come.
class WindowDriver {
public:
    // Works in folder (the program's copy, exports, logs) on display (":91").
    WindowDriver(std::filesystem::path folder, std::string display);
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;
    ~WindowDriver();

    // Copies program and its language files into a folder of their own,
    // beside a settings file with settings, starts it there (it reads its
    // settings from its own folder when that folder is writable) with the
    // arguments given and waits for its main window, which it then places in
    // the screen's corner at width x height, or at the size it opened at when
    // width is 0, or leaves where it opened when width is negative. A second
    // start runs the copy made by the first, with the files it left.
    void start(const std::filesystem::path& program, const std::string& settings, int width,
               int height, const std::vector<std::string>& arguments = {});
    // The folder of the program's copy, its settings.ini and what it keeps.
    std::filesystem::path programFolder() const { return m_folder / "program"; }
    // Ends the program through File, Exit and waits until it has ended.
    void exitProgram();
    // The height of the main window's menu bar, as the window opened.
    int menuBarHeight() const { return m_menuBarHeight; }
    // Where the main window is now, and its size.
    XdoTool::Geometry geometry() const { return m_x.geometry(m_mainWindow); }

    // Presses keys on the main window, or clicks at x, y of it, with nothing
    // else of the program open.
    void press(const std::vector<std::string>& keys);
    void clickAt(int x, int y);

    // Presses keys on the main window that open a file dialog titled title,
    // types the full name of file into it and confirms it with Enter.
    void chooseFile(const std::vector<std::string>& keys, const std::string& title,
                    const std::filesystem::path& file);

    // Exports the rows as shown through Alt+F, E into a new .jsonl file and
    // returns its rows.
    std::vector<nlohmann::json> exportShownRows(const std::string& label);
    // Exports the rows as shown until done() holds for them, for at most limit
    // (the window sorts and filters in slices; a run takes its time); returns
    // the last export.
    std::vector<nlohmann::json>
    exportUntil(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                const std::string& label, std::chrono::seconds limit);

    // Saves what the screen shows as an image; false when that failed.
    bool screenshot(const std::filesystem::path& file) const;

private:
    // Throws std::runtime_error with what, and what the program wrote.
    [[noreturn]] void fail(const std::string& what);
    void focus(const std::string& window);
    void closeOtherWindows();
    std::string waitForWindow(const std::string& title, std::chrono::seconds limit);
    bool shows(const std::string& window);

    std::filesystem::path m_folder;
    std::string m_display;
    XdoTool m_x;
    ChildProcess m_program;
    std::string m_mainWindow;
    int m_menuBarHeight = 0;
    int m_exports = 0;
};

} // namespace sievegate::testsupport
