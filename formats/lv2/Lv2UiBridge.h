/* The C ABI between the LV2 UI library (Zelka_ui.so) and the DSP library (Zelka.so).
 *
 * The UI library holds no editor code: its lv2ui_descriptor instantiates through the host's
 * instance-access feature, whose data is the DSP instance's LV2_Handle. That handle points to this
 * table first, so the UI library checks the magic number and the version and then calls the
 * functions, which run in the DSP library, where the editor, its thread registry, timers, caches and
 * settings live once per process. Both libraries come from one build and one bundle; a table of
 * another version is refused (the host then shows its own controls).
 *
 * Threads: every function is called on the host's UI thread. */
#pragma once

#include <stdint.h>

#include "lv2/core/lv2.h"
#include "lv2/ui/ui.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELKA_LV2_BRIDGE_MAGIC 0x5a4b4c32u /* "ZKL2" */
#define ZELKA_LV2_BRIDGE_VERSION 1u

typedef struct ZelkaLv2Bridge {
    uint32_t magic;   /* ZELKA_LV2_BRIDGE_MAGIC */
    uint32_t version; /* ZELKA_LV2_BRIDGE_VERSION */
    uint32_t size;    /* sizeof(ZelkaLv2Bridge) as the DSP library was built */
    uint32_t reserved;
    /* Opens the editor of `instance` (the LV2_Handle) as a child of the host's ui:parent and sets
     * *widget to its X window. Returns the UI's handle, or NULL (no parent, no display, a UI of
     * this instance failing to open). */
    void* (*openUi)(void* instance, LV2UI_Write_Function write, LV2UI_Controller controller,
                    LV2UI_Widget* widget, const LV2_Feature* const* features);
    /* The host's idle call (ui:idleInterface): window events and drawing. Non-zero once the editor
     * closed (its window was destroyed). */
    int (*idleUi)(void* ui);
    /* Closes the editor and forgets the host's UI functions. The handle is gone afterwards. */
    void (*closeUi)(void* ui);
} ZelkaLv2Bridge;

#ifdef __cplusplus
}
#endif
