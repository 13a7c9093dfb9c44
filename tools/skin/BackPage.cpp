#include "BackPage.h"

#include "SkinLayout.h"
#include "SkinPalette.h"
#include "SkinShapes.h"

namespace skin {
namespace {
using namespace palette;

constexpr double kPageW = 724, kPageH = 282;
constexpr Box kFace{30, 3, 665, 276};

void wordmark(SkinCanvas_c& c) {
    Box area = backControl(96);
    TextStyle mark{Face::Bold, 40, 4.0, kTitle};
    Box word = c.text("ZELKA", area.x + 8, area.y + 40, Align::Left, mark, TextRole::Caption);
    TextStyle free{Face::Bold, 18, 2.0, kAccent};
    c.text("FREE", word.right() + 10, area.y + 40, Align::Left, free, TextRole::Caption);
}

void versionAndHint(SkinCanvas_c& c) {
    Box v = backControl(99);
    panelLabel(c, "VERSION", v.x + 1, v.y - 3, Align::Left);
    // A light field: the editor writes the version into it in black.
    cairo_t* cr = c.cr();
    cairo_rectangle(cr, v.x, v.y, v.w, v.h);
    verticalGradient(cr, v, rgb(206, 214, 224), rgb(226, 232, 239));
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, rgb(90, 98, 110));
    cairo_move_to(cr, v.x + 0.5, v.bottom());
    cairo_line_to(cr, v.x + 0.5, v.y + 0.5);
    cairo_line_to(cr, v.right(), v.y + 0.5);
    cairo_stroke(cr);
    Box area = backControl(97);
    TextStyle hint{Face::Regular, 8, 0.3, kFaint};
    c.text("\u2039 back to the panel", area.right() - 4, v.bottom() - 2, Align::Right, hint, TextRole::Caption);
}

void description(SkinCanvas_c& c) {
    TextStyle line{Face::Regular, 13, 0.2, kTitle};
    c.text("Polyphonic subtractive synthesizer", 78, 94, Align::Left, line);
    TextStyle facts{Face::Regular, 9.5, 0.2, kLabel};
    c.text("8 voices \u00b7 2 wavetable oscillators \u00b7 multimode filter \u00b7 chorus", 78, 110, Align::Left,
           facts);
}

// One block of the signal flow diagram, its name centred in it.
Box block(SkinCanvas_c& c, double x, double y, double w, const char* name, bool accent = false) {
    Box b{x, y, w, 18};
    cairo_t* cr = c.cr();
    roundedRect(cr, b, 3);
    setColour(cr, kDisplayTop);
    cairo_fill_preserve(cr);
    setColour(cr, accent ? kAccent : rgb(88, 97, 110));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle s = labelStyle();
    s.colour = kTitle;
    c.text(name, x + w / 2 + s.tracking / 2, y + 11.5, Align::Centre, s, TextRole::Caption);
    return b;
}

void arrowTo(cairo_t* cr, double x0, double y0, double x1, double y1) {
    setColour(cr, kLabel);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1 - 3, y1);
    cairo_stroke(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x1 - 4, y1 - 2.5);
    cairo_line_to(cr, x1 - 4, y1 + 2.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void signalFlow(SkinCanvas_c& c) {
    cairo_t* cr = c.cr();
    panelLabel(c, "SIGNAL FLOW", 78, 140, Align::Left);
    grooveLine(cr, 78 + 60, kFace.right() - 40, 137);
    const double y1 = 150, y2 = 176, mid = 172;
    Box o1 = block(c, 78, y1, 62, "OSC 1");
    Box o2 = block(c, 78, y2 + 6, 62, "OSC 2");
    Box ring = block(c, 170, mid - 9, 78, "RING \u00b7 DRIVE");
    Box filt = block(c, 278, mid - 9, 72, "FILTER");
    Box amp = block(c, 380, mid - 9, 62, "AMP");
    Box cho = block(c, 472, mid - 9, 72, "CHORUS");
    Box out = block(c, 574, mid - 9, 62, "OUT", true);
    arrowTo(cr, o1.right(), o1.y + 9, ring.x, mid - 3);
    arrowTo(cr, o2.right(), o2.y + 9, ring.x, mid + 3);
    arrowTo(cr, ring.right(), mid, filt.x, mid);
    arrowTo(cr, filt.right(), mid, amp.x, mid);
    arrowTo(cr, amp.right(), mid, cho.x, mid);
    arrowTo(cr, cho.right(), mid, out.x, mid);
    TextStyle small = labelStyle();
    small.colour = kFaint;
    c.text("2 ENVELOPES \u00b7 LFO \u00b7 GLIDE \u00b7 7-SLOT MODULATION MATRIX", filt.x + filt.w / 2, y2 + 44,
           Align::Left, small);
}

void credits(SkinCanvas_c& c) {
    cairo_t* cr = c.cr();
    grooveLine(cr, kFace.x + 8, kFace.right() - 8, 248);
    TextStyle s{Face::Bold, 8, 1.6, kLabel};
    c.text("MORVANE", 78, 266, Align::Left, s);
    TextStyle t{Face::Regular, 8, 0.3, kFaint};
    c.text("VST 2.4 instrument for Linux \u00b7 Liberation Sans type", kFace.right() - 40, 266, Align::Right, t);
}
}  // namespace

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
