/*
 * Implements the back buffer. resize clamps the size and scale, replaces the cairo surface and
 * marks the whole panel dirty. invalidate keeps a short list of dirty rectangles, merging the ones
 * that touch; takeDirty hands that list to the paint pass. toPixels maps logical rectangles to
 * device pixels for the upload.
 */
#include "editor/gui/BackBuffer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace gui {

BackBuffer_c::BackBuffer_c(int width, int height, int scale) { resize(width, height, scale); }

BackBuffer_c::~BackBuffer_c() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void BackBuffer_c::resize(int width, int height, int scale) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // Only scales 1 and 2 exist: a requested 3 becomes 2, and 0 becomes 1.
    scale_ = std::clamp(scale, 1, 2);
    createSurface();
    // Cleared before invalidateAll so that rectangles from the old size do not survive next to the
    // new full one.
    dirty_.clear();
    invalidateAll();
}

void BackBuffer_c::createSurface() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    // The surface is sized in device pixels: 724 x 282 at scale 2 gives 1448 x 564.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_ * scale_, height_ * scale_);
    cairo_surface_set_device_scale(surface_, scale_, scale_);
    // A new image surface is zero-filled: black, the colour behind everything.
}

const std::uint8_t* BackBuffer_c::data() const {
    // Flushing first makes cairo's pending drawing reach the memory that the upload reads.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int BackBuffer_c::stride() const { return cairo_image_surface_get_stride(surface_); }

void BackBuffer_c::invalidate(const CRect& rect) {
    CRect r = rect;
    r.roundOut().bound(bounds());
    // A rectangle that lies wholly outside the buffer is empty after clipping and changes nothing.
    if (r.isEmpty()) return;
    // Merge with every rectangle it touches until none is left; keep the rest.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < dirty_.size(); ++i) {
            // Already covered by a listed rectangle: the list stays as it is.
            if (dirty_[i].contains(r)) return;
            if (r.contains(dirty_[i]) || r.rectOverlap(dirty_[i])) {
                // The grown rectangle may now touch entries it missed before, so the scan starts
                // over after each merge.
                r.unite(dirty_[i]);
                dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    dirty_.push_back(r);
    // Past 16 entries the list collapses to one bounding box: fewer uploads, possibly more area.
    if (dirty_.size() > kMaxDirtyRects) {
        CRect all;
        for (const CRect& d : dirty_) all.unite(d);
        dirty_.assign(1, all);
    }
}

std::vector<CRect> BackBuffer_c::takeDirty() {
    std::vector<CRect> out;
    out.swap(dirty_);
    return out;
}

PixelRect BackBuffer_c::toPixels(const CRect& rect) const {
    CRect r = rect;
    r.bound(bounds());
    // floor and ceil cover partly touched device pixels: left 10.3 at scale 2 gives 20.6, so x0 =
    // 20.
    const int x0 = static_cast<int>(std::floor(r.left * scale_));
    const int y0 = static_cast<int>(std::floor(r.top * scale_));
    const int x1 = static_cast<int>(std::ceil(r.right * scale_));
    const int y1 = static_cast<int>(std::ceil(r.bottom * scale_));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace gui
