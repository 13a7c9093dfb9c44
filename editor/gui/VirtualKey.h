// Keys: the VST 2.4 virtual-key numbers (the numbers hosts pass with effEditKeyDown / effEditKeyUp)
// and the modifier bits of a VST key code, converted from and to our button and modifier word.
// Any thread.
#pragma once

#include <cstdint>

#include "editor/gui/Event.h"

namespace gui {

// Virtual-key numbers of VST 2.4 (the order of the SDK's key table). A printable key has no
// virtual key (0) and carries its character instead; space carries both.
enum VirtualKey : int {
    kVKeyNone = 0,
    kVKeyBack = 1,
    kVKeyTab = 2,
    kVKeyClear = 3,
    kVKeyReturn = 4,
    kVKeyPause = 5,
    kVKeyEscape = 6,
    kVKeySpace = 7,
    kVKeyNext = 8,
    kVKeyEnd = 9,
    kVKeyHome = 10,
    kVKeyLeft = 11,
    kVKeyUp = 12,
    kVKeyRight = 13,
    kVKeyDown = 14,
    kVKeyPageUp = 15,
    kVKeyPageDown = 16,
    kVKeySelect = 17,
    kVKeyPrint = 18,
    kVKeyEnter = 19,  // the keypad's Enter
    kVKeySnapshot = 20,
    kVKeyInsert = 21,
    kVKeyDelete = 22,
    kVKeyHelp = 23,
    kVKeyNumpad0 = 24,  // ... kVKeyNumpad0 + 9
    kVKeyMultiply = 34,
    kVKeyAdd = 35,
    kVKeySeparator = 36,
    kVKeySubtract = 37,
    kVKeyDecimal = 38,
    kVKeyDivide = 39,
    kVKeyF1 = 40,  // ... kVKeyF1 + 11 = F12
    kVKeyNumLock = 52,
    kVKeyScroll = 53,
    kVKeyShift = 54,
    kVKeyControl = 55,
    kVKeyAlt = 56,
    kVKeyEquals = 57,
};

// Modifier bits of a VST key code.
enum : int {
    kVstModifierShift = 1,
    kVstModifierAlternate = 2,
    kVstModifierCommand = 4,  // a Macintosh's Control key; read as Control
    kVstModifierControl = 8,
};

constexpr int toVstModifiers(std::uint32_t word) {
    return ((word & kShift) ? kVstModifierShift : 0) | ((word & kAlt) ? kVstModifierAlternate : 0) |
           ((word & kControl) ? kVstModifierControl : 0);
}

constexpr std::uint32_t fromVstModifiers(int vst) {
    return ((vst & kVstModifierShift) ? kShift : 0u) | ((vst & kVstModifierAlternate) ? kAlt : 0u) |
           ((vst & (kVstModifierControl | kVstModifierCommand)) ? kControl : 0u);
}

// A key event from the VST key code a host passes (effEditKeyDown / effEditKeyUp).
inline Event keyFromVst(bool down, int character, int virtualKey, int vstModifiers) {
    return Event::key(down ? EventType::KeyDown : EventType::KeyUp, static_cast<std::uint32_t>(character & 0xff),
                      virtualKey, fromVstModifiers(vstModifiers));
}

// The VST virtual key and the character of an X keysym; false for keysyms we do not name
// (modifier-only keys other than Shift, Control and Alt, dead keys ...).
bool keysymToKey(std::uint32_t keysym, int& virtualKey, std::uint32_t& character);

}  // namespace gui
