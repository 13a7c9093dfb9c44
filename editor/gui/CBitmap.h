// Bitmaps: PNG images decoded with libpng into premultiplied ARGB32 cairo surfaces, with an
// optional second image at twice the size for the 200% zoom. Decoding runs on any thread; a
// decoded bitmap is read-only and may be drawn from several frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    bool isValid() const { return image1x_ != nullptr || image2x_ != nullptr; }
    double getWidth() const { return width_; }  // logical pixels
    double getHeight() const { return height_; }
    CPoint getSize() const { return {width_, height_}; }

    // The image to draw at a scale (1 or 2) and its own scale (1 or 2); the other image when the
    // one of that scale is missing; null for an empty bitmap.
    cairo_surface_t* imageFor(int scale, int& imageScale) const;

    // Decodes PNG bytes into a new ARGB32 (premultiplied) surface, or null on any failure.
    static cairo_surface_t* decodePng(std::span<const std::uint8_t> png);

private:
    cairo_surface_t* image1x_ = nullptr;
    cairo_surface_t* image2x_ = nullptr;
    double width_ = 0;
    double height_ = 0;
};

}  // namespace gui
