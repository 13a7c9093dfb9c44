/*
 * Paints the back page: a ground and one section panel, then the wordmark, the version field with
 * its hint, a one-line description, a signal flow diagram and the credits, each step drawing over
 * what came before. Fixed numbers are in 1x page pixels; the wordmark, version field, hint and
 * zoom label instead take their positions from backControl boxes, so they follow the editor's
 * layout. All text goes through the canvas's text(), which records each ink box with its role:
 * text meant to lie over a control's area is marked Caption, the rest stays Label.
 */
#include "BackPage.h"

#include "SkinLayout.h"
#include "SkinPalette.h"
#include "SkinShapes.h"

#include <cmath>

namespace skin {
namespace {
using namespace palette;

constexpr double kPageW = zelka_layout::kPageWidth, kPageH = zelka_layout::kPageHeight;
// The single section panel; its right edge also anchors the emblem and the credits' right-hand
// text.
constexpr Box kFace{30, 3, 665, 276};

void wordmark(SkinCanvas_c& c) {
    Box area = backControl(96);
    TextStyle mark{Face::Bold, 40, 4, kTitle};
    // text() returns the ink box, so "FREE" starts 10 pixels after the word's ink whatever width
    // the word turns out to have.
    Box word = c.text("ZELKA", area.x + 8, area.y + 40, Align::Left, mark, TextRole::Caption);
    TextStyle free{Face::Bold, 18, 2, kAccent};
    c.text("FREE", word.right() + 10, area.y + 40, Align::Left, free, TextRole::Caption);
    // With kFace's right edge at 695, the emblem is centred at x 637, 26 pixels below the top of
    // control 96.
    emblem(c.cr(), kFace.right() - 58, area.y + 26, 24);
}

void versionAndHint(SkinCanvas_c& c) {
    Box v = backControl(99);
    panelLabel(c, "VERSION", v.x + 1, v.y - 3, Align::Left);
    // A light field: the editor writes the version into it in black.
    cairo_t* cr = c.cr();
    // The rectangle path must exist before the gradient is set and filled, since cairo_fill
    // consumes the path.
    cairo_rectangle(cr, v.x, v.y, v.w, v.h);
    verticalGradient(cr, v, rgb(206, 214, 224), rgb(226, 232, 239));
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, rgb(90, 98, 110));
    // A dark line along the left and top edges only, on half-pixel coordinates so the 1-pixel
    // stroke covers whole pixels, gives the field a sunken look.
    cairo_move_to(cr, v.x + 0.5, v.bottom());
    cairo_line_to(cr, v.x + 0.5, v.y + 0.5);
    cairo_line_to(cr, v.right(), v.y + 0.5);
    cairo_stroke(cr);
    Box area = backControl(97);
    TextStyle hint{Face::Regular, 8, 0, kLabel};
    // Right-aligned 4 pixels inside control 97's box but on a baseline 2 pixels above the version
    // field's bottom, so the hint sits in the field's row.
    c.text("\u2039 back to the panel", area.right() - 4, v.bottom() - 2, Align::Right, hint, TextRole::Caption);
}

void description(SkinCanvas_c& c) {
    TextStyle line{Face::Regular, 13, 0, kTitle};
    c.text("Polyphonic subtractive synthesizer", 78, 94, Align::Left, line);
    TextStyle facts{Face::Regular, 9.5, 0, kLabel};
    c.text("8 voices \u00b7 2 wavetable oscillators \u00b7 multimode filter \u00b7 chorus", 78, 110, Align::Left,
           facts);
}

// One block of the signal flow diagram, its name centred in it: solid for the audio path, dashed
// for the modulators.
Box block(SkinCanvas_c& c, double x, double y, double w, const char* name, bool modulator = false,
          bool accent = false) {
    // Blocks are always 18 high; a block placed at mid - 9 is therefore centred on mid.
    Box b{x, y, w, 18};
    cairo_t* cr = c.cr();
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels and stays inside b.
    roundedRect(cr, {b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 3);
    setColour(cr, modulator ? kSectionTop : kDisplayTop);
    // Keeps the path so the same outline can be stroked after the fill.
    cairo_fill_preserve(cr);
    // The accent outline wins over the modulator colour when both flags are set.
    setColour(cr, accent ? kAccent : modulator ? kFaint : rgb(88, 97, 110));
    cairo_set_line_width(cr, 1);
    if (modulator) {
        const double dash[] = {2, 2};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    // Resets the dash, otherwise every later stroke on this context, arrows included, would come
    // out dashed.
    cairo_set_dash(cr, nullptr, 0, 0);
    TextStyle s = labelStyle();
    s.colour = modulator ? kLabel : kTitle;
    c.text(name, x + w / 2, y + 12, Align::Centre, s, TextRole::Caption);
    return b;
}

void arrowTo(cairo_t* cr, double x0, double y0, double x1, double y1, const Rgb& colour = kLabel) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 1);
    // Unit direction of the arrow; (-uy, ux) is its perpendicular, used for the head's width.
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    double ux = dx / len, uy = dy / len;
    cairo_move_to(cr, x0, y0);
    // The shaft stops 3 pixels short of the tip so its square end does not poke through the head's
    // point.
    cairo_line_to(cr, x1 - ux * 3, y1 - uy * 3);
    cairo_stroke(cr);
    cairo_move_to(cr, x1, y1);
    // For an arrow pointing right (ux 1, uy 0) the head's base corners are (x1 - 4, y1 + 2.5) and
    // (x1 - 4, y1 - 2.5).
    cairo_line_to(cr, x1 - ux * 4 - uy * 2.5, y1 - uy * 4 + ux * 2.5);
    cairo_line_to(cr, x1 - ux * 4 + uy * 2.5, y1 - uy * 4 - ux * 2.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void signalFlow(SkinCanvas_c& c) {
    cairo_t* cr = c.cr();
    // Everything up to the amplifier happens in each voice: a zone of its own.
    const Box voice{68, 134, 398, 108};
    roundedRect(cr, {voice.x + 0.5, voice.y + 0.5, voice.w - 1, voice.h - 1}, 5);
    setColour(cr, rgb(0, 0, 0, 0.16));
    cairo_fill_preserve(cr);
    setColour(cr, rgb(255, 255, 255, 0.06));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle note = labelStyle();
    note.colour = kFaint;
    c.text("EACH OF 8 VOICES", voice.right() - 8, voice.y + 11, Align::Right, note);

    // Centre line of the audio row: OSC 1 spans 154 to 172 and OSC 2 180 to 198, around it.
    const double mid = 176;
    Box o1 = block(c, 78, 154, 62, "OSC 1");
    Box o2 = block(c, 78, 180, 62, "OSC 2");
    Box ring = block(c, 168, mid - 9, 84, "RING \u00b7 DRIVE");
    Box filt = block(c, 272, mid - 9, 72, "FILTER");
    Box amp = block(c, 376, mid - 9, 62, "AMP");
    Box cho = block(c, 490, mid - 9, 72, "CHORUS");
    Box out = block(c, 590, mid - 9, 62, "OUT", false, true);
    // The two oscillator arrows reach the ring block at mid - 3 and mid + 3 so their heads do not
    // overlap.
    arrowTo(cr, o1.right(), o1.y + 9, ring.x, mid - 3);
    arrowTo(cr, o2.right(), o2.y + 9, ring.x, mid + 3);
    arrowTo(cr, ring.right(), mid, filt.x, mid);
    arrowTo(cr, filt.right(), mid, amp.x, mid);
    arrowTo(cr, amp.right(), mid, cho.x, mid);
    arrowTo(cr, cho.right(), mid, out.x, mid);

    // The modulators, under what they move.
    const double my = 214;
    Box glide = block(c, 78, my, 62, "GLIDE", true);
    Box lfo = block(c, 150, my, 50, "LFO 1", true);
    Box matrix = block(c, 208, my, 56, "MATRIX", true);
    // Widened by 2 pixels on each side so that, like the amplifier's envelope below, it stays
    // centred under its target and its arrow runs straight up.
    Box fenv = block(c, filt.x - 2, my, filt.w + 4, "FILTER ENV", true);
    Box aenv = block(c, amp.x - 4, my, amp.w + 8, "AMP ENV", true);
    arrowTo(cr, glide.x + glide.w / 2, my, o2.x + o2.w / 2, o2.bottom(), kFaint);
    arrowTo(cr, lfo.right(), my + 9, matrix.x, my + 9, kFaint);
    arrowTo(cr, fenv.x + fenv.w / 2, my, filt.x + filt.w / 2, filt.bottom(), kFaint);
    arrowTo(cr, aenv.x + aenv.w / 2, my, amp.x + amp.w / 2, amp.bottom(), kFaint);
}

void credits(SkinCanvas_c& c) {
    cairo_t* cr = c.cr();
    // A groove at y 248 separates the credits line at baseline 266 from the diagram above.
    grooveLine(cr, kFace.x + 8, kFace.right() - 8, 248);
    TextStyle s{Face::Bold, 8, 2, kLabel};
    c.text("MORVANE", 78, 266, Align::Left, s);
    TextStyle t{Face::Regular, 8, 0, kFaint};
    c.text("VST 2.4 instrument for Linux", kFace.right() - 40, 266, Align::Right, t);
    // The editor's zoom switch sits on the credits line, labelled to its left.
    const Box zoom = backControl(kZoomSwitchTag);
    panelLabel(c, "ZOOM", zoom.x - 6, 266, Align::Right);
}
}  // namespace

// The order matters: each call paints over the ones before it, so the ground and panel must come
// first.
void drawBackPage(SkinCanvas_c& c) {
    panelGround(c.cr(), kPageW, kPageH);
    sectionPanel(c.cr(), kFace);
    wordmark(c);
    versionAndHint(c);
    description(c);
    signalFlow(c);
    credits(c);
}

}  // namespace skin
