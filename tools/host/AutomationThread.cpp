/*
 * Starts a thread that, until stop, sets a randomly chosen parameter from a checked index list to
 * a uniform value in [0, 1], then sleeps for the interval. The seeded generator makes the sequence
 * repeatable.
 */
#include "tools/host/AutomationThread.h"

#include <random>
#include <utility>

bool AutomationThread_c::start(std::chrono::milliseconds interval, unsigned seed, std::vector<int> parameters) {
    if (thread_.joinable() || !plugin_.loaded()) return false;
    const int count = plugin_.effect()->numParams;
    if (parameters.empty()) {
        for (int i = 0; i < count; ++i) parameters.push_back(i);
    }
    for (int index : parameters) {
        // Any index outside 0..numParams-1 refuses the whole list.
        if (index < 0 || index >= count) return false;
    }
    // Still empty only when the plug-in reports no parameters; the pick range 0..size-1 in loop
    // needs at least one entry.
    if (parameters.empty()) return false;
    stop_ = false;
    thread_ = std::thread([this, interval, seed, list = std::move(parameters)] { loop(interval, seed, list); });
    return true;
}

void AutomationThread_c::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AutomationThread_c::loop(std::chrono::milliseconds interval, unsigned seed, std::vector<int> parameters) {
    VstHost_c::markHostThread();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, parameters.size() - 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    while (!stop_.load()) {
        plugin_.setParameter(parameters[pick(random)], value(random));
        ++changes_;
        std::this_thread::sleep_for(interval);
    }
}
