#include "tools/host/AutomationThread.h"

#include <random>

bool AutomationThread_c::start(std::chrono::milliseconds interval, unsigned seed) {
    if (thread_.joinable() || !plugin_.loaded() || plugin_.effect()->numParams <= 0) return false;
    stop_ = false;
    thread_ = std::thread([this, interval, seed] { loop(interval, seed); });
    return true;
}

void AutomationThread_c::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AutomationThread_c::loop(std::chrono::milliseconds interval, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(0, plugin_.effect()->numParams - 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    while (!stop_.load()) {
        plugin_.setParameter(index(random), value(random));
        ++changes_;
        std::this_thread::sleep_for(interval);
    }
}
