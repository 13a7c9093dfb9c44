#include "EditPage.h"

#include "SkinLayout.h"
#include "SkinPalette.h"
#include "SkinShapes.h"

namespace skin {
namespace {
using namespace palette;

constexpr double kPageW = zelka_layout::kPageWidth, kPageH = zelka_layout::kPageHeight;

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

// A section's title, at its top left.
void title(SkinCanvas_c& c, const Box& section, const char* text) {
    c.text(text, section.x + 8, section.y + 9, Align::Left, titleStyle());
}

// Knob labels hang 7.5 pixels below the knob: the baseline under the knob of tag.
double underKnob(int tag) { return editControl(tag).bottom() + 7.5; }

// A label centred under the knob of tag, on the baseline y (by default its own).
void knobLabel(SkinCanvas_c& c, int tag, const char* text, double y = -1) {
    Box k = editControl(tag);
    panelLabel(c, text, k.x + k.w / 2, y < 0 ? underKnob(tag) : y);
}

// The knobs named under themselves, on the row of their own label.
struct KnobName {
    int tag;
    const char* name;
};
constexpr KnobName kKnobNames[] = {
    {8, "MIX"},       {61, "DETUNE"},   {9, "MIX"},         {11, "CUTOFF"},     {12, "RES"},
    {17, "ATTACK"},   {19, "DECAY"},    {21, "SUSTAIN"},    {25, "RELEASE"},    {23, "FADE"},
    {13, "ENV DEPTH"}, {48, "VOLUME"},  {49, "VELOCITY"},   {16, "ATTACK"},     {18, "DECAY"},
    {20, "SUSTAIN"},  {24, "RELEASE"},  {22, "FADE"},       {32, "RATE"},       {26, "ATTACK"},
    {50, "TIME"},     {64, "WET"},      {65, "TIME"},       {66, "RATE"},
};

// A label right-aligned in front of the box of tag, on the box's middle.
void frontLabel(SkinCanvas_c& c, int tag, const char* text) {
    Box b = editControl(tag);
    panelLabel(c, text, b.x - 3, b.y + b.h / 2 + 2.4, Align::Right);
}

void displays(cairo_t* cr) {
    for (const SkinControl& ctl : editPageControls())
        if (ctl.kind == ControlKind::Menu || ctl.kind == ControlKind::Display) displayBox(cr, ctl.box);
}

void oscillators(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kOsc);
    // The section holds both oscillators, one above the other.
    const struct {
        int firstWave;  // tag of the Wave 1 menu; Wave 2 is 2 tags on, the ranges 4 and 6
        double top;     // top of the oscillator's half
        const char *name, *number;
    } halves[2] = {{0, 0, "OSC 1", "1"}, {1, 104, "OSC 2", "2"}};
    for (const auto& h : halves) {
        c.text(h.name, kOsc.x + 8, kOsc.y + 9 + h.top, Align::Left, titleStyle());
        Box range = editControl(h.firstWave + 4);
        panelLabel(c, "RANGE", range.x + range.w / 2, range.y - 2.5);
        frontLabel(c, h.firstWave, "WAVE 1");
        frontLabel(c, h.firstWave + 2, "WAVE 2");
        // The oscillator's number, large and faint.
        TextStyle big{Face::Bold, 34, 0, rgb(255, 255, 255, 0.06)};
        c.text(h.number, 178, editControl(h.firstWave + 2).bottom() + 1, Align::Centre, big);
    }
    grooveLine(c.cr(), kOsc.x + 6, kOsc.right() - 6, 104);
    // The balance knob sits a pixel lower than the mix knob beside it; its label keeps to the row.
    knobLabel(c, 62, "BALANCE", underKnob(9));
}

void filter(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kFilter);
    title(c, kFilter, "FILTER");
    // A recess around the type buttons.
    Box r = editControl(10);
    roundedRect(c.cr(), {r.x - 1, r.y - 1, r.w + 2, r.h + 2}, 2.5);
    setColour(c.cr(), kGroove);
    cairo_fill(c.cr());
}

void amplifier(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kAmp);
    title(c, kAmp, "AMPLIFIER");
    // Across the row of the filter type buttons: a caption over the envelope below it.
    Box types = editControl(10);
    double mid = types.y + types.h / 2, x0 = kAmp.x + 6, x1 = kAmp.right() - 6;
    Box caption = c.text("ENVELOPE", (x0 + x1) / 2, mid + 2.5, Align::Centre, labelStyle());
    grooveLine(c.cr(), x0, caption.x - 5, mid - 1);
    grooveLine(c.cr(), caption.right() + 5, x1, mid - 1);
}

void matrix(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kMatrix);
    title(c, kMatrix, "MODULATION MATRIX");
    Box src = editControl(77), amt = editControl(41), dst = editControl(84);
    panelLabel(c, "SOURCE", src.x + src.w / 2, src.y - 2.5);
    panelLabel(c, "AMOUNT", amt.x + amt.w / 2, amt.y - 2.5);
    panelLabel(c, "DESTINATION", dst.x + dst.w / 2, dst.y - 2.5);
    for (int i = 0; i < 7; ++i) {
        char n[2] = {static_cast<char>('1' + i), 0};
        panelLabel(c, n, src.x - 3, src.y + 11 * i + 8, Align::Right);
    }
}

void lfoAndGlide(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kLfo);
    title(c, kLfo, "LFO 1");
    // Wave above its menu, sync below its own, in the row of the knob labels.
    Box wave = editControl(29), sync = editControl(38);
    panelLabel(c, "WAVE", wave.x + wave.w / 2, wave.y - 2.5);
    panelLabel(c, "SYNC", sync.x + sync.w / 2, underKnob(32));

    sectionPanel(c.cr(), kGlide);
    title(c, kGlide, "GLIDE");
    // Bend under its display, in the row of the knob labels.
    Box bend = editControl(52);
    panelLabel(c, "BEND", bend.x + bend.w / 2, underKnob(50));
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
    panelLabel(c, "BANK", bank.x + 1, bank.y - 3, Align::Left);
    panelLabel(c, "PROGRAM", program.x + 1, program.bottom() + 8, Align::Left);
    button(c, editControl(92), "SAVE", ButtonLook::Off);
    button(c, editControl(103), "RND", ButtonLook::Off);
}

void chorus(SkinCanvas_c& c) {
    sectionPanel(c.cr(), kChorus);
    // The title ends at the chorus lamp, which lights while the chorus is on, its capitals
    // centred on the lamp.
    Box lamp = editControl(107);
    c.text("CHORUS", lamp.x - 5, lamp.y + lamp.h / 2 + 2.9, Align::Right, titleStyle());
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
    for (const KnobName& k : kKnobNames) knobLabel(c, k.tag, k.name);
    displays(cr);
}

}  // namespace skin
