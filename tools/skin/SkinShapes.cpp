/*
 * Cairo drawing helpers for the skin, each laying a path and filling or stroking it in palette
 * colours, so callers only choose a box. roundedRect and verticalGradient are the building blocks
 * the others combine: the path is laid first, then the gradient is set as source over its box,
 * then the fill. Lines of width 1 sit on half-pixel coordinates so each covers exactly one pixel
 * row or column at 1x. Functions that clip save and restore the context, so no clip outlives them;
 * the current source and line width do carry over to later calls.
 */
#include "SkinShapes.h"

#include "SkinPalette.h"

#include <algorithm>
#include <cmath>

namespace skin {

void setColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void panelGround(cairo_t* cr, double width, double height) {
    using namespace palette;
    cairo_rectangle(cr, 0, 0, width, height);
    // The gradient spans the whole page from top to bottom; the ears are painted over it
    // afterwards.
    verticalGradient(cr, {0, 0, width, height}, kPanelTop, kPanelBottom);
    cairo_fill(cr);
    for (double x0 : {0.0, width - kEarWidth}) {
        Box ear{x0, 0, kEarWidth, height};
        cairo_rectangle(cr, ear.x, ear.y, ear.w, ear.h);
        cairo_pattern_t* p = cairo_pattern_create_linear(ear.x, 0, ear.right(), 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.14, 0.16);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 0.18, 0.19, 0.22);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.13, 0.14, 0.16);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        // The fold between the ear and the panel.
        double fold = x0 == 0 ? ear.right() - 0.5 : ear.x + 0.5;
        cairo_set_line_width(cr, 1);
        setColour(cr, kGroove);
        cairo_move_to(cr, fold, 0);
        cairo_line_to(cr, fold, height);
        cairo_stroke(cr);
        // Two mounting slots.
        for (double cy : {34.0, height - 34.0}) {
            Box slot{ear.x + 7, cy - 9, 10, 18};
            roundedRect(cr, slot, 5);
            setColour(cr, rgb(5, 6, 7));
            cairo_fill(cr);
            // These highlight strokes rely on the line width of 1 set for the fold.
            setColour(cr, kHighlight);
            cairo_move_to(cr, slot.x + 2, slot.bottom() + 0.5);
            cairo_line_to(cr, slot.right() - 2, slot.bottom() + 0.5);
            cairo_stroke(cr);
        }
    }
}

void roundedRect(cairo_t* cr, const Box& b, double radius) {
    // The radius is clamped to half the shorter side, so arcs never overlap. A 10 x 18 slot with
    // radius 5 gets fully round ends.
    double r = std::min({radius, b.w / 2, b.h / 2});
    // A new sub-path keeps the first arc from being joined by a line to any earlier current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.right() - r, b.y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, b.right() - r, b.bottom() - r, r, 0, M_PI / 2);
    cairo_arc(cr, b.x + r, b.bottom() - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, b.x + r, b.y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, const Box& b, const Rgb& top, const Rgb& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, b.y, 0, b.bottom());
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    // Cairo keeps its own reference to the source pattern, so releasing it here leaves the source
    // usable for the caller's fill.
    cairo_pattern_destroy(p);
}

void sectionPanel(cairo_t* cr, const Box& b) {
    using namespace palette;
    // Outer edge, then the face one pixel inside it, then a highlight along the top.
    roundedRect(cr, b, 4);
    setColour(cr, kSectionEdge);
    cairo_fill(cr);
    Box face{b.x + 1, b.y + 1, b.w - 2, b.h - 2};
    // Radius 3, one less than the edge's 4, keeps the face's corners concentric with the edge.
    roundedRect(cr, face, 3);
    verticalGradient(cr, face, kSectionTop, kSectionBottom);
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, face, 3);
    // Clipping to the face makes the 1-px top highlight follow the rounded corners instead of
    // spilling into the edge.
    cairo_clip(cr);
    setColour(cr, kHighlight);
    cairo_rectangle(cr, face.x, face.y, face.w, 1);
    cairo_fill(cr);
    cairo_restore(cr);
}

void grooveLine(cairo_t* cr, double x0, double x1, double y) {
    cairo_set_line_width(cr, 1);
    setColour(cr, palette::kGroove);
    // The dark line fills pixel row y and the highlight the row below it.
    cairo_move_to(cr, x0, y + 0.5);
    cairo_line_to(cr, x1, y + 0.5);
    cairo_stroke(cr);
    setColour(cr, palette::kHighlight);
    cairo_move_to(cr, x0, y + 1.5);
    cairo_line_to(cr, x1, y + 1.5);
    cairo_stroke(cr);
}

void displayBox(cairo_t* cr, const Box& b) {
    using namespace palette;
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    verticalGradient(cr, b, kDisplayTop, kDisplayBottom);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // Shade along the top and left edge, light along the bottom and right edge.
    setColour(cr, kDisplayShade);
    cairo_move_to(cr, b.x + 0.5, b.bottom() - 1);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    cairo_line_to(cr, b.right() - 1, b.y + 0.5);
    cairo_stroke(cr);
    setColour(cr, kDisplayBevel);
    cairo_move_to(cr, b.x + 1, b.bottom() - 0.5);
    cairo_line_to(cr, b.right() - 0.5, b.bottom() - 0.5);
    cairo_line_to(cr, b.right() - 0.5, b.y + 1);
    cairo_stroke(cr);
}

// Titles are 8 px bold with 1 px tracking; labels are 7 px bold with none.
TextStyle titleStyle() { return {Face::Bold, 8.0, 1.0, palette::kTitle}; }
TextStyle labelStyle() { return {Face::Bold, 7.0, 0.0, palette::kLabel}; }

