/*
 * Draws into a cairo context whose user space is logical pixels, and keeps `offset_` as the
 * running sum of every `translate` so that clipping can round to the device grid of the whole
 * frame. `Scope` saves both cairo's state and `offset_`, and puts both back together, so scopes
 * must nest like cairo_save / cairo_restore. Each shape method sets the colour, builds a path and
 * fills or strokes it. Bitmaps are drawn through a pattern whose matrix maps logical pixels to the
 * chosen image's pixels. Text goes to the `Font_c` singleton.
 */
#include "editor/gui/CDrawContext.h"

#include <cairo.h>

#include "editor/gui/CBitmap.h"

namespace gui {

namespace {

// Channels are 0–255 and cairo takes 0..1, so alpha 128 becomes about 0.502.
void setColour(cairo_t* cr, CColor c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace

CDrawContext::CDrawContext(cairo_t* cr, int scale) : cr_(cr), scale_(scale) {}

// Copies the origin now, because `translate` inside the scope changes `context_.offset_`; the
// cairo_save here pairs with the cairo_restore in the destructor.
CDrawContext::Scope::Scope(CDrawContext& context) : context_(context), offset_(context.offset_) {
    cairo_save(context_.cr_);
}

CDrawContext::Scope::~Scope() {
    // Restores clip and matrix first, then the recorded origin, so `offset_` agrees with cairo's
    // matrix again.
    cairo_restore(context_.cr_);
    context_.offset_ = offset_;
}

void CDrawContext::translate(const CPoint& d) {
    // Keeps the frame position of the origin in step with cairo's matrix; `clipTo` relies on this
    // sum.
    offset_ = offset_ + d;
    cairo_translate(cr_, d.x, d.y);
}

void CDrawContext::clipTo(const CRect& rect) {
    // Whole device pixels in the frame; cairo intersects with the clip already set.
    CRect r = rect;
    // Rounding happens in frame coordinates, where the device pixel grid lies; with an origin off
    // that grid, rounding the local rectangle would not land on whole device pixels.
    r.offset(offset_).roundOut(scale_);
    r.offset(-offset_.x, -offset_.y);
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr_);
}

void CDrawContext::fillRect(const CRect& r, CColor colour) {
    setColour(cr_, colour);
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_fill(cr_);
}

void CDrawContext::frameRect(const CRect& r, CColor colour, double lineWidth) {
    setColour(cr_, colour);
    cairo_set_line_width(cr_, lineWidth);
    const double h = lineWidth / 2;  // the line inside the rectangle
    // A cairo stroke is centred on the path, so the path is inset by half the width: a 0,0–10,10
    // rectangle with width 2 gets a path at 1,1 of 8 by 8, and the ink covers 0..10 exactly.
    cairo_rectangle(cr_, r.left + h, r.top + h, r.getWidth() - lineWidth, r.getHeight() - lineWidth);
    cairo_stroke(cr_);
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to, CColor colour, double lineWidth) {
    setColour(cr_, colour);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_stroke(cr_);
}

void CDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& source, double alpha) {
    int imageScale = 1;
    // `imageFor` picks an image for the context's scale and writes that image's own scale into
    // `imageScale`.
    cairo_surface_t* image = bitmap.imageFor(scale_, imageScale);
    // Returns before any pattern exists, so nothing needs freeing on these early exits.
    if (image == nullptr || dest.isEmpty() || alpha <= 0) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    // Pattern space (image pixels) from user space (logical pixels): p = k * (u - (dest - source)).
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, imageScale, imageScale);
    // With `imageScale` 2, `dest.left` 100 and `source.x` 10, user x 100 maps to 2 × (100 + 10 −
    // 100) = 20, which is bitmap logical pixel 10.
    cairo_matrix_translate(&m, source.x - dest.left, source.y - dest.top);
    cairo_pattern_set_matrix(pattern, &m);
    // Same size or whole-number enlargement: nearest pixel, which is an exact copy; only a 2x
    // image shown at 100% is reduced with smoothing.
    cairo_pattern_set_filter(pattern, imageScale > scale_ ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Outside the image the pattern is transparent, so a dest larger than the image leaves the
    // rest untouched.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    // The source and the clip set below must not outlive this draw, so they are wrapped in save /
    // restore.
    cairo_save(cr_);
    cairo_set_source(cr_, pattern);
    cairo_rectangle(cr_, dest.left, dest.top, dest.getWidth(), dest.getHeight());
    cairo_clip(cr_);
    if (alpha >= 1)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    // Released after the restore, which also drops the context's reference to it as source.
    cairo_pattern_destroy(pattern);
}

void CDrawContext::drawString(std::string_view text, const CRect& r, double size, CColor colour, HoriAlign align) {
    // The context only passes its cairo handle through.
    Font_c::instance().draw(cr_, text, r, size, colour, align);
}

// Static: measuring needs no context or cairo handle.
double CDrawContext::getStringWidth(std::string_view text, double size) {
    return Font_c::instance().measure(text, size);
}

}  // namespace gui
