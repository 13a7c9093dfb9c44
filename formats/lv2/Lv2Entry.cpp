// The DSP library's only export, lv2_descriptor, and the C functions behind it: the LV2_Descriptor,
// the state interface, and the table the UI library calls through instance-access (Lv2UiBridge.h).
//
// Threads: as the LV2 threading classes say (see Lv2Plugin.h); the bridge's functions on the UI
// thread.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "formats/lv2/Lv2Ids.h"
#include "formats/lv2/Lv2Plugin.h"
#include "formats/lv2/Lv2UiBridge.h"
#include "lv2/state/state.h"

namespace {

// What the LV2_Handle points to: the bridge table first, so that the UI library can recognise it.
struct Lv2Instance_t {
    ZelkaLv2Bridge bridge;
    Lv2Plugin_c* plugin;
};

// The UI's handle: its instance and which of the instance's UIs it is.
struct UiSession_t {
    Lv2Instance_t* instance;
    std::uint32_t generation;
};

// The instances alive in this process: a UI whose host hands over a handle that is no longer (or
// never was) ours opens nothing.
std::mutex liveMutex;
std::vector<const Lv2Instance_t*> liveInstances;

bool isLive(const Lv2Instance_t* instance) {
    std::lock_guard<std::mutex> guard(liveMutex);
    return std::find(liveInstances.begin(), liveInstances.end(), instance) != liveInstances.end();
}

void* openUi(void* handle, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
             const LV2_Feature* const* features) {
    auto* instance = static_cast<Lv2Instance_t*>(handle);
    if (instance == nullptr || widget == nullptr || !isLive(instance)) return nullptr;
    std::uintptr_t window = 0;
    const std::uint32_t generation = instance->plugin->openUi(write, controller, features, &window);
    if (generation == 0) return nullptr;
    auto* session = new (std::nothrow) UiSession_t{instance, generation};
    if (session == nullptr) {
        instance->plugin->closeUi(generation);
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(window);
    return session;
}

int idleUi(void* ui) {
    auto* session = static_cast<UiSession_t*>(ui);
    if (session == nullptr || !isLive(session->instance)) return 1;
    return session->instance->plugin->idleUi(session->generation);
}

void closeUi(void* ui) {
    auto* session = static_cast<UiSession_t*>(ui);
    if (session == nullptr) return;
    if (isLive(session->instance)) session->instance->plugin->closeUi(session->generation);
    delete session;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    std::unique_ptr<Lv2Plugin_c> plugin = Lv2Plugin_c::create(rate, features);
    if (!plugin) return nullptr;
    auto* instance = new (std::nothrow) Lv2Instance_t{};
    if (instance == nullptr) return nullptr;
    instance->bridge.magic = ZELKA_LV2_BRIDGE_MAGIC;
    instance->bridge.version = ZELKA_LV2_BRIDGE_VERSION;
    instance->bridge.size = sizeof(ZelkaLv2Bridge);
    instance->bridge.openUi = &openUi;
    instance->bridge.idleUi = &idleUi;
    instance->bridge.closeUi = &closeUi;
    instance->plugin = plugin.release();
    std::lock_guard<std::mutex> guard(liveMutex);
    liveInstances.push_back(instance);
    return instance;
}

Lv2Plugin_c& pluginOf(LV2_Handle handle) { return *static_cast<Lv2Instance_t*>(handle)->plugin; }

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) { pluginOf(handle).connectPort(port, data); }

void activate(LV2_Handle handle) { pluginOf(handle).activate(); }

void run(LV2_Handle handle, std::uint32_t frames) { pluginOf(handle).run(frames); }

void deactivate(LV2_Handle handle) { pluginOf(handle).deactivate(); }

void cleanup(LV2_Handle handle) {
    auto* instance = static_cast<Lv2Instance_t*>(handle);
    if (instance == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(liveMutex);
        liveInstances.erase(std::remove(liveInstances.begin(), liveInstances.end(), instance), liveInstances.end());
    }
    delete instance->plugin;
    delete instance;
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                      const LV2_Feature* const*) {
    return pluginOf(handle).save(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         std::uint32_t, const LV2_Feature* const*) {
    return pluginOf(handle).restore(retrieve, state);
}

const void* extensionData(const char* uri) {
    static const LV2_State_Interface state = {&save, &restore};
    if (uri != nullptr && std::string_view(uri) == LV2_STATE__interface) return &state;
    return nullptr;
}

const LV2_Descriptor descriptor = {
    lv2ids::kPluginUri, &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
