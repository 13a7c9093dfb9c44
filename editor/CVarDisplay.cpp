/*
 * Shows a parameter's value as text and changes the value by vertical drags. Until setText is
 * first called, displayText formats the value itself from the range, decimals and kind read in the
 * constructor. After that it always shows the text set from outside. draw and drawnState both go
 * through displayText.
 */
#include "editor/CVarDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/EditorSynth.h"
#include "framework/Parameter.h"

CVarDisplay::CVarDisplay(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth)
    : CControlPl(size, listener, tag, kValueDisplay) {
    setShowsText(true);
    // Without a synth or with a negative tag, the range stays 0..0, so formatValue yields 0.
    if (synth != nullptr && tag >= 0) {
        const EditorSynth_c::EntryDescription_c d = synth->describeEntry(tag);
        minimum_ = d.minimum;
        maximum_ = d.maximum;
        // Clamping the decimals keeps the built format within its buffer.
        decimals_ = std::clamp(d.decimals, 0, 9);
        kind_ = d.kind;
    }
}

double CVarDisplay::fontSizeForHeight(double height) {
    const long h = std::lround(height);
    if (h == 10) return 9;
    if (h >= 11 && h <= 13) return 11;
    return 12;
}

std::string CVarDisplay::formatValue(float v) const {
    char text[64];
    const int range = maximum_ - minimum_;
    if (kind_ == kParamLevel) {
        // Steps of 0.2 dB: whole decibels.
        const int steps = static_cast<int>(v * static_cast<float>(range));
        // Zero steps shows "-oo", whatever the minimum is.
        if (steps == 0) return "-oo";
        std::snprintf(text, sizeof text, "%d", (minimum_ + steps) / 5);
        return text;
    }
    const double scale = std::pow(10.0, decimals_);
    char format[16];
    std::snprintf(format, sizeof format, "%%0.%df", decimals_);
    // The raw value is scaled down by 10^decimals: with 1 decimal, range 0..1000 and v = 0.25,
    // this gives 25.0.
    std::snprintf(text, sizeof text, format, v * range / scale + minimum_ / scale);
    return text;
}

std::string CVarDisplay::displayText() const { return textSet_ ? getText() : formatValue(drawValue()); }

void CVarDisplay::setText(const std::string& text) {
    if (!textSet_) {
        // The switch to outside text is made once and never undone.
        textSet_ = true;
        updateDirty();
    }
    CControlPl::setText(text);
}

float CVarDisplay::valueFromMouse(const gui::CPoint& where, bool fine) {
    const float perPixel = fine ? kFineDragPerPixel : kDragPerPixel;
    // lastMouse().y minus where.y is positive when the mouse moves up, so up raises the value. 250
    // pixels × 0.004 covers the full range.
    return std::clamp(shownValue() + static_cast<float>(lastMouse().y - where.y) * perPixel, 0.f, 1.f);
}

void CVarDisplay::draw(gui::CDrawContext& context) {
    drawParentBackground(context);
    context.drawString(displayText(), getViewSize(), fontSizeForHeight(getHeight()), getFontColour());
}

std::uint64_t CVarDisplay::drawnState() const {
    // The state is taken from the text shown, not from the value.
    return textState(displayText());
}
