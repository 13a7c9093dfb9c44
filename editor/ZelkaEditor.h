// The instrument's editor: the 724 x 282 panel of the skin with this instrument's controls on its
// two pages (where they sit: ZelkaLayout.h), the font colour, the knob-mode setting and the depth displays that follow the matrix
// destinations. Threads as SynthEditor_c.
#pragma once

#include <string>

#include "editor/SynthEditor.h"

class CModDepthDisp;

class ZelkaEditor_c : public SynthEditor_c {
public:
    static constexpr int kTagCount = 110;
    static constexpr int kKnobModeTag = 98;

    explicit ZelkaEditor_c(EditorSynth_c& synth);
    // Closes while this editor's own parts are still there (a pass may be running on the fallback pump).
    ~ZelkaEditor_c() override;

    // The range each row's depth display shows (48 for pitch destinations, else 0), following rows
    // whose destination is another row's depth at most four rows deep.
    int depthRange(int row);

protected:
    void buildLayout() override;
    void onParamChanged(int tag) override;
    void updateControl(int tag) override;

private:
    void addKnob(int tag);
    void addMenu(int tag);
    // The trimmed name of a destination entry's value, "" when there is none.
    std::string destinationName(int row);
    CModDepthDisp* depthDisplay(int row) const;
};
