// Packing back-buffer rows (cairo RGB24) into the image layouts of X visuals: 24 bits in 32 (a copy,
// or swapped for a big-endian server), other 32-bit masks, 5-6-5 and 5-5-5 in 16 bits in either byte
// order, rows padded to the server's scanline unit; and which layouts we draw on at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "editor/gui/PixelFormat.h"

using gui::PixelFormat;

namespace {

PixelFormat format(int depth, int bpp, std::uint32_t r, std::uint32_t g, std::uint32_t b, bool msbFirst = false) {
    PixelFormat f;
    f.depth = depth;
    f.bitsPerPixel = bpp;
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    f.msbFirst = msbFirst;
    return f;
}

std::vector<std::uint8_t> packed(const PixelFormat& f, const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> out(f.rowBytes(static_cast<int>(words.size())) + 8, 0xee);
    f.packRow(reinterpret_cast<const std::uint8_t*>(words.data()), out.data(), static_cast<int>(words.size()));
    return out;
}

}  // namespace

TEST(PixelFormat, RowsArePaddedToTheScanlineUnit) {
    const PixelFormat f16 = format(16, 16, 0xf800, 0x07e0, 0x001f);
    EXPECT_EQ(f16.rowBytes(1), 4u);
    EXPECT_EQ(f16.rowBytes(2), 4u);
    EXPECT_EQ(f16.rowBytes(25), 52u);
    EXPECT_EQ(f16.rowBytes(724), 1448u);
    PixelFormat f16pad16 = f16;
    f16pad16.scanlinePad = 16;
    EXPECT_EQ(f16pad16.rowBytes(25), 50u);
    const PixelFormat f32;
    EXPECT_EQ(f32.rowBytes(25), 100u);
    EXPECT_EQ(f32.rowBytes(0), 0u);
}

TEST(PixelFormat, OnlyTrueColorLayoutsOf15To24BitsAreUsable) {
    struct Case {
        const char* name;
        PixelFormat f;
        bool usable;
    };
    const Case cases[] = {
        {"24 in 32", format(24, 32, 0xff0000, 0x00ff00, 0x0000ff), true},
        {"24 in 32, BGR", format(24, 32, 0x0000ff, 0x00ff00, 0xff0000), true},
        {"5-6-5", format(16, 16, 0xf800, 0x07e0, 0x001f), true},
        {"5-5-5", format(15, 16, 0x7c00, 0x03e0, 0x001f), true},
        {"3-3-2 (8-bit TrueColor)", format(8, 8, 0x07, 0x38, 0xc0), false},
        {"ARGB (depth 32)", format(32, 32, 0xff0000, 0x00ff00, 0x0000ff), false},
        {"10-bit channels (depth 30)", format(30, 32, 0x3ff00000, 0x000ffc00, 0x000003ff), false},
        {"24 bits a pixel", format(24, 24, 0xff0000, 0x00ff00, 0x0000ff), false},
        {"no masks (PseudoColor)", format(16, 16, 0, 0, 0), false},
        {"overlapping masks", format(16, 16, 0xf800, 0x0fe0, 0x001f), false},
        {"a split mask", format(16, 16, 0xf801, 0x07e0, 0x001e), false},
        {"a mask beyond the depth", format(16, 32, 0x1f0000, 0x07e0, 0x001f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f.usable(), c.usable) << c.name;
}

// Each layout packs the same four colours; the bytes are given as the server reads them.
TEST(PixelFormat, PacksRowsInEveryLayoutAndByteOrder) {
    const std::vector<std::uint32_t> words = {0x00ff0000, 0x0000ff00, 0x000000ff, 0x00123456, 0x00ffffff};
    struct Case {
        const char* name;
        PixelFormat f;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"24 in 32, LSB first", format(24, 32, 0xff0000, 0x00ff00, 0x0000ff, false),
         {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0xff, 0xff, 0xff, 0}},
        {"24 in 32, MSB first", format(24, 32, 0xff0000, 0x00ff00, 0x0000ff, true),
         {0, 0xff, 0, 0, 0, 0, 0xff, 0, 0, 0, 0, 0xff, 0, 0x12, 0x34, 0x56, 0, 0xff, 0xff, 0xff}},
        {"BGR in 32, LSB first", format(24, 32, 0x0000ff, 0x00ff00, 0xff0000, false),
         {0xff, 0, 0, 0, 0, 0xff, 0, 0, 0, 0, 0xff, 0, 0x12, 0x34, 0x56, 0, 0xff, 0xff, 0xff, 0}},
        // 0x123456: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13, blue 0x56 >> 3 = 10: 0x11aa.
        {"5-6-5, LSB first", format(16, 16, 0xf800, 0x07e0, 0x001f, false),
         {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xaa, 0x11, 0xff, 0xff}},
        {"5-6-5, MSB first", format(16, 16, 0xf800, 0x07e0, 0x001f, true),
         {0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, 0x11, 0xaa, 0xff, 0xff}},
        // 0x123456: 2 << 10 | (0x34 >> 3 = 6) << 5 | 10 = 0x08ca.
        {"5-5-5, LSB first", format(15, 16, 0x7c00, 0x03e0, 0x001f, false),
         {0x00, 0x7c, 0xe0, 0x03, 0x1f, 0x00, 0xca, 0x08, 0xff, 0x7f}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> out = packed(c.f, words);
        const std::vector<std::uint8_t> row(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.bytes.size()));
        EXPECT_EQ(row, c.bytes) << c.name;
        EXPECT_EQ(out[c.bytes.size()], 0xee) << c.name << ": wrote past the row";
    }
}

// Every colour of 5-6-5 comes back within the precision of its fields: 7 for red and blue, 3 for green.
TEST(PixelFormat, FiveSixFiveKeepsEachChannelsTopBits) {
    const PixelFormat f = format(16, 16, 0xf800, 0x07e0, 0x001f);
    for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint32_t word = (c << 16) | ((255 - c) << 8) | ((c * 7) & 0xff);
        const std::uint32_t v = f.pixelOf(word);
        EXPECT_EQ(v >> 11, c >> 3);
        EXPECT_EQ((v >> 5) & 0x3f, (255 - c) >> 2);
        EXPECT_EQ(v & 0x1f, ((c * 7) & 0xff) >> 3);
        const std::vector<std::uint8_t> out = packed(f, {word});
        EXPECT_EQ(out[0] | (out[1] << 8), v) << c;  // the fast path agrees with the general one
    }
}
