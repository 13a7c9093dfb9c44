// The UI library (Zelka_ui.so): the only export, lv2ui_descriptor, for an X11 UI that holds no editor
// code. Its instantiate takes the DSP instance from the host's instance-access feature, checks that it
// is ours (the bridge table's magic number and version, Lv2UiBridge.h) and opens the editor through
// the table; every later call goes the same way. Without instance-access, or with a table of another
// version, instantiate returns NULL and the host shows its own controls for the ports.
//
// port_event is not forwarded: the DSP applies the host's port values itself in run(), and the editor
// redraws what changed on its next idle.
//
// Threads: every function on the host's UI thread.
#include <cstring>
#include <new>

#include "formats/lv2/Lv2Ids.h"
#include "formats/lv2/Lv2UiBridge.h"
#include "lv2/instance-access/instance-access.h"

namespace {

struct UiHandle_t {
    const ZelkaLv2Bridge* bridge;
    void* ui;  // the DSP library's handle of this UI
};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (pluginUri == nullptr || std::strcmp(pluginUri, lv2ids::kPluginUri) != 0 || widget == nullptr) return nullptr;
    void* instance = const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI));
    if (instance == nullptr) return nullptr;
    const auto* bridge = static_cast<const ZelkaLv2Bridge*>(instance);
    if (bridge->magic != ZELKA_LV2_BRIDGE_MAGIC || bridge->version != ZELKA_LV2_BRIDGE_VERSION ||
        bridge->size < sizeof(ZelkaLv2Bridge) || bridge->openUi == nullptr || bridge->idleUi == nullptr ||
        bridge->closeUi == nullptr)
        return nullptr;
    auto* handle = new (std::nothrow) UiHandle_t{bridge, nullptr};
    if (handle == nullptr) return nullptr;
    handle->ui = bridge->openUi(instance, write, controller, widget, features);
    if (handle->ui == nullptr) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void cleanup(LV2UI_Handle ui) {
    auto* handle = static_cast<UiHandle_t*>(ui);
    if (handle == nullptr) return;
    handle->bridge->closeUi(handle->ui);
    delete handle;
}

void portEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

int idle(LV2UI_Handle ui) {
    auto* handle = static_cast<UiHandle_t*>(ui);
    return handle != nullptr ? handle->bridge->idleUi(handle->ui) : 1;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {&idle};
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor = {lv2ids::kUiUri, &instantiate, &cleanup, &portEvent, &extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
