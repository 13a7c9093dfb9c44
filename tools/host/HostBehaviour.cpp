#include "tools/host/HostBehaviour.h"

namespace {

struct ModeName {
    HostMode mode;
    const char* name;
};

constexpr ModeName kModeNames[] = {
    {HostMode::Ardour, "ardour"}, {HostMode::Reaper, "reaper"}, {HostMode::Juce, "juce"},
    {HostMode::Bitwig, "bitwig"}, {HostMode::NoIdle, "noidle"}, {HostMode::Plain, "plain"},
};

}  // namespace

HostBehaviour_c HostBehaviour_c::forMode(HostMode mode) {
    HostBehaviour_c b;
    b.mode = mode;
    switch (mode) {
        case HostMode::Plain:
            break;
        case HostMode::Ardour:
            // Its own X connection and GUI thread; the parent is a 1 x 1 window on the root, resized
            // to the rectangle asked for 100 ms after open; nobody maps the plug-in's window.
            b.parentOnRoot = true;
            b.passDisplay = true;
            b.rectBeforeOpen = false;
            b.rectAfterOpen = true;
            b.rectDelayMs = 100;
            b.idleBeforeOpen = true;
            b.ownGuiThread = true;
            b.keys = KeyForwarding::HostKeeps;
            break;
        case HostMode::Reaper:
            // The bridge window starts on the root and moves into the FX window after open; REAPER maps
            // the plug-in's window when it appears and forwards keys as synthetic events.
            b.parentOnRoot = true;
            b.reparentAfterOpen = true;
            b.mapChildOnCreate = true;
            b.rectBeforeOpen = false;
            b.rectAfterOpen = true;
            b.idleMinMs = 45;
            b.idleMaxMs = 55;
            b.sendEffIdle = true;
            b.keys = KeyForwarding::Synthetic;
            break;
        case HostMode::Juce:
            b.rectBeforeOpen = true;
            b.rectAfterOpen = true;
            b.mapChildFromQuery = true;
            b.requireXembedMapped = true;
            b.idleMinMs = 18;
            b.idleMaxMs = 23;
            b.keys = KeyForwarding::EditKeyDown;
            break;
        case HostMode::Bitwig:
            b.destroyParentBeforeClose = true;
            b.idleMinMs = 16;
            b.idleMaxMs = 17;
            // Bitwig takes synthetic keys that a plug-in sends to the parent; it passes none on itself.
            b.keys = KeyForwarding::HostKeeps;
            break;
        case HostMode::NoIdle:
            b.idleMinMs = 0;
            b.idleMaxMs = 0;
            b.canDoSizeWindow = false;
            b.keys = KeyForwarding::HostKeeps;
            break;
    }
    return b;
}

const char* HostBehaviour_c::name(HostMode mode) {
    for (const ModeName& entry : kModeNames) {
        if (entry.mode == mode) return entry.name;
    }
    return "plain";
}

std::optional<HostMode> HostBehaviour_c::parse(const std::string& text) {
    for (const ModeName& entry : kModeNames) {
        if (text == entry.name) return entry.mode;
    }
    return std::nullopt;
}

const char* HostBehaviour_c::modeNames() { return "ardour|reaper|juce|bitwig|noidle|plain"; }
