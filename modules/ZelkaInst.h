// The instrument: the generic instrument with this instrument's effect, the stereo chorus (child 0).
// After the voices of a chunk have added into "EffBuf0", the chorus turns the sum into the stereo
// "OutBuf"; it keeps running for its tail after the last voice has ended, and the instrument stays
// active while it sounds.
//
// Threads: construction and setOutputBuffer on the UI thread during assembly; processInstrument and
// getSendBuffer on the audio thread (inside the instrument's render).
#pragma once

#include "engine/Instrument.h"
#include "modules/Chorus1.h"
#include "modules/FilterPairQueue.h"
#include "modules/VoiceBank.h"

class InBuffer2_c;
class ZelkaTone_c;

class ZelkaInst_c : public Instrument_c {
public:
    ZelkaInst_c();
    ~ZelkaInst_c() override;

    // The effect step: the chorus runs while some voice sounds now or sounded in the previous chunk,
    // and for its tail after that; the instrument stays active while it still produces output.
    void processInstrument(int samples) override;
    // One chunk: the control steps of every sounding voice, in voice order, then their audio, then
    // the voices that ended are freed and the effect runs. The voices' audio reads nothing the other
    // voices' control steps change (each voice has its own control buffers), so the sound is the
    // same as rendering each voice whole in turn. Audio thread.
    void renderChunk(int samples) override;
    // j = 0: the final output buffer (advanced per chunk, rewound per block); otherwise none.
    InBuffer2_c* getSendBuffer(int j) override;

    // UI thread (assembly): the final output buffer "OutBuf".
    void setOutputBuffer(InBuffer2_c* buffer) { outputBuffer = buffer; }
    // UI thread (assembly): the voices, voices[v] being the synth's voice v (checked while rendering;
    // other voices are rendered the generic way).
    void setVoices(ZelkaTone_c* voices, int count);
    // UI thread (assembly): the voices' named buffers, for rendering their audio side by side.
    VoiceBank_c& getVoiceBank() { return voiceBank; }
    InBuffer2_c* getFinalOutput() const { return outputBuffer; }

    Chorus1_c& getChorus() { return chorus; }
    // The queue the voices hand their filters to; emptied before the chorus reads "EffBuf0".
    FilterPairQueue_c& getFilterQueue() { return filterQueue; }
    // Whether the chorus still produced output in the last chunk (audio thread).
    bool isEffectSounding() const { return effectSounding; }

private:
    Chorus1_c chorus;
    FilterPairQueue_c filterQueue;
    InBuffer2_c* outputBuffer = nullptr;
    bool effectSounding = false;
    ZelkaTone_c* tones = nullptr;  // not owned
    int toneCount = 0;
    VoiceBank_c voiceBank;
};
