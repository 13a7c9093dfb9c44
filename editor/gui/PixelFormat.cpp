/*
 * Checks whether an X image layout can be filled from cairo RGB24 words, and packs rows into it.
 * usable() admits a layout only when each mask is contiguous, 5 to 8 bits wide and apart from the
 * others, which place() depends on. packRow() then picks a plain copy, a per-word byte-order
 * change, a fixed 5-6-5 shift or the general per-channel placement through pixelOf(). rowBytes()
 * gives the padded row length by which callers size their images.
 */
#include "editor/gui/PixelFormat.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace gui {

namespace {

// Shifting out the trailing zeros leaves a run of ones only if the mask is one block, and m & (m +
// 1) is zero just for 2^k - 1: 0x07e0 >> 5 = 0x3f, and 0x3f & 0x40 = 0. Zero is refused first, as
// countr_zero(0) is 32 and a 32-bit shift by 32 is undefined.
bool contiguous(std::uint32_t mask) {
    if (mask == 0) return false;
    const std::uint32_t m = mask >> std::countr_zero(mask);
    return (m & (m + 1)) == 0;
}

// One channel of a back-buffer word (shift 16, 8 or 0) placed in a mask: its top bits.
std::uint32_t place(std::uint32_t rgb, int from, std::uint32_t mask) {
    const std::uint32_t c = (rgb >> from) & 0xff;
    const int bits = std::popcount(mask);
    // Keeps the channel's top `bits` bits and moves them to the mask's lowest bit. Red 0xcd into
    // 0xf800: 0xcd >> 3 = 0x19, << 11 = 0xc800. bits must be 1 to 8, which usable() ensures.
    return ((c >> (8 - bits)) << std::countr_zero(mask)) & mask;
}

std::uint32_t wordAt(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// msbFirst puts the high byte at the lower address.
void store16(std::uint8_t* dst, std::uint32_t v, bool msbFirst) {
    dst[msbFirst ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
    dst[msbFirst ? 1 : 0] = static_cast<std::uint8_t>(v);
}

void store32(std::uint8_t* dst, std::uint32_t v, bool msbFirst) {
    for (int i = 0; i < 4; ++i) dst[msbFirst ? 3 - i : i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::size_t PixelFormat::rowBytes(int pixels) const {
    // A pad of zero or less falls back to whole bytes. With 16 bits a pixel and a pad of 32, 3
    // pixels are 48 bits, rounded up to 64, so 8 bytes.
    const std::size_t pad = scanlinePad > 0 ? static_cast<std::size_t>(scanlinePad) : 8;
    const std::size_t bits = static_cast<std::size_t>(pixels > 0 ? pixels : 0) * static_cast<std::size_t>(bitsPerPixel);
    return (bits + pad - 1) / pad * pad / 8;
}

bool PixelFormat::usable() const {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    if (depth < 15 || depth > 24 || depth > bitsPerPixel) return false;
    if (scanlinePad <= 0 || scanlinePad % 8 != 0) return false;
    for (const std::uint32_t mask : {redMask, greenMask, blueMask}) {
        if (!contiguous(mask) || std::popcount(mask) < 5 || std::popcount(mask) > 8) return false;
        if ((mask >> depth) != 0) return false;
    }
    return (redMask & greenMask) == 0 && (redMask & blueMask) == 0 && (greenMask & blueMask) == 0;
}

std::uint32_t PixelFormat::pixelOf(std::uint32_t rgb) const {
    return place(rgb, 16, redMask) | place(rgb, 8, greenMask) | place(rgb, 0, blueMask);
}

void PixelFormat::packRow(const std::uint8_t* src, std::uint8_t* dst, int pixels) const {
    // When the server's order matches the host's, a word's bytes in memory are already in the
    // server's order.
    const bool native = msbFirst == (std::endian::native == std::endian::big);
    if (bitsPerPixel == 32) {
        // The back buffer's own layout: a copy (the unused top byte goes along, as nobody reads it).
        if (redMask == 0xff0000 && greenMask == 0x00ff00 && blueMask == 0x0000ff && native) {
            std::memcpy(dst, src, static_cast<std::size_t>(pixels) * 4);
            return;
        }
        // Same masks but the other byte order: each word is stored byte-swapped without repacking.
        const bool plain = redMask == 0xff0000 && greenMask == 0x00ff00 && blueMask == 0x0000ff;
        for (int i = 0; i < pixels; ++i, src += 4, dst += 4) {
            const std::uint32_t w = wordAt(src);
            store32(dst, plain ? w : pixelOf(w), msbFirst);
        }
        return;
    }
    if (redMask == 0xf800 && greenMask == 0x07e0 && blueMask == 0x001f) {  // 5-6-5, the common 16-bit screen
        for (int i = 0; i < pixels; ++i, src += 4, dst += 2) {
            const std::uint32_t w = wordAt(src);
            // Red bits 23..19 move down 8 to 15..11, green 15..10 move down 5 to 10..5, and blue
            // 7..3 move down 3 to 4..0.
            store16(dst, ((w >> 8) & 0xf800) | ((w >> 5) & 0x07e0) | ((w >> 3) & 0x001f), msbFirst);
        }
        return;
    }
    for (int i = 0; i < pixels; ++i, src += 4, dst += 2) store16(dst, pixelOf(wordAt(src)), msbFirst);
}

}  // namespace gui
