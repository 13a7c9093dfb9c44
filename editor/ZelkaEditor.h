// The instrument's editor. The window itself is not built yet: the editor reports its size and
// declines to open, so hosts fall back to their generic parameter view.
#pragma once

#include "editor/EditorBase.h"
#include "editor/EditorSynth.h"

class ZelkaEditor_c : public EditorBase_c {
public:
    static constexpr int kWidth = 724;
    static constexpr int kHeight = 282;

    explicit ZelkaEditor_c(EditorSynth_c& synth);
    bool getRect(vst::ERect** rect) override;
    bool open(void* parent, void* display) override;
    void close() override;
    bool isOpen() const override { return false; }
    void idle() override;
    bool onKeyDown(int character, int virtualKey, int modifier) override;
    bool onKeyUp(int character, int virtualKey, int modifier) override;
    bool setKnobMode(int mode) override;
    void paramChanged(int) override {}
    void requestFullRefresh() override {}
    void togglePage() override {}

private:
    EditorSynth_c& synth_;
    vst::ERect rect_{0, 0, kHeight, kWidth};
    int knobMode_ = 0;
};
