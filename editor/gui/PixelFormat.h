// How the pixels of our window's visual lie in an X image (ZPixmap): bits per pixel, row padding,
// the red, green and blue masks of a TrueColor visual and the server's byte order; and the packing
// of back-buffer rows (cairo RGB24: one native 32-bit word 0x00RRGGBB a pixel) into that layout, so
// the panel shows on 24-bit screens (a copy) and on 16-bit ones (VNC, x2go, small boards: 5-6-5).
// Any thread (plain data and pure functions).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gui {

struct PixelFormat {
    int depth = 24;
    int bitsPerPixel = 32;  // 16 or 32 (usable() says which layouts packRow makes)
    int scanlinePad = 32;   // bits: every row of an image is padded to a multiple of this
    std::uint32_t redMask = 0xff0000;
    std::uint32_t greenMask = 0x00ff00;
    std::uint32_t blueMask = 0x0000ff;
    bool msbFirst = false;  // the server's image byte order

    bool operator==(const PixelFormat&) const = default;

    int bytesPerPixel() const { return bitsPerPixel / 8; }
    // Bytes of one image row of `pixels` pixels, padding included.
    std::size_t rowBytes(int pixels) const;
    // Whether packRow can make this layout: 16 or 32 bits a pixel, a depth of 15 to 24, and three
    // contiguous, separate masks of 5 to 8 bits inside the depth. (An 8-bit screen is refused: its
    // colours would be a poor 3-3-2 at best.)
    bool usable() const;
    // The pixel value for a back-buffer word (0x00RRGGBB); each channel keeps its top bits.
    std::uint32_t pixelOf(std::uint32_t rgb) const;
    // Writes `pixels` back-buffer words from src as image pixels to dst, in the server's byte order.
    void packRow(const std::uint8_t* src, std::uint8_t* dst, int pixels) const;
};

}  // namespace gui
