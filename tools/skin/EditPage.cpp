#include "EditPage.h"

#include "KnobStrip.h"
#include "SkinLayout.h"
#include "SkinPalette.h"
#include "SkinShapes.h"

#include <cmath>

namespace skin {
namespace {
using namespace palette;

constexpr double kPageW = 724, kPageH = 282;

// Sections of the panel.
constexpr Box kOsc{30, 3, 177, 205};
constexpr Box kFilter{211, 3, 97, 205};
constexpr Box kAmp{312, 3, 91, 205};
constexpr Box kMatrix{407, 3, 288, 100};
constexpr Box kLfo{407, 106, 166, 61};
constexpr Box kGlide{577, 106, 118, 61};
constexpr Box kPlate{407, 171, 288, 37};
constexpr Box kLogo{30, 212, 228, 67};
constexpr Box kPresets{262, 212, 206, 67};
constexpr Box kChorus{472, 212, 223, 67};

// Baselines: section titles sit 9 pixels below a section's top, knob labels 7.5 below the knob.
double titleBaseline(const Box& section) { return section.y + 9; }

void title(SkinCanvas_c& c, const Box& section, const char* text, double x = -1) {
    c.text(text, x < 0 ? section.x + 8 : x, titleBaseline(section), Align::Left, titleStyle());
}

void label(SkinCanvas_c& c, const char* text, double x, double y, Align align = Align::Centre) {
    panelLabel(c, text, x, y, align);
}

// A label centred under the knob of tag, on baseline y.
void knobLabel(SkinCanvas_c& c, int tag, const char* text, double y) {
    Box k = editControl(tag);
    label(c, text, k.x + k.w / 2, y);
}

// A label right-aligned in front of the box of tag, on the box's middle.
void frontLabel(SkinCanvas_c& c, int tag, const char* text) {
    Box b = editControl(tag);
    label(c, text, b.x - 3, b.y + b.h / 2 + 2.4, Align::Right);
}

void displays(cairo_t* cr) {
    for (const SkinControl& ctl : editPageControls())
        if (ctl.kind == ControlKind::Menu || ctl.kind == ControlKind::Display) displayBox(cr, ctl.box);
}

void oscillators(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kOsc);
    const struct {
        int first;       // tag of the first wave menu
        double top;      // top of the block
        int mixKnob, secondKnob;
        const char* name;
        const char* second;
    } blocks[2] = {{0, 0, 8, 61, "OSC 1", "DETUNE"}, {1, 104, 9, 62, "OSC 2", "BALANCE"}};
    for (const auto& b : blocks) {
        c.text(b.name, kOsc.x + 8, kOsc.y + 9 + b.top, Align::Left, titleStyle());
        Box range = editControl(b.first + 4);
        label(c, "RANGE", range.x + range.w / 2, range.y - 2.5);
        frontLabel(c, b.first, "WAVE 1");
        frontLabel(c, b.first + 2, "WAVE 2");
        double y = b.top == 0 ? 98.5 : 203;
        knobLabel(c, b.mixKnob, "MIX", y);
        knobLabel(c, b.secondKnob, b.second, y);
        // The oscillator's number, large and faint.
        TextStyle big{Face::Bold, 34, 0, rgb(255, 255, 255, 0.06)};
        c.text(b.name + 4, 178, editControl(b.first + 2).bottom() + 1, Align::Centre, big);
    }
    grooveLine(c.cr(), kOsc.x + 6, kOsc.right() - 6, 104);
}

void filter(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kFilter);
    title(c, kFilter, "FILTER");
    knobLabel(c, 11, "CUTOFF", 56.5);
    knobLabel(c, 12, "RES", 56.5);
    // A recess around the type buttons.
    Box r = editControl(10);
    roundedRect(c.cr(), {r.x - 1, r.y - 1, r.w + 2, r.h + 2}, 2.5);
    setColour(c.cr(), kGroove);
    cairo_fill(c.cr());
    knobLabel(c, 17, "ATTACK", 118.5);
    knobLabel(c, 19, "DECAY", 118.5);
    knobLabel(c, 21, "SUSTAIN", 160.5);
    knobLabel(c, 25, "RELEASE", 160.5);
    knobLabel(c, 23, "FADE", 202.5);
    knobLabel(c, 13, "ENV DEPTH", 202.5);
}

void amplifier(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kAmp);
    title(c, kAmp, "AMPLIFIER");
    knobLabel(c, 48, "VOLUME", 56.5);
    knobLabel(c, 49, "VELOCITY", 56.5);
    knobLabel(c, 16, "ATTACK", 118.5);
    knobLabel(c, 18, "DECAY", 118.5);
    knobLabel(c, 20, "SUSTAIN", 160.5);
    knobLabel(c, 24, "RELEASE", 160.5);
    knobLabel(c, 22, "FADE", 202.5);
}

void matrix(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kMatrix);
    title(c, kMatrix, "MODULATION MATRIX");
    Box src = editControl(77), amt = editControl(41), dst = editControl(84);
    label(c, "SOURCE", src.x + src.w / 2, 20.5);
    label(c, "AMOUNT", amt.x + amt.w / 2, 20.5);
    label(c, "DESTINATION", dst.x + dst.w / 2, 20.5);
    for (int i = 0; i < 7; ++i) {
        char n[2] = {static_cast<char>('1' + i), 0};
        label(c, n, src.x - 3, src.y + 11 * i + 8, Align::Right);
    }
}

