// The back buffer: one cairo image surface (RGB24) that holds the whole panel at the frame's
// scale, and the list of dirty rectangles that the next paint pass redraws and uploads.
// UI thread (the thread that owns the frame).
#pragma once

#include <cstdint>
#include <vector>

#include "editor/gui/CRect.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

// A rectangle of whole device pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

class BackBuffer_c {
public:
    // More dirty rectangles than this melt into their bounding box.
    static constexpr std::size_t kMaxDirtyRects = 16;

    BackBuffer_c(int width, int height, int scale);  // logical size
    ~BackBuffer_c();
    BackBuffer_c(const BackBuffer_c&) = delete;
    BackBuffer_c& operator=(const BackBuffer_c&) = delete;

    // New logical size and scale: a new (black) surface, everything dirty.
    void resize(int width, int height, int scale);

    int width() const { return width_; }    // logical
    int height() const { return height_; }  // logical
    int scale() const { return scale_; }
    CRect bounds() const { return {0, 0, double(width_), double(height_)}; }

    // The surface has the scale as cairo device scale: user space is logical pixels.
    cairo_surface_t* surface() const { return surface_; }
    // Pixel access for uploads (call after drawing; the surface is flushed).
    const std::uint8_t* data() const;
    int stride() const;

    // Marks a logical rectangle for repainting (rounded out to whole logical pixels and clipped
    // to the buffer). Overlapping rectangles merge; a covered one is dropped.
    void invalidate(const CRect& r);
    void invalidateAll() { invalidate(bounds()); }
    bool hasDirty() const { return !dirty_.empty(); }
    const std::vector<CRect>& dirty() const { return dirty_; }
    // Hands out the dirty rectangles and clears the list.
    std::vector<CRect> takeDirty();

    // The device pixels that cover a logical rectangle, clipped to the buffer.
    PixelRect toPixels(const CRect& r) const;

private:
    void createSurface();

    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    cairo_surface_t* surface_ = nullptr;
    std::vector<CRect> dirty_;
};

}  // namespace gui
