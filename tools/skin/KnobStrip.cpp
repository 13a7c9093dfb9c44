#include "KnobStrip.h"

#include "SkinPalette.h"
#include "SkinShapes.h"

#include <cmath>

namespace skin {
namespace {
// cairo measures angles from the x axis, clockwise on screen.
double cairoAngle(double degreesFromTop) { return (degreesFromTop - 90.0) * M_PI / 180.0; }
}  // namespace

void drawKnob(cairo_t* cr, double x, double y, double v) {
    using namespace palette;
    const double cx = x + kKnobSize / 2.0, cy = y + kKnobSize / 2.0;
    const double start = cairoAngle(knobAngle(0)), end = cairoAngle(knobAngle(1));
    const double at = cairoAngle(knobAngle(v));
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    // The value arc: a dark track over the whole sweep, lit from the start to the value.
    const double arcRadius = 11.0;
    cairo_set_line_width(cr, 1.7);
    setColour(cr, rgb(9, 10, 12));
    cairo_arc(cr, cx, cy, arcRadius, start, end);
    cairo_stroke(cr);
    if (v > 0) {
        setColour(cr, kAccent);
        cairo_arc(cr, cx, cy, arcRadius, start, at);
        cairo_stroke(cr);
    }

    // A soft shadow below the body.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx + 0.4, cy + 1.2, 6.5, cx + 0.4, cy + 1.2, 9.6);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_arc(cr, cx + 0.4, cy + 1.2, 9.6, 0, 2 * M_PI);
    cairo_set_source(cr, shadow);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    // The skirt: lit from the top left, with a dark rim.
    const double skirt = 8.6;
    cairo_arc(cr, cx, cy, skirt, 0, 2 * M_PI);
    setColour(cr, rgb(7, 8, 10));
    cairo_fill(cr);
    litDisc(cr, cx, cy, skirt - 0.7, rgb(115, 122, 135), rgb(31, 33, 38));

    // The cap: a slightly smaller, flatter disc with a light edge on its upper left.
    const double cap = 6.3;
    litDisc(cr, cx, cy, cap, rgb(92, 99, 112), rgb(48, 54, 61));
    cairo_set_line_width(cr, 0.6);
    setColour(cr, rgb(255, 255, 255, 0.22));
    cairo_arc(cr, cx, cy, cap - 0.3, cairoAngle(-100), cairoAngle(10));
    cairo_stroke(cr);
    setColour(cr, rgb(0, 0, 0, 0.35));
    cairo_arc(cr, cx, cy, cap - 0.3, cairoAngle(80), cairoAngle(190));
    cairo_stroke(cr);

    // The pointer: a white line from near the centre to the skirt's edge, on a dark outline.
    const double dx = std::cos(at), dy = std::sin(at);
    const double r0 = 2.0, r1 = skirt - 0.9;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.8);
    setColour(cr, rgb(5, 6, 8, 0.85));
    cairo_move_to(cr, cx + dx * r0, cy + dy * r0);
    cairo_line_to(cr, cx + dx * r1, cy + dy * r1);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, rgb(246, 248, 251));
    cairo_move_to(cr, cx + dx * r0, cy + dy * r0);
    cairo_line_to(cr, cx + dx * r1, cy + dy * r1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawKnobStrip(SkinCanvas_c& c) {
    for (int n = 0; n < kKnobFrames; ++n)
        drawKnob(c.cr(), n / kKnobRows * kKnobSize, n % kKnobRows * kKnobSize,
                 static_cast<double>(n) / (kKnobFrames - 1));
}

}  // namespace skin
