// The built plug-in loaded through our host for a benchmark: loaded, opened and resumed at the rate and
// block size asked for. False (the benchmark then skips with the reason) when it does not load.
// Threads: the benchmark's thread.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "tools/host/LoadedPlugin.h"

inline bool openBenchPlugin(benchmark::State& state, LoadedPlugin_c& plugin, double rate, int block) {
    if (plugin.load(ZELKA_PLUGIN_PATH) != LoadStatus::Ok) {
        state.SkipWithError(("cannot load " + std::string(ZELKA_PLUGIN_PATH) + ": " + plugin.error()).c_str());
        return false;
    }
    plugin.open();
    plugin.setSampleRate(static_cast<float>(rate));
    plugin.setBlockSize(block);
    plugin.prepareAudio(block);
    plugin.resume();
    return true;
}
