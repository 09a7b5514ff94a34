#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace sievegate {

class MainWindow;

// How long the window's thread was held during one step of work in the
// window: the step's wall time, the longest gap between ticks of a 1 ms timer
// and the most main-thread CPU time between two ticks.
struct WindowStep {
    std::string name;
    double seconds = 0;
    double longestGapMs = 0;
    double longestBusyGapMs = 0;
    double mainCpuMs = 0; // over the whole step
};

// Starts the step with start(), then serves the event loop with a 1 ms timer
// until done() holds.
WindowStep measureWindowStep(std::string name, const std::function<void()>& start,
                             const std::function<bool()>& done);

// The list-wide steps on a window whose list holds a finished run: sorting by
// latency, by entry and by error, and filtering to working rows and back,
// each until the new order shows. Prints one line a step.
void measureListSteps(MainWindow& window);

// Loads a list file into the window as a drop of it does, until its rows show.
WindowStep measureLoad(MainWindow& window, const std::string& listFile);

void printWindowStep(const WindowStep& step);

} // namespace sievegate
