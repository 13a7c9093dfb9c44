// A value display (the glide bend): the parameter's display text, centred, in the editor's font
// colour, over the page background; vertical drags change the value (250 pixels for the range,
// 2500 with Shift). Before the editor sets a text it formats the value itself from the entry's
// range, decimals and kind. UI thread.
#pragma once

#include <string>

#include "editor/CControlPl.h"

class EditorSynth_c;

class CVarDisplay : public CControlPl {
public:
    static constexpr float kDragPerPixel = 0.004f;
    static constexpr float kFineDragPerPixel = 0.0004f;

    // Reads the range, decimals and kind of the entry named by the tag.
    CVarDisplay(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth);

    // Text height by the display's height: 10 px -> 9, 11..13 -> 11, others 12.
    static double fontSizeForHeight(double height);
    // The display's own text for a value: a level in whole decibels ("-oo" at the bottom), any other
    // kind as min + v (max - min) with the entry's decimals.
    std::string formatValue(float v) const;
    // What it shows: the text set from outside, or its own formatting until there is one.
    std::string displayText() const;

    void setText(const std::string& text) override;
    float valueFromMouse(const gui::CPoint& where, bool fine) override;
    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override;

private:
    int minimum_ = 0;
    int maximum_ = 0;
    int decimals_ = 0;
    int kind_ = 0;
    bool textSet_ = false;
};
