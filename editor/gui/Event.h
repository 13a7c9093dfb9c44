// Events as data: every window event becomes one of these before any view sees it, so tests drive
// gestures without an X server (CFrame::dispatch). Any thread (plain data).
#pragma once

#include <cstdint>

#include "editor/gui/CRect.h"

namespace gui {

// The button and modifier word the controls switch on (VSTGUI's mouse-button word).
enum : std::uint32_t {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
};
inline constexpr std::uint32_t kButtonMask = kLButton | kMButton | kRButton;
inline constexpr std::uint32_t kModifierMask = kShift | kControl | kAlt;

// A second left press within this time and distance of the first is a double click.
inline constexpr std::uint32_t kDoubleClickMs = 400;
inline constexpr double kDoubleClickDistance = 2.0;

enum class EventType : std::uint8_t {
    None,
    MouseDown,  // x, y, buttons (the pressed button plus modifiers), clickCount, time
    MouseUp,    // x, y, buttons (the released button plus modifiers), time
    MouseMove,  // x, y, buttons (the buttons held plus modifiers), time
    MouseExit,  // the pointer left the window
    Wheel,      // x, y, buttons, wheel (+1 per notch away from the user)
    KeyDown,    // character, virtualKey, buttons (modifiers), time
    KeyUp,
    Expose,     // area: the part of the window to show again (logical pixels)
    Configure,  // area: the window's new rectangle in its parent (logical pixels)
    Destroy,    // the window is gone (the host destroyed its parent)
    FocusIn,    // the window got or lost the keyboard focus
    FocusOut,
};

struct Event {
    EventType type = EventType::None;
    // Mouse and wheel position in logical pixels. The frame hands a view positions in the
    // coordinates of the view's container (the coordinates of the view's own rectangle).
    double x = 0;
    double y = 0;
    std::uint32_t buttons = 0;    // button and modifier word (kLButton ... kAlt)
    int clickCount = 0;           // mouse down: 2 for a double click, else 1 (set by the frame)
    double wheel = 0;             // wheel distance in notches
    std::uint32_t character = 0;  // key: Unicode code point of a printable key, else 0
    int virtualKey = 0;           // key: VST virtual-key code (VirtualKey.h), 0 for a plain character
    std::uint32_t time = 0;       // milliseconds (X server time, or whatever the sender counts)
    bool synthetic = false;       // sent by another client (hosts forward keys this way)
    CRect area;                   // expose and configure

    CPoint where() const { return {x, y}; }
    bool isDoubleClick() const { return clickCount >= 2; }
    std::uint32_t modifiers() const { return buttons & kModifierMask; }

    static Event mouse(EventType type, double x, double y, std::uint32_t buttons, std::uint32_t time = 0) {
        Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.buttons = buttons;
        e.time = time;
        return e;
    }
    static Event mouseDown(double x, double y, std::uint32_t buttons = kLButton, std::uint32_t time = 0) {
        return mouse(EventType::MouseDown, x, y, buttons, time);
    }
    static Event mouseMove(double x, double y, std::uint32_t buttons = kLButton, std::uint32_t time = 0) {
        return mouse(EventType::MouseMove, x, y, buttons, time);
    }
    static Event mouseUp(double x, double y, std::uint32_t buttons = kLButton, std::uint32_t time = 0) {
        return mouse(EventType::MouseUp, x, y, buttons, time);
    }
    static Event wheelAt(double x, double y, double distance, std::uint32_t modifiers = 0) {
        Event e = mouse(EventType::Wheel, x, y, modifiers);
        e.wheel = distance;
        return e;
    }
    static Event key(EventType type, std::uint32_t character, int virtualKey, std::uint32_t modifiers = 0) {
        Event e;
        e.type = type;
        e.character = character;
        e.virtualKey = virtualKey;
        e.buttons = modifiers & kModifierMask;
        return e;
    }
};

}  // namespace gui
