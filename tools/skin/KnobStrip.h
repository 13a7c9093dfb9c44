// The knob: one 25 x 25 frame per value, and the strip of all 55 frames that every knob of the
// editor draws from. Build-time tool: one thread.
#pragma once

#include "SkinCanvas.h"
#include "editor/ZelkaLayout.h"

namespace skin {

// The strip holds 55 frames of 25 x 25 in 5 columns of 11 rows, filled column by column: frame n
// sits at (n / 11 * 25, n % 11 * 25) and shows the value n / 54.
constexpr int kKnobSize = zelka_layout::kKnobSize;
constexpr int kKnobFrames = zelka_layout::kKnobFrames;
constexpr int kKnobRows = 11;
constexpr int kKnobColumns = 5;

// The pointer sweeps 330 degrees, from 165 degrees left of straight up (value 0) clockwise to 165
// degrees right of it (value 1), leaving a 30-degree gap at the bottom.
constexpr double kKnobSweep = zelka_layout::kKnobSweep;
// Pointer angle of value v in degrees clockwise from straight up.
constexpr double knobAngle(double v) { return -kKnobSweep / 2 + kKnobSweep * v; }

// One knob frame with its top left corner at (x, y), showing value v (0..1).
void drawKnob(cairo_t* cr, double x, double y, double v);
// The whole strip, on a canvas of 125 x 275.
void drawKnobStrip(SkinCanvas_c& c);

}  // namespace skin
