// The library's only export: clap_entry, with the plug-in factory and its one descriptor.
#include <atomic>
#include <cstring>

#include "formats/clap/Clap.h"
#include "formats/clap/ClapPlugin.h"

namespace {

// init may come again before deinit: only the first does anything (nothing here needs doing: the
// synth finds its factory bank beside this file by itself), the last deinit undoes it.
std::atomic<int> initCount{0};

bool entryInit(const char* pluginPath) {
    if (pluginPath == nullptr) return false;
    initCount.fetch_add(1);
    return true;
}

void entryDeinit() {
    int n = initCount.load();
    while (n > 0 && !initCount.compare_exchange_weak(n, n - 1)) {
    }
}

std::uint32_t factoryCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* factoryDescriptor(const clap::PluginFactory*, std::uint32_t index) {
    return index == 0 ? ClapPlugin_c::descriptor() : nullptr;
}

// Nothing is asked of the host here (its functions are for init on); a host of an older, incompatible
// interface gets nothing.
const clap::Plugin* factoryCreate(const clap::PluginFactory*, const clap::Host* host, const char* pluginId) {
    if (host == nullptr || pluginId == nullptr || !clap::versionIsCompatible(host->clapVersion)) return nullptr;
    if (std::strcmp(pluginId, ClapPlugin_c::kPluginId) != 0) return nullptr;
    return createZelkaClap(host);
}

const clap::PluginFactory kFactory = {&factoryCount, &factoryDescriptor, &factoryCreate};

// The whole id, not a prefix: "clap.plugin-factory" with anything after it is another factory.
const void* entryGetFactory(const char* id) {
    if (id == nullptr || std::strcmp(id, clap::kPluginFactoryId) != 0) return nullptr;
    return &kFactory;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const clap::PluginEntry clap_entry = {
    clap::kVersion,
    &entryInit,
    &entryDeinit,
    &entryGetFactory,
};
