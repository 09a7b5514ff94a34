#include "tests/gui/x/windowdriver.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sievegate::testsupport {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The main window opens with a client area of this height below its menu bar.
constexpr int clientHeight = 521;

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void WindowDriver::fail(const std::string& what) {
    // A program that ended (a crash, a sanitizer's finding) is the likelier
    // cause than the step that noticed it.
    std::string message = what;
    if (m_program.pid() > 0 && !m_program.running())
        message += "; the program has ended";
    std::string output = fileText(m_folder / "program.log");
    if (output.size() > 4000)
        output = output.substr(output.size() - 4000);
    if (!output.empty())
        message += "; the end of its output:\n" + output;
    throw std::runtime_error(message);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

WindowDriver::WindowDriver(fs::path folder, std::string display)
    : m_folder(std::move(folder)), m_display(std::move(display)),
      m_x(m_display, m_folder / "xdotool.out") {
    // The display takes connections once xdotool can ask it its size.
    if (!waitUntil([&] { return m_x.run({"getdisplaygeometry"}) == 0; }, 60s))
        fail("the display " + m_display + " does not answer");
}

WindowDriver::~WindowDriver() {
    m_program.stop();
}

void WindowDriver::start(const fs::path& program, const std::string& settings, int width,
                         int height, const std::vector<std::string>& arguments) {
    const fs::path folder = programFolder();
    if (!fs::exists(folder / program.filename())) {
        fs::create_directories(folder);
        fs::copy_file(program, folder / program.filename());
        if (fs::exists(program.parent_path() / "Languages"))
            fs::copy(program.parent_path() / "Languages", folder / "Languages",
                     fs::copy_options::recursive);
        std::ofstream(folder / "settings.ini", std::ios::binary) << settings;
    }
    // The update check goes to a closed loopback port, never the internet.
    std::vector<std::string> command = {"/usr/bin/env", "DISPLAY=" + m_display,
                                        "QT_QPA_PLATFORM=xcb", "SIEVEGATE_VENDOR_HOST=127.0.0.1:9",
                                        (folder / program.filename()).string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    m_program.start(command, m_folder / "program.log");
    const bool shown = waitUntil(
        [&] {
            const std::vector<std::string> windows = m_x.visibleWindowsOf(m_program.pid());
            if (windows.size() == 1)
                m_mainWindow = windows.front();
            return windows.size() == 1;
        },
        120s);
    if (!shown)
        fail("the main window did not show");
    // Without a window manager the window has no frame and takes the place
    // and size asked for.
    const XdoTool::Geometry opened = m_x.geometry(m_mainWindow);
    m_menuBarHeight = opened.height - clientHeight;
    if (width < 0)
        return;
    if (width == 0) {
        width = opened.width;
        height = opened.height;
    }
    m_x.place(m_mainWindow, 0, 0, width, height);
    if (!waitUntil(
            [&] {
                const XdoTool::Geometry g = m_x.geometry(m_mainWindow);
                return g.x == 0 && g.y == 0 && g.width == width && g.height == height;
            },
            60s))
        fail("the main window was not moved and sized");
}

void WindowDriver::exitProgram() {
    // "Exit" is the File menu's ninth item, after Clear, Add..., Load...,
    // Load from Address..., Load from Pool..., Save..., Export... and
    // Settings....
    press({"alt+f", "Home", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
           "Return"});
    if (!waitUntil([&] { return !m_program.running(); }, 60s))
        fail("the program did not end after File, Exit");
}

void WindowDriver::focus(const std::string& window) {
    // As a click on the window would.
    if (!waitUntil(
            [&] {
                m_x.focus(window);
                return m_x.focusedWindow() == window;
            },
            60s))
        fail("window " + window + " does not take the keyboard");
}

void WindowDriver::closeOtherWindows() {
    // Qt's own file dialog may leave the pop-up of its name completion on the
    // screen after it closed (the pop-up opens again when the folder's listing
    // arrives after the name was typed), and a pop-up takes the next key press
    // or click for itself. Escape closes it, as it closes a menu.
    if (!waitUntil(
            [&] {
                if (m_x.visibleWindowsOf(m_program.pid()).size() <= 1)
                    return true;
                m_x.keys({"Escape"});
                return false;
            },
            60s))
        fail("a window of the program stays open");
}

std::string WindowDriver::waitForWindow(const std::string& title, std::chrono::seconds limit) {
    std::string found;
    waitUntil(
        [&] {
            for (const std::string& window : m_x.visibleWindowsOf(m_program.pid()))
                if (window != m_mainWindow && m_x.windowName(window) == title)
                    found = window;
            return !found.empty();
        },
        limit);
    return found;
}

bool WindowDriver::shows(const std::string& window) {
    const std::vector<std::string> windows = m_x.visibleWindowsOf(m_program.pid());
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void WindowDriver::press(const std::vector<std::string>& keys) {
    closeOtherWindows();
    focus(m_mainWindow);
    m_x.keys(keys);
}

void WindowDriver::clickAt(int x, int y) {
    closeOtherWindows();
    m_x.clickAt(m_mainWindow, x, y);
}

void WindowDriver::chooseFile(const std::vector<std::string>& keys, const std::string& title,
                              const fs::path& file) {
    // Keys that open no dialog (a pop-up that showed late took one of them)
    // are pressed again.
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
        press(keys);
        dialog = waitForWindow(title, 20s);
    }
    if (dialog.empty())
        fail("no \"" + title + "\" dialog after the keys");
    focus(dialog);
    // The name field has the focus and may hold the name chosen last.
    m_x.keys({"ctrl+a"});
    m_x.type(file.string());
    m_x.keys({"Return"});
    if (!waitUntil([&] { return !shows(dialog); }, 60s))
        fail("the \"" + title + "\" dialog stays open after Enter");
}

std::vector<json> WindowDriver::exportShownRows(const std::string& label) {
    const fs::path file =
        m_folder / "exports" / (std::to_string(++m_exports) + "-" + label + ".jsonl");
    fs::create_directories(file.parent_path());
    chooseFile({"alt+f", "e"}, "Save As", file);
    // The file is written whole under another name and then renamed.
    if (!waitUntil([&] { return fs::exists(file); }, 60s))
        fail(file.string() + " was not written");
    std::vector<json> rows;
    std::istringstream in(fileText(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            rows.push_back(json::parse(line));
    return rows;
}

std::vector<json>
WindowDriver::exportUntil(const std::function<bool(const std::vector<json>&)>& done,
                          const std::string& label, std::chrono::seconds limit) {
    std::vector<json> rows;
    waitUntil(
        [&] {
            rows = exportShownRows(label);
            return done(rows);
        },
        limit);
    return rows;
}

bool WindowDriver::screenshot(const fs::path& file) const {
    const fs::path import = findProgram("import");
    return !import.empty() && ChildProcess::run({"/usr/bin/env", "DISPLAY=" + m_display,
                                                 import.string(), "-window", "root", file.string()},
                                                m_folder / "import.out") == 0;
}

} // namespace sievegate::testsupport
