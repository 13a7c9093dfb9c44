// Bitmaps: PNG images decoded with libpng into premultiplied ARGB32 cairo surfaces, with an
// optional second image at twice the size for the 200% zoom. Decoding runs on any thread; a
// decoded bitmap is read-only and may be drawn from several frames. A bitmap of bytes that live as
// long as the program (built into the binary) decodes each scale only when it is first drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "editor/gui/CRect.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

class CBitmap {
public:
    // A bitmap from PNG bytes: image1x is drawn at 100%, image2x (twice the width and height,
    // optional) at 200%. Either may be missing; a failed decode leaves that image empty. The
    // logical size is the 1x image's, or half the 2x image's when only that one decoded.
    explicit CBitmap(std::span<const std::uint8_t> png1x, std::span<const std::uint8_t> png2x = {});
    static std::shared_ptr<CBitmap> fromPng(std::span<const std::uint8_t> png1x,
                                            std::span<const std::uint8_t> png2x = {});
    // The same from bytes that outlive the bitmap: only the sizes are read now (from the PNG headers),
    // each image is decoded at its first imageFor. A picture that turns out not to decode then draws
    // as the other scale's, or as nothing.
    static std::shared_ptr<CBitmap> fromStaticPng(std::span<const std::uint8_t> png1x,
                                                  std::span<const std::uint8_t> png2x = {});
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    bool isValid() const { return width_ > 0 && height_ > 0; }
    double getWidth() const { return width_; }  // logical pixels
    double getHeight() const { return height_; }
    CPoint getSize() const { return {width_, height_}; }

    // The image to draw at a scale (1 or 2) and its own scale (1 or 2); the other image when the
    // one of that scale is missing; null for an empty bitmap.
    cairo_surface_t* imageFor(int scale, int& imageScale) const;
    // Whether the image of a scale has been decoded (for tests).
    bool isDecoded(int scale) const { return (scale >= 2 ? image2x_ : image1x_) != nullptr; }

    // The width and height a PNG's header gives; false when the bytes are no PNG.
    static bool readPngSize(std::span<const std::uint8_t> png, int& width, int& height);

    // Decodes PNG bytes into a new ARGB32 (premultiplied) surface, or null on any failure.
    static cairo_surface_t* decodePng(std::span<const std::uint8_t> png);

private:
    struct Lazy {};
    CBitmap(Lazy, std::span<const std::uint8_t> png1x, std::span<const std::uint8_t> png2x);
    // The image of a scale, decoded now when it is still waiting.
    cairo_surface_t* image(int scale) const;

    std::span<const std::uint8_t> png1x_;  // waiting to be decoded (static bytes); empty once done
    std::span<const std::uint8_t> png2x_;
    mutable std::once_flag decoded1x_;
    mutable std::once_flag decoded2x_;
    mutable cairo_surface_t* image1x_ = nullptr;
    mutable cairo_surface_t* image2x_ = nullptr;
    double width_ = 0;
    double height_ = 0;
};

}  // namespace gui
