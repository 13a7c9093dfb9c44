// Host automation while an editor is open: a thread that sets a random parameter to a random value
// every few milliseconds (setParameter from a thread that is neither the GUI nor the audio thread),
// as a host playing back automation lanes does.
//
//   AutomationThread_c automation(plugin);
//   automation.start(std::chrono::milliseconds(5));   // UI thread
//   automation.stop();
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/host/LoadedPlugin.h"

class AutomationThread_c {
public:
    explicit AutomationThread_c(LoadedPlugin_c& plugin) : plugin_(plugin) {}
    ~AutomationThread_c() { stop(); }
    AutomationThread_c(const AutomationThread_c&) = delete;
    AutomationThread_c& operator=(const AutomationThread_c&) = delete;

    // UI thread. `seed` makes the sequence of changes repeatable; `parameters` lists the indices to
    // automate (empty: every parameter).
    bool start(std::chrono::milliseconds interval = std::chrono::milliseconds(5), unsigned seed = 1,
               std::vector<int> parameters = {});
    void stop();
    long long changes() const { return changes_.load(); }  // any thread

private:
    void loop(std::chrono::milliseconds interval, unsigned seed, std::vector<int> parameters);  // automation thread

    LoadedPlugin_c& plugin_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> changes_{0};
};
