#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// The user's hands on an X display: keys, typing and mouse clicks through
// xdotool (XTEST, as a keyboard and a mouse would), and what can be seen of
// the windows: which ones a process shows, where, which one has the focus.
// A window is named by its X id as xdotool prints it.
class XdoTool {
public:
    // Every command goes to display (":91"); outputFile keeps xdotool's last output.
    XdoTool(std::string display, std::filesystem::path outputFile);

    // Runs xdotool with args; returns its exit code and sets output to what it printed.
    int run(const std::vector<std::string>& args, std::string* output = nullptr) const;

    // The windows of process pid that are mapped now.
    std::vector<std::string> visibleWindowsOf(int pid) const;
    std::string windowName(const std::string& window) const;
    std::string focusedWindow() const;
    // The window's top left corner on the screen and its size.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometry(const std::string& window) const;

    void focus(const std::string& window) const;
    // "alt+f", "Return", "End": one key press each.
    void keys(const std::vector<std::string>& keys) const;
    void type(const std::string& text) const;
    // A left click at x, y within window.
    void clickAt(const std::string& window, int x, int y) const;
    // Moves window's top left corner to x, y of the screen and sizes it.
    void place(const std::string& window, int x, int y, int width, int height) const;

private:
    std::string m_display;
    std::filesystem::path m_outputFile;
    std::string m_program;
};

} // namespace sievegate::testsupport
