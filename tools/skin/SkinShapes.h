// The drawing vocabulary of the skin: panels, grooves, inset displays, buttons, lamps and discs,
// shared by the pages and the state images. Coordinates are 1x pixels. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"

#include <string_view>

namespace skin {

void setColour(cairo_t* cr, const Rgb& c);
// The panel's ground over the whole page, with a rack ear at each end.
void panelGround(cairo_t* cr, double width, double height);
// Width of a rack ear.
constexpr double kEarWidth = 24;
void roundedRect(cairo_t* cr, const Box& b, double radius);
// Sets a vertical gradient over b as the source.
void verticalGradient(cairo_t* cr, const Box& b, const Rgb& top, const Rgb& bottom);

// A raised section of the panel with a soft edge.
void sectionPanel(cairo_t* cr, const Box& b);
// A horizontal groove from x0 to x1 at y (a dark line over a light one).
void grooveLine(cairo_t* cr, double x0, double x1, double y);
// A dark inset display filling exactly b, with a one-pixel bevel inside its edge.
void displayBox(cairo_t* cr, const Box& b);

enum class ButtonLook { Off, Lit, LitRed };
// A push button filling b; its caption is centred in it.
void button(SkinCanvas_c& c, const Box& b, std::string_view caption, ButtonLook look,
            TextRole role = TextRole::Caption);
// A round lamp of radius r.
void lamp(cairo_t* cr, double cx, double cy, double r, bool lit);
// A field of small round perforations filling b.
void perforation(cairo_t* cr, const Box& b, double pitch);
// The product's emblem: a wave turning from sine into saw inside a ring of radius r.
void emblem(cairo_t* cr, double cx, double cy, double r);
// A disc of radius r lit from the top left: light there, dark at the bottom right.
void litDisc(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark);

// A label of the panel, centred on x (or starting or ending at x) with its baseline at y.
void panelLabel(SkinCanvas_c& c, std::string_view text, double x, double y, Align align = Align::Centre);

// Text styles of the panel.
TextStyle titleStyle();
TextStyle labelStyle();

}  // namespace skin