namespace {
// Button captions: bright on a lit button.
TextStyle captionStyle(bool lit) {
    return {Face::Bold, 7.0, 0.0, lit ? rgb(255, 244, 236) : palette::kButtonText};
}
}  // namespace

void panelLabel(SkinCanvas_c& c, std::string_view text, double x, double y, Align align) {
    TextStyle s = labelStyle();
    // Tracking adds space after the last letter too: centre on the letters.
    c.text(text, align == Align::Centre ? x + s.tracking / 2 : x, y, align, s);
}

void button(SkinCanvas_c& c, const Box& b, std::string_view caption, ButtonLook look, TextRole role) {
    using namespace palette;
    cairo_t* cr = c.cr();
    // A dark rim, then the body, then a light line along the top of the body.
    roundedRect(cr, b, 2.5);
    setColour(cr, rgb(8, 9, 11));
    cairo_fill(cr);
    Box body{b.x + 1, b.y + 1, b.w - 2, b.h - 2};
    roundedRect(cr, body, 1.8);
    // Off bodies use the button greys, Lit the accent pair, and LitRed a red pair.
    if (look == ButtonLook::Off) {
        verticalGradient(cr, body, kButtonTop, kButtonBottom);
    } else {
        Rgb hi = look == ButtonLook::Lit ? kAccent : kLearnRed;
        Rgb lo = look == ButtonLook::Lit ? kAccentDeep : rgb(150, 24, 18);
        verticalGradient(cr, body, hi, lo);
    }
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, body, 1.8);
    cairo_clip(cr);
    // The top highlight is stronger on lit bodies.
    setColour(cr, rgb(255, 255, 255, look == ButtonLook::Off ? 0.16 : 0.35));
    cairo_rectangle(cr, body.x, body.y, body.w, 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
    if (!caption.empty()) {
        TextStyle s = captionStyle(look != ButtonLook::Off);
        // The baseline sits 2.4 px below the box's centre. For a 12-high state at y 0 that gives y
        // 8.4.
        c.text(caption, b.x + b.w / 2 + s.tracking / 2, b.y + b.h / 2 + 2.4, Align::Centre, s, role);
    }
}

void lamp(cairo_t* cr, double cx, double cy, double r, bool lit) {
    using namespace palette;
    // Bezel.
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, rgb(8, 9, 11));
    cairo_fill(cr);
    double lr = r - 0.9;
    // The gradient's focus is moved up and left so the bright spot sits top-left. The lens radius
    // r - 0.9 leaves a 0.9-px bezel ring; a 7-wide lamp image has r 3.5 and a lens of 2.6.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - lr * 0.35, cy - lr * 0.4, 0, cx, cy, lr);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.93, 0.82);
        cairo_pattern_add_color_stop_rgb(p, 0.45, kAccent.r, kAccent.g, kAccent.b);
        cairo_pattern_add_color_stop_rgb(p, 1, kAccentDeep.r, kAccentDeep.g, kAccentDeep.b);
    } else {
        cairo_pattern_add_color_stop_rgb(p, 0, 0.36, 0.25, 0.22);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.16, 0.10, 0.09);
    }
    cairo_arc(cr, cx, cy, lr, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void perforation(cairo_t* cr, const Box& b, double pitch) {
    // The grid is centred in the box. For w 100 and pitch 6 there are 16 columns spanning 90 px,
    // with the first centre at b.x + 5. A box narrower than pitch gets no holes.
    int cols = static_cast<int>(b.w / pitch), rows = static_cast<int>(b.h / pitch);
    double x0 = b.x + (b.w - (cols - 1) * pitch) / 2, y0 = b.y + (b.h - (rows - 1) * pitch) / 2;
    // Each rim disc lies 0.5 px below its hole, so after the hole pass only a light crescent shows
    // under each hole.
    for (int pass = 0; pass < 2; ++pass) {
        // A light lower rim first, then the hole over it.
        setColour(cr, pass == 0 ? rgb(255, 255, 255, 0.08) : rgb(6, 7, 9));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                double cx = x0 + c * pitch + (r % 2 ? pitch / 2 : 0);
                // Odd rows shift half a pitch right and drop their last hole, which would pass the
                // span of the even rows.
                if (r % 2 && c == cols - 1) continue;
                cairo_arc(cr, cx, y0 + r * pitch + (pass == 0 ? 0.5 : 0), pitch * 0.26, 0, 2 * M_PI);
                cairo_fill(cr);
            }
    }
}

void emblem(cairo_t* cr, double cx, double cy, double r) {
    using namespace palette;
    cairo_set_line_width(cr, r / 9);
    setColour(cr, kLabel);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, r / 10);
    setColour(cr, kTitle);
    double w = r * 1.3;
    for (int i = 0; i <= 40; ++i) {
        // 41 points cross 1.3 r, covering 1.5 periods while the weight t fades the sine into the
        // saw. At t = 0 the line starts at cy; at t = 1 the saw gives 2 * 0.75 - 1 = 0.5, so y is
        // cy - 0.21 r. The minus makes positive values rise, since cairo's y runs down.
        double t = i / 40.0, x = cx - w / 2 + w * t;
        double sine = std::sin(2 * M_PI * t * 1.5);
        double saw = 2 * std::fmod(t * 1.5 + 0.25, 1.0) - 1;
        double y = cy - r * 0.42 * ((1 - t) * sine + t * saw);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

void litDisc(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark) {
    // The gradient runs along the diagonal of the disc's bounding square.
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgba(p, 0, light.r, light.g, light.b, light.a);
    cairo_pattern_add_color_stop_rgba(p, 1, dark.r, dark.g, dark.b, dark.a);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

}  // namespace skin
