#include "modules/ZelkaInst.h"

ZelkaInst_c::ZelkaInst_c() { setChild(0, &chorus); }

ZelkaInst_c::~ZelkaInst_c() = default;

void ZelkaInst_c::processInstrument(int samples) {
    filterQueue.flush();
    const bool sounding = getVoiceCount() > 0;
    hadNote = hadNote || sounding;
    effectSounding = chorus.processWithTail(hadNote, samples);
    active = effectSounding;
    hadNote = sounding;
}

InBuffer2_c* ZelkaInst_c::getSendBuffer(int j) { return j == 0 ? outputBuffer : nullptr; }
