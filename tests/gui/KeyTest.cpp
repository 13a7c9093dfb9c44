// Keys: X keysyms to VST virtual keys and characters, and the VST modifier bits.
#include <gtest/gtest.h>

#include "editor/gui/DesktopScale.h"
#include "editor/gui/VirtualKey.h"

using namespace gui;

TEST(Keys, KeysymsBecomeVstVirtualKeysOrCharacters) {
    struct Case {
        std::uint32_t keysym;
        int virtualKey;
        std::uint32_t character;
    };
    const Case cases[] = {
        {0xff08, 1, 0},     {0xff09, 2, 0},     {0xff0d, 4, 0},    {0xff1b, 6, 0},     {0x20, 7, ' '},
        {0xff57, 9, 0},     {0xff50, 10, 0},    {0xff51, 11, 0},   {0xff52, 12, 0},    {0xff53, 13, 0},
        {0xff54, 14, 0},    {0xff55, 15, 0},    {0xff56, 16, 0},   {0xffff, 22, 0},    {0xffbe, 40, 0},
        {0xffc9, 51, 0},    {0xff8d, 19, 0},    {0xffb7, 31, '7'}, {0xffab, 35, '+'},  {'a', 0, 'a'},
        {'Z', 0, 'Z'},      {0xe9, 0, 0xe9},    {0x10020ac, 0, 0x20ac},                 {0xff96, 11, 0},
    };
    for (const Case& c : cases) {
        // vk and ch start at -1 and 1, values no case expects, so a case passes only if
        // keysymToKey writes both outputs, zeros included.
        int vk = -1;
        std::uint32_t ch = 1;
        // Each failure prints the keysym in hex so the failing case can be found in the table.
        EXPECT_TRUE(keysymToKey(c.keysym, vk, ch)) << std::hex << c.keysym;
        EXPECT_EQ(vk, c.virtualKey) << std::hex << c.keysym;
        EXPECT_EQ(ch, c.character) << std::hex << c.keysym;
    }
    int vk;
    std::uint32_t ch;
    // A zero keysym gives neither a virtual key nor a character and is refused.
    EXPECT_FALSE(keysymToKey(0, vk, ch));
    EXPECT_FALSE(keysymToKey(0xfe52, vk, ch));  // a dead key
}

TEST(Keys, VstModifiersConvertBothWays) {
    // The mouse button bit has no VST counterpart and is dropped; only the three keyboard
    // modifiers come through.
    EXPECT_EQ(toVstModifiers(kShift | kAlt | kControl | kLButton), 1 | 2 | 8);
    EXPECT_EQ(fromVstModifiers(1 | 2 | 8), kShift | kAlt | kControl);
    EXPECT_EQ(fromVstModifiers(4), kControl);  // Command reads as Control
    // Arguments are down, character, virtual key and VST modifiers; VST modifier 1 reads back as
    // kShift.
    const Event e = keyFromVst(true, 'x', 0, 1);
    EXPECT_EQ(e.type, EventType::KeyDown);
    EXPECT_EQ(e.character, 'x');
    EXPECT_EQ(e.modifiers(), kShift);
    // A key-up carrying only a virtual key still converts.
    EXPECT_EQ(keyFromVst(false, 0, kVKeyLeft, 0).type, EventType::KeyUp);
}

// The desktop's scale: GDK_SCALE=2, or an Xft.dpi of 168 or more, asks for 200 %.
TEST(DesktopScale, ReadsGdkScaleAndXftDpi) {
    struct Case {
        const char* resources;
        const char* gdk;
        int scale;
    };
    // A GDK_SCALE of 1 does not lower the scale: in the last case a dpi of 192 still gives 2.
    const Case cases[] = {
        {"", "", 1},
        {"Xft.dpi:\t96\nXft.antialias:\t1\n", "", 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", "", 2},
        {"Xft.dpi: 168\n", "", 2},
        {"Xft.dpi:\t167\n", "", 1},
        {"MyApp.Xft.dpi:\t192\n", "", 1},  // another program's resource
        {"", "2", 2},
        {"Xft.dpi:\t96\n", "2", 2},
        {"Xft.dpi:\t192\n", "1", 2},
    };
    // The resource text and GDK_SCALE value are printed with each failure to identify the case.
    for (const Case& c : cases) EXPECT_EQ(gui::scaleFromDesktop(c.resources, c.gdk), c.scale) << c.resources << c.gdk;
}
