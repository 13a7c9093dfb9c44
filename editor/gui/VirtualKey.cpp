#include "editor/gui/VirtualKey.h"

namespace gui {

namespace {

struct NamedKey {
    std::uint32_t keysym;
    int virtualKey;
    std::uint32_t character;
};

// X keysyms (X11/keysymdef.h values) of the keys that have a VST virtual key.
constexpr NamedKey kNamedKeys[] = {
    {0xff08, kVKeyBack, 0},        // BackSpace
    {0xff09, kVKeyTab, 0},         // Tab
    {0xfe20, kVKeyTab, 0},         // ISO_Left_Tab (Shift+Tab)
    {0xff0b, kVKeyClear, 0},       // Clear
    {0xff0d, kVKeyReturn, 0},      // Return
    {0xff13, kVKeyPause, 0},       // Pause
    {0xff1b, kVKeyEscape, 0},      // Escape
    {0x0020, kVKeySpace, ' '},     // space
    {0xff57, kVKeyEnd, 0},         // End
    {0xff50, kVKeyHome, 0},        // Home
    {0xff51, kVKeyLeft, 0},        // Left
    {0xff52, kVKeyUp, 0},          // Up
    {0xff53, kVKeyRight, 0},       // Right
    {0xff54, kVKeyDown, 0},        // Down
    {0xff55, kVKeyPageUp, 0},      // Prior
    {0xff56, kVKeyPageDown, 0},    // Next
    {0xff60, kVKeySelect, 0},      // Select
    {0xff61, kVKeyPrint, 0},       // Print
    {0xff8d, kVKeyEnter, 0},       // KP_Enter
    {0xff63, kVKeyInsert, 0},      // Insert
    {0xffff, kVKeyDelete, 0},      // Delete
    {0xff6a, kVKeyHelp, 0},        // Help
    {0xffaa, kVKeyMultiply, '*'},  // KP_Multiply
    {0xffab, kVKeyAdd, '+'},       // KP_Add
    {0xffac, kVKeySeparator, ','},  // KP_Separator
    {0xffad, kVKeySubtract, '-'},  // KP_Subtract
    {0xffae, kVKeyDecimal, '.'},   // KP_Decimal
    {0xffaf, kVKeyDivide, '/'},    // KP_Divide
    {0xffbd, kVKeyEquals, '='},    // KP_Equal
    {0xff7f, kVKeyNumLock, 0},     // Num_Lock
    {0xff14, kVKeyScroll, 0},      // Scroll_Lock
    {0xffe1, kVKeyShift, 0},       // Shift_L
    {0xffe2, kVKeyShift, 0},       // Shift_R
    {0xffe3, kVKeyControl, 0},     // Control_L
    {0xffe4, kVKeyControl, 0},     // Control_R
    {0xffe9, kVKeyAlt, 0},         // Alt_L
    {0xffea, kVKeyAlt, 0},         // Alt_R
    // The keypad without Num Lock.
    {0xff95, kVKeyHome, 0},        // KP_Home
    {0xff96, kVKeyLeft, 0},        // KP_Left
    {0xff97, kVKeyUp, 0},          // KP_Up
    {0xff98, kVKeyRight, 0},       // KP_Right
    {0xff99, kVKeyDown, 0},        // KP_Down
    {0xff9a, kVKeyPageUp, 0},      // KP_Prior
    {0xff9b, kVKeyPageDown, 0},    // KP_Next
    {0xff9c, kVKeyEnd, 0},         // KP_End
    {0xff9e, kVKeyInsert, 0},      // KP_Insert
    {0xff9f, kVKeyDelete, 0},      // KP_Delete
};

}  // namespace

bool keysymToKey(std::uint32_t keysym, int& virtualKey, std::uint32_t& character) {
    virtualKey = kVKeyNone;
    character = 0;
    for (const NamedKey& k : kNamedKeys) {
        if (k.keysym == keysym) {
            virtualKey = k.virtualKey;
            character = k.character;
            return true;
        }
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {  // KP_0 .. KP_9
        virtualKey = kVKeyNumpad0 + static_cast<int>(keysym - 0xffb0);
        character = '0' + (keysym - 0xffb0);
        return true;
    }
    if (keysym >= 0xffbe && keysym <= 0xffc9) {  // F1 .. F12
        virtualKey = kVKeyF1 + static_cast<int>(keysym - 0xffbe);
        return true;
    }
    // Latin-1 keysyms are their code points; Unicode keysyms carry the code point under 0x01000000.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        character = keysym;
        return true;
    }
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff) {
        character = keysym - 0x01000000;
        return true;
    }
    return false;
}

}  // namespace gui
