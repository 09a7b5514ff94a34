#include "tests/gui/x/xvfbdisplay.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace sievegate::testsupport {

namespace {

namespace fs = std::filesystem;

bool displayTaken(int number) {
    const std::string n = std::to_string(number);
    return fs::exists("/tmp/.X11-unix/X" + n) || fs::exists("/tmp/.X" + n + "-lock");
}

} // namespace

XvfbDisplay::XvfbDisplay(const fs::path& logFolder) {
    const fs::path xvfb = findProgram("Xvfb");
    if (xvfb.empty())
        throw std::runtime_error("Xvfb is not installed");
    // Another Xvfb may take the same number between the look and the start: it
    // then exits at once, and the next number is tried.
    for (int number = 90; number <= 140; ++number) {
        if (displayTaken(number))
            continue;
        const std::string name = ":" + std::to_string(number);
        m_server.start({xvfb.string(), name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                       logFolder / ("xvfb" + std::to_string(number) + ".log"));
        // Its socket shows once it takes connections; a loaded machine may take
        // seconds to get there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_server.running() && std::chrono::steady_clock::now() < deadline) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                m_name = name;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_server.stop();
    }
    throw std::runtime_error("no Xvfb display could be started (see " + logFolder.string() + ")");
}

XvfbDisplay::~XvfbDisplay() {
    m_server.stop();
}

} // namespace sievegate::testsupport
