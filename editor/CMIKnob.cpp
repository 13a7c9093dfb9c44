/*
 * Turns mouse positions into a knob value and a value into one frame of a bitmap strip.
 * valueFromMouse chooses between the angle round the centre and a vertical drag; both start from
 * shownValue(), and a knob whose sweep is a whole turn wraps instead of stopping. draw and
 * drawnState both go through frameIndex, and draw then places the frame with frameOrigin, so the
 * drawn frame and the reported state always agree.
 */
#include "editor/CMIKnob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/gui/CBitmap.h"

CMIKnob::CMIKnob(const gui::CRect& size, gui::CControlListener* listener, int tag,
                 std::shared_ptr<const gui::CBitmap> strip, int frameCount, float sweepDegrees,
                 float startOffsetDegrees, bool verticalStrip)
    : CControlPl(size, listener, tag, kKnob),
      strip_(std::move(strip)),
      frameCount_(std::max(1, frameCount)),
      sweepDegrees_(sweepDegrees),
      startOffsetDegrees_(startOffsetDegrees),
      verticalStrip_(verticalStrip) {}

// Factors compound and only each factor is clamped: two calls with 0.5 leave 120 × 0.25 = 30.
void CMIKnob::scaleSensitivity(float f) { sensitivity_ *= std::clamp(f, 0.01f, 2.f); }

float CMIKnob::valueFromMouse(const gui::CPoint& where, bool fine) {
    return isCircular() ? valueFromCircle(where) : valueFromDrag(where, fine);
}

float CMIKnob::valueFromCircle(const gui::CPoint& where) {
    const gui::CRect& r = getViewSize();
    const double dx = where.x - (r.left + r.right) / 2;
    const double dy = where.y - (r.top + r.bottom) / 2;
    const float previous = shownValue();
    if (dx == 0 && dy == 0) return previous;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const double theta = std::atan2(dx, -dy);  // clockwise from straight up, in (-pi, pi]
    // fmod plus the correction below brings start into [0, 2π), so any offset, negative or over a
    // turn, names the same angle. With the defaults value 0 lies 150° left of straight up, and a
    // point right of centre (theta 90°) gives (90 + 150) / 330 ≈ 0.727.
    double start = std::fmod((startOffsetDegrees_ + kStartDegrees) * kTwoPi / 360.0, kTwoPi);
    if (start < 0) start += kTwoPi;
    const double sweep = sweepDegrees_ * kTwoPi / 360.0;
    // A zero or negative sweep gives 0 for every angle.
    double v = sweep > 0 ? (theta + start) / sweep : 0;
    if (wraps()) {
        // Keeps only the fraction: theta + start just past a whole sweep gives 1.1, shown as 0.1.
        v -= std::floor(v);
        return static_cast<float>(v);
    }
    // Angles in the gap clamp to 0 or 1 first, so a mouse moving from 0.95 into the gap reads 0,
    // jumps more than 0.7, and the value stays at 0.95.
    v = std::clamp(v, 0.0, 1.0);
    if (std::fabs(v - previous) > 0.7) return previous;  // across the gap at the bottom
    return static_cast<float>(v);
}

float CMIKnob::valueFromDrag(const gui::CPoint& where, bool fine) {
    const float scale = fine ? 10.f : 1.f;
    // Measured from lastMouse(), so each event adds only the step since the previous one; moving
    // up (smaller y) raises the value.
    float v = shownValue() + static_cast<float>(lastMouse().y - where.y) / (scale * sensitivity_) * 0.5f;
    if (wraps()) {
        // Wraps by one range only; a larger step is then held in range by the clamp.
        if (v > 1.f) v -= 1.f;
        if (v < 0.f) v += 1.f;
    }
    return std::clamp(v, 0.f, 1.f);
}

int CMIKnob::frameIndex(float v) const { return pictureIndex(v, frameCount_); }

gui::CPoint CMIKnob::frameOrigin(int n) const {
    const double w = getWidth(), h = getHeight();
    // A vertical strip stacks every frame in one column.
    if (verticalStrip_) return {0, n * h};
    // rows = ceil(frameCount / 5), and frames fill column by column: with 55 frames rows is 11, so
    // frame 23 lies in column 2, row 1, at (2w, h).
    const int rows = (frameCount_ + kStripColumns - 1) / kStripColumns;
    return {(n / rows) * w, (n % rows) * h};
}

void CMIKnob::draw(gui::CDrawContext& context) {
    drawParentBackground(context);
    // The parent background is drawn even when there is no valid strip.
    if (strip_ && strip_->isValid()) context.drawBitmap(*strip_, getViewSize(), frameOrigin(frameIndex(drawValue())));
}

std::uint64_t CMIKnob::drawnState() const { return static_cast<std::uint64_t>(frameIndex(drawValue())); }
