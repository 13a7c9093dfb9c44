// What a host's plug-in scan costs per instance: create, effOpen, effEditGetRect, effClose, with the
// library already loaded (hosts scan many instances in one process). Our synth beside amsynth when it
// is installed; compare the CPU column (this thread's time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/VstHost.h"

namespace {

constexpr const char* kAmsynth = "/usr/lib/vst/amsynth_vst.so";

void scanOnce(VstHost_c& host, const char* path, benchmark::State& state) {
    LoadedPlugin_c plugin(host);
    if (plugin.load(path) != LoadStatus::Ok) {
        state.SkipWithError(plugin.error().c_str());
        return;
    }
    plugin.open();
    vst::ERect rect{};
    plugin.editGetRect(rect);
    benchmark::DoNotOptimize(rect);
    plugin.close();
}

void BM_HostScan(benchmark::State& state, const char* path) {
    if (::access(path, R_OK) != 0) {
        state.SkipWithError("not installed");
        return;
    }
    VstHost_c host;
    // One instance stays loaded, so that the library is not unloaded and loaded again each time.
    LoadedPlugin_c keeper(host);
    if (keeper.load(path) != LoadStatus::Ok) {
        state.SkipWithError(keeper.error().c_str());
        return;
    }
    for (auto _ : state) scanOnce(host, path, state);
}

BENCHMARK_CAPTURE(BM_HostScan, Zelka, ZELKA_PLUGIN_PATH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostScan, amsynth, kAmsynth)->Unit(benchmark::kMillisecond);

}  // namespace
