// The instrument's editor: the 724 x 282 panel of the skin with this instrument's controls on its
// two pages, the font colour, the knob-mode setting and the depth displays that follow the matrix
// destinations. Threads as SynthEditor_c.
#pragma once

#include <string>

#include "editor/SynthEditor.h"

class CModDepthDisp;

class ZelkaEditor_c : public SynthEditor_c {
public:
    static constexpr int kTagCount = 110;
    static constexpr int kMainBitmap = 1;
    static constexpr int kBackBitmap = 25;
    static constexpr int kKnobStrip = 5;
    static constexpr int kEcsBitmap = 4;
    static constexpr int kFilterTypeBitmap = 8;
    static constexpr int kGlideModeBitmap = 10;
    static constexpr int kLampBitmap = 12;
    static constexpr int kZoomBitmap = 26;
    static constexpr int kZoomSwitchTag = 1000;  // the zoom switch edits no parameter entry
    static constexpr int kKnobModeTag = 98;
    static constexpr int kMatrixRows = 7;
    static constexpr int kFirstDepthTag = 41;        // Mod Amount 1..7
    static constexpr int kFirstDestinationTag = 84;  // matrix destinations 1..7
    static constexpr int kFirstSourceTag = 77;       // matrix sources 1..7

    explicit ZelkaEditor_c(EditorSynth_c& synth);

    // The range each row's depth display shows (48 for pitch destinations, else 0), following rows
    // whose destination is another row's depth at most four rows deep.
    int depthRange(int row);

protected:
    void buildLayout() override;
    void onParamChanged(int tag) override;
    void updateControl(int tag) override;

private:
    void addKnob(int tag, double x, double y);
    void addMenu(int tag, double x, double y, double width);
    // The trimmed name of a destination entry's value, "" when there is none.
    std::string destinationName(int row);
    CModDepthDisp* depthDisplay(int row) const;
};
