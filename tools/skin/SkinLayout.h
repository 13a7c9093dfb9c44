// The editor's controls on the two pages as the skin sees them: where they sit (the editor's own
// layout, 1x pixels) and what they look like. The panels paint a display box behind every menu and
// display, a label beside every control, and nothing over a control's rectangle that the control
// does not expect.
// Constant tables: any thread.
#pragma once

#include "SkinCanvas.h"
#include "editor/ZelkaLayout.h"

#include <span>

namespace skin {

enum class ControlKind {
    Knob,        // 25 x 25 frame of the knob strip
    Menu,        // option menu or file list: text over the panel
    Display,     // value or depth display: text over the panel
    Radio,       // filter type buttons, bitmap 8
    StateButton, // glide mode, bitmap 10
    Lamp,        // chorus lamp, bitmap 12
    LearnButton, // controller-assignment menu, bitmap 4
    HitArea,     // invisible: page switch, preset arrows, file-dialog buttons, random sound
    VersionText, // the back page's version text, drawn in black
    ZoomSwitch,  // the editor's zoom (100 % / 200 %), bitmap 26
};

inline constexpr int kZoomSwitchTag = zelka_layout::kZoomSwitchTag;

struct SkinControl {
    int tag;
    ControlKind kind;
    Box box;
    const char* sample;  // preview text of menus and displays
};

std::span<const SkinControl> editPageControls();
std::span<const SkinControl> backPageControls();
// The control of tag on the edit page (tags are unique there); a zero box when there is none.
Box editControl(int tag);
Box backControl(int tag);

}  // namespace skin