void lfoAndGlide(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kLfo);
    title(c, kLfo, "LFO 1");
    // Wave above its menu, sync below its own, in the row of the knob labels.
    Box wave = editControl(29), sync = editControl(38);
    label(c, "WAVE", wave.x + wave.w / 2, wave.y - 2.5);
    label(c, "SYNC", sync.x + sync.w / 2, 160.5);
    knobLabel(c, 32, "RATE", 160.5);
    knobLabel(c, 26, "ATTACK", 160.5);

    sectionPanel(c.cr(), kGlide);
    title(c, kGlide, "GLIDE");
    knobLabel(c, 52, "BEND", 160.5);
    knobLabel(c, 50, "TIME", 160.5);
}

void nameplate(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kPlate);
    Box area = editControl(95);
    double cy = kPlate.y + kPlate.h / 2;
    emblem(c.cr(), area.x + 17, cy, 11);
    TextStyle s{Face::Bold, 8, 2, kTitle};
    c.text("POLYPHONIC", area.x + 35, cy - 1.5, Align::Left, s, TextRole::Caption);
    s.colour = kLabel;
    c.text("SYNTHESIZER", area.x + 35, cy + 8.5, Align::Left, s, TextRole::Caption);
    perforation(c.cr(), {area.right() + 8, kPlate.y + 6, kPlate.right() - area.right() - 16, kPlate.h - 12}, 5);
}

void logo(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kLogo);
    perforation(c.cr(), {kLogo.x + 8, kLogo.y + 6, kLogo.w - 16, 28}, 5);
    Box area = editControl(69);
    TextStyle mark{Face::Bold, 30, 4, kTitle};
    Box word = c.text("ZELKA", area.x + 4, area.bottom() - 1, Align::Left, mark, TextRole::Caption);
    // "FREE" in a small outlined tag after the word.
    TextStyle tag{Face::Bold, 7, 1, kAccent};
    double w = c.textWidth("FREE", tag);
    Box pill{word.right() + 8, area.bottom() - 11, w + 6, 10};
    roundedRect(c.cr(), {pill.x + 0.5, pill.y + 0.5, pill.w - 1, pill.h - 1}, 2);
    setColour(c.cr(), kAccent);
    cairo_set_line_width(c.cr(), 1);
    cairo_stroke(c.cr());
    c.text("FREE", pill.x + 3 + 0.5, pill.bottom() - 2.5, Align::Left, tag, TextRole::Caption);
    TextStyle hint{Face::Regular, 7, 0, kLabel};
    c.text("about \u203a", area.right() - 4, area.bottom() - 3, Align::Right, hint, TextRole::Caption);
}

// An arrow head pointing up (dir -1) or down (dir 1) centred in b.
void arrow(cairo_t* cr, const Box& b, int dir) {
    double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    cairo_move_to(cr, cx - 3.5, cy - 1.75 * dir);
    cairo_line_to(cr, cx + 3.5, cy - 1.75 * dir);
    cairo_line_to(cr, cx, cy + 2.25 * dir);
    cairo_close_path(cr);
    setColour(cr, kButtonText);
    cairo_fill(cr);
}

// The import symbol: an arrow into a tray.
void importSymbol(cairo_t* cr, const Box& b) {
    double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    setColour(cr, kButtonText);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, cx - 3.5, cy + 0.5);
    cairo_line_to(cr, cx - 3.5, cy + 3.5);
    cairo_line_to(cr, cx + 3.5, cy + 3.5);
    cairo_line_to(cr, cx + 3.5, cy + 0.5);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - 4);
    cairo_line_to(cr, cx, cy + 1);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - 2.2, cy - 0.8);
    cairo_line_to(cr, cx + 2.2, cy - 0.8);
    cairo_line_to(cr, cx, cy + 1.8);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void presets(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kPresets);
    Box up = editControl(93), imp = editControl(91), down = editControl(94);
    button(c, up, "", ButtonLook::Off);
    arrow(c.cr(), up, -1);
    button(c, imp, "", ButtonLook::Off);
    importSymbol(c.cr(), imp);
    button(c, down, "", ButtonLook::Off);
    arrow(c.cr(), down, 1);
    Box bank = editControl(72), program = editControl(73);
    label(c, "BANK", bank.x + 1, bank.y - 3, Align::Left);
    label(c, "PROGRAM", program.x + 1, program.bottom() + 8, Align::Left);
    button(c, editControl(92), "SAVE", ButtonLook::Off);
    button(c, editControl(103), "RND", ButtonLook::Off);
}

void chorus(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kChorus);
    // The title ends at the chorus lamp, which lights while the chorus is on.
    Box lamp = editControl(107);
    c.text("CHORUS", lamp.x - 5, lamp.y + lamp.h / 2 + 2.9, Align::Right, titleStyle());
    knobLabel(c, 64, "WET", 264.5);
    knobLabel(c, 65, "TIME", 264.5);
    knobLabel(c, 66, "RATE", 264.5);
}
}  // namespace

void drawEditPage(SkinCanvas_c& c) {
    cairo_t* cr = c.cr();
    panelGround(cr, kPageW, kPageH);
    oscillators(c);
    filter(c);
    amplifier(c);
    matrix(c);
    lfoAndGlide(c);
    nameplate(c);
    logo(c);
    presets(c);
    chorus(c);
    displays(cr);
}

}  // namespace skin
