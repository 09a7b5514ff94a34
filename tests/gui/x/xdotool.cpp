/*
 * Drives windows on an X display by running the xdotool program for each action or query. All of
 * them go through run(), which replaces one shared output file; the queries parse its text, and
 * the input actions put it into the error they throw. Calls that share an output file must
 * therefore not overlap. focus() and place() ignore the exit code, so their caller has to check
 * the outcome.
 */
#include "tests/gui/x/xdotool.h"

#include "tests/support/realservers/childprocess.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sievegate::testsupport {

namespace {

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace

XdoTool::XdoTool(std::string display, std::filesystem::path outputFile)
    : m_display(std::move(display)), m_outputFile(std::move(outputFile)),
      m_program(findProgram("xdotool").string()) {
    if (m_program.empty())
        throw std::runtime_error("xdotool is not installed");
}

int XdoTool::run(const std::vector<std::string>& args, std::string* output) const {
    // The display goes on the command line through env(1): the children of
    // this process share its environment, which stays as it is.
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + m_display, m_program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Without this, text left by the command before could be taken for the output of one that
    // wrote nothing.
    std::filesystem::remove(m_outputFile);
    const int code = ChildProcess::run(argv, m_outputFile);
    if (output)
        *output = fileText(m_outputFile);
    return code;
}

std::vector<std::string> XdoTool::visibleWindowsOf(int pid) const {
    std::string out;
    // Exit code 1 only says that no window matched.
    run({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
    // No match gives an empty list, so a caller can simply ask again until a window shows.
    return linesOf(out);
}

std::string XdoTool::windowName(const std::string& window) const {
    std::string out;
    run({"getwindowname", window}, &out);
    // Only line ends are cut; blanks in the title stay, as callers compare it exactly.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string XdoTool::focusedWindow() const {
    std::string out;
    // With -f xdotool names the window that really has the focus, rather than looking for a parent
    // of it that has a window class.
    run({"getwindowfocus", "-f"}, &out);
    const std::vector<std::string> lines = linesOf(out);
    return lines.empty() ? std::string() : lines.front();
}

XdoTool::Geometry XdoTool::geometry(const std::string& window) const {
    std::string out;
    // This one throws, because a geometry of unset values could pass for a real answer.
    if (run({"getwindowgeometry", "--shell", window}, &out) != 0)
        throw std::runtime_error("no geometry for window " + window + ": " + out);
    Geometry g;
    // The output is one assignment per line, such as "X=10" or "WIDTH=800". A line that starts
    // with another name matches none of the patterns and is skipped.
    for (const std::string& line : linesOf(out)) {
        int value = 0;
        if (std::sscanf(line.c_str(), "X=%d", &value) == 1)
            g.x = value;
        else if (std::sscanf(line.c_str(), "Y=%d", &value) == 1)
            g.y = value;
        else if (std::sscanf(line.c_str(), "WIDTH=%d", &value) == 1)
            g.width = value;
        else if (std::sscanf(line.c_str(), "HEIGHT=%d", &value) == 1)
            g.height = value;
    }
    return g;
}

void XdoTool::focus(const std::string& window) const {
    // A failure goes unreported here; WindowDriver::focus repeats the call until focusedWindow()
    // returns this window.
    run({"windowfocus", window});
}

void XdoTool::keys(const std::vector<std::string>& keys) const {
    // A pause between the keys lets a menu that a key opens show before the
    // next key is meant for it; whether it did is checked by the caller.
    std::vector<std::string> args = {"key", "--delay", "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    if (run(args) != 0)
        throw std::runtime_error("xdotool key failed: " + fileText(m_outputFile));
}

void XdoTool::type(const std::string& text) const {
    if (run({"type", "--delay", "20", text}) != 0)
        throw std::runtime_error("xdotool type failed: " + fileText(m_outputFile));
}

void XdoTool::clickAt(const std::string& window, int x, int y) const {
    // Move and click go in one command, with x and y counted from the window's own corner.
    if (run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
             "1"}) != 0)
        throw std::runtime_error("xdotool click failed: " + fileText(m_outputFile));
}

void XdoTool::place(const std::string& window, int x, int y, int width, int height) const {
    // The window may take its new place and size only after these commands return, so
    // WindowDriver::start polls geometry() until they hold.
    run({"windowmove", window, std::to_string(x), std::to_string(y)});
    run({"windowsize", window, std::to_string(width), std::to_string(height)});
}

} // namespace sievegate::testsupport
