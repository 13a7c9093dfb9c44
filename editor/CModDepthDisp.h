// A modulation-depth display: the depth of one matrix row as text, either plain (-1.0000 .. 1.0000)
// or, for pitch destinations, in semitones and cents of a range; vertical drags change it with an
// acceleration that grows with the distance from where the drag began, and a double click toggles
// between zero depth and the depth before. UI thread.
#pragma once

#include <string>

#include "editor/CControlPl.h"

class EditorSynth_c;

class CModDepthDisp : public CControlPl {
public:
    static constexpr double kFontSize = 11;
    // Plain depth: the normalized change per accelerated pixel is half of this.
    static constexpr double kPlainPerPixel = 0.00066666666;

    // The synth is not asked for anything (the editor sets the pitch range).
    CModDepthDisp(const gui::CRect& size, gui::CControlListener* listener, int tag, EditorSynth_c* synth = nullptr);

    // 0: plain depth; else the range in semitones (48 for pitch destinations).
    void setPitchRange(int semitones);
    int getPitchRange() const { return pitchRange_; }

    // The text for a value: "%1.4f" of 2v - 1, or semitones:cents of the pitch range.
    std::string depthText(float v) const;
    // The accelerated magnitude of a distance in pixels (plain and pitch-range tables).
    static double accelerated(double pixels, bool pitch);
    bool hasStoredValue() const { return hasStored_; }

    // Sets from outside; a change forgets the value stored by a double click.
    void setValue(float value) override;
    // The double click: restores the stored value, or stores the value and sets zero depth.
    void resetToDefault() override;
    // The start value moved by the accelerated distance above (below) the press; a drag forgets the
    // stored value.
    float valueFromPoint(const gui::CPoint& where) override;
    void draw(gui::CDrawContext& context) override;

protected:
    std::uint64_t drawnState() const override;

private:
    int pitchRange_ = 0;
    bool hasStored_ = false;
    float stored_ = 0.5f;
};
