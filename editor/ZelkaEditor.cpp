#include "editor/ZelkaEditor.h"

ZelkaEditor_c::ZelkaEditor_c(EditorSynth_c& synth) : synth_(synth) {}

bool ZelkaEditor_c::getRect(vst::ERect** rect) {
    if (rect == nullptr) return false;
    *rect = &rect_;
    return true;
}

bool ZelkaEditor_c::open(void*, void*) { return false; }

void ZelkaEditor_c::close() {}

void ZelkaEditor_c::idle() {}

bool ZelkaEditor_c::onKeyDown(int, int, int) { return false; }

bool ZelkaEditor_c::onKeyUp(int, int, int) { return false; }

bool ZelkaEditor_c::setKnobMode(int mode) {
    knobMode_ = mode;
    return true;
}
