/*
 * Shows a normalized depth as text and turns vertical drags into depth. 0..1 maps onto -1..1, or
 * onto ±pitchRange semitones when a range is set. A drag is measured from the press and shaped by
 * accelerated; the double click toggles between 0.5 (zero depth) and the value stored before it,
 * and setValue or any drag distance forgets that stored value.
 */
#include "editor/CModDepthDisp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

CModDepthDisp::CModDepthDisp(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c*)
    : CControlPl(size, listener, tag, kDepthDisplay) {
    setDoubleClickEnabled(true);
}

void CModDepthDisp::setPitchRange(int semitones) {
    pitchRange_ = semitones;
    updateDirty();
}

std::string CModDepthDisp::depthText(float v) const {
    char text[32];
    if (pitchRange_ == 0) {
        std::snprintf(text, sizeof text, "%1.4f", 2.0 * v - 1.0);
        return text;
    }
    // Hundredths of a semitone, to the nearest, halves away from zero.
    const double h = v * 200.0 * pitchRange_ - 100.0 * pitchRange_;
    const long cents = static_cast<long>(v >= 0.5f ? h + 0.5 : h - 0.5);
    const long magnitude = std::labs(cents);
    // The sign is printed separately because magnitude / 100 is 0 for small negatives: -40 cents
    // shows "-0:40".
    std::snprintf(text, sizeof text, cents >= 0 ? "%1ld:%02ld" : "-%1ld:%02ld", magnitude / 100, magnitude % 100);
    return text;
}

double CModDepthDisp::accelerated(double a, bool pitch) {
    // Pitch slopes are 1, 2, 4, 8 and 16 in bands of 30 pixels; the offsets make the bands meet,
    // e.g. 90 at 60 and 210 at 90 pixels.
    if (pitch) {
        if (a > 120) return 16 * a - 1470;
        if (a > 90) return 8 * a - 510;
        if (a > 60) return 4 * a - 150;
        if (a > 30) return 2 * a - 30;
        return a;
    }
    // Plain slopes are 1, 2, 3, 6 and 9; the bands meet at 30, 90, 180 and 360 for 30, 60, 90 and
    // 120 pixels.
    if (a > 120) return 9 * a - 720;
    if (a > 90) return 2 * (3 * a - 180);
    if (a > 60) return 3 * a - 90;
    if (a > 30) return 2 * a - 30;
    return a;
}

void CModDepthDisp::setValue(float value) {
    // Anything not above 0, NaN included, becomes 0, and anything from 1 up becomes 1.
    const float x = value > 0.f ? (value < 1.f ? value : 1.f) : 0.f;
    // Compared before the base stores the new value, so setting the same value keeps the stored
    // one.
    if (x != getCurrent()) hasStored_ = false;
    CControlPl::setValue(x);
}

void CModDepthDisp::resetToDefault() {
    if (hasStored_) {
        hasStored_ = false;
        setShownValue(stored_);
    } else {
        stored_ = getCurrent();
        hasStored_ = true;
        setShownValue(0.5f);
    }
}

float CModDepthDisp::valueFromPoint(const gui::CPoint& where) {
    // Measured from the press, so that a click alone (the first of a double click) changes nothing.
    const double d = clickPoint().y - where.y;
    if (d != 0) hasStored_ = false;
    // A distance of 0 takes sign -1, but its accelerated magnitude is 0, so nothing moves.
    const double sign = d > 0 ? 1 : -1;
    const double a = accelerated(std::fabs(d), pitchRange_ != 0);
    // At the press point both formulas return the start value, since (0 + 1) × 0.5 + offset =
    // start.
    const double offset = startValueOfGesture() - 0.5;
    // E.g. 50 pixels up gives 70 accelerated and raises the value by about 0.0233.
    if (pitchRange_ == 0) return static_cast<float>((sign * a * kPlainPerPixel + 1) * 0.5 + offset);
    // One accelerated pixel is one cent whatever the range: the change is a / (range × 100) / 2,
    // and depthText multiplies by 200 × range.
    return static_cast<float>((sign * a / (pitchRange_ * 100.0) + 1) * 0.5 + offset);
}

void CModDepthDisp::draw(gui::CDrawContext& context) {
    drawParentBackground(context);
    context.drawString(depthText(drawValue()), getViewSize(), kFontSize, getFontColour());
}

std::uint64_t CModDepthDisp::drawnState() const {
    // Derived from the same text draw shows.
    return textState(depthText(drawValue()));
}
