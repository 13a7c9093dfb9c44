// What a host's plug-in scan costs per instance: create, effOpen, effEditGetRect, effClose, with the
// library loaded once (hosts scan many instances in one process). Our synth beside amsynth when it is
// installed (run it with a DISPLAY and a writable HOME: amsynth's library starts GTK); compare the CPU
// column (this thread's time) and the wall time.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

constexpr const char* kAmsynth = "/usr/lib/vst/amsynth_vst.so";

// The library's entry point; the library stays loaded for the rest of the process.
PluginEntry entryOf(const char* path) {
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    void* entry = ::dlsym(library, "VSTPluginMain");
    if (entry == nullptr) entry = ::dlsym(library, "main");
    return reinterpret_cast<PluginEntry>(entry);
}

void BM_HostScan(benchmark::State& state, const char* path) {
    const PluginEntry entry = ::access(path, R_OK) == 0 ? entryOf(path) : nullptr;
    if (entry == nullptr) {
        state.SkipWithError("not installed");
        return;
    }
    VstHost_c host;
    for (auto _ : state) {
        LoadedPlugin_c plugin(host);
        if (plugin.attach(entry) != LoadStatus::Ok) {
            state.SkipWithError(plugin.error().c_str());
            return;
        }
        plugin.open();
        vst::ERect rect{};
        plugin.editGetRect(rect);
        benchmark::DoNotOptimize(rect);
        plugin.close();
    }
}

BENCHMARK_CAPTURE(BM_HostScan, Zelka, ZELKA_PLUGIN_PATH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostScan, amsynth, kAmsynth)->Unit(benchmark::kMillisecond);

}  // namespace
