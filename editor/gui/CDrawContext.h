// Drawing into the back buffer. A context wraps one cairo context whose user space is logical
// pixels; containers move its origin to their own corner before their children draw, so a view
// draws with its own rectangle (container coordinates). UI thread.
#pragma once

#include <string_view>

#include "editor/gui/CColor.h"
#include "editor/gui/CRect.h"
#include "editor/gui/Font.h"

typedef struct _cairo cairo_t;

namespace gui {

class CBitmap;

class CDrawContext {
public:
    // cr draws on a surface whose device scale is scale; the context does not own cr.
    CDrawContext(cairo_t* cr, int scale);

    int getScale() const { return scale_; }
    // Raw cairo for drawing the layer does not offer; user space = the current coordinates.
    cairo_t* cairo() const { return cr_; }

    // Saves origin and clip; restores them when it goes.
    class Scope {
    public:
        explicit Scope(CDrawContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CDrawContext& context_;
        CPoint offset_;
    };
    // Moves the origin by d (current coordinates), e.g. to a container's top-left corner.
    void translate(const CPoint& d);
    // Narrows the clip to r (current coordinates), rounded out to whole device pixels.
    void clipTo(const CRect& r);

    void fillRect(const CRect& r, CColor colour);
    void frameRect(const CRect& r, CColor colour, double lineWidth = 1);
    void drawLine(const CPoint& from, const CPoint& to, CColor colour, double lineWidth = 1);

    // Draws the part of a bitmap that starts at source (logical pixels of the bitmap) at dest,
    // dest's size. At 200% the bitmap's 2x image is copied pixel for pixel (integer positions);
    // a bitmap without one is doubled without smoothing. alpha fades the whole draw.
    void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& source = {}, double alpha = 1);

    // Text in the built-in font (Font.h): size in logical pixels, vertically centred, clipped to r.
    void drawString(std::string_view text, const CRect& r, double size, CColor colour,
                    HoriAlign align = HoriAlign::Center);
    static double getStringWidth(std::string_view text, double size);

private:
    cairo_t* cr_;
    int scale_;
    CPoint offset_;  // where the current coordinates' origin lies in the frame
};

}  // namespace gui
