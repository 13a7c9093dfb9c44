/*
 * Renders the instrument's voices one chunk at a time. When every slot of the note table holds
 * this instrument's own tone, all control steps run first, then the audio is rendered side by side
 * or voice by voice. Finished voices are then freed and the chorus runs. In any other case the
 * generic Instrument_c render is used. processInstrument keeps the chorus running for its tail and
 * ties active to its output.
 */
#include "modules/ZelkaInst.h"

#include "engine/SynthCore.h"
#include "modules/ZelkaTone.h"

namespace {
// This count sizes the per-chunk arrays on the stack.
constexpr int kMaxVoices = 64;  // more voices than this render the generic way
}  // namespace

ZelkaInst_c::ZelkaInst_c() { setChild(0, &chorus); }

ZelkaInst_c::~ZelkaInst_c() = default;

void ZelkaInst_c::processInstrument(int samples) {
    // The queued filters must add into "EffBuf0" before the chorus reads it.
    filterQueue.flush();
    const bool sounding = getVoiceCount() > 0;
    // The chorus is told a note exists if a voice sounds now or sounded in the last chunk. For
    // example, in the chunk where the last voice ends, hadNote is still true from the chunk
    // before; in the next chunk it is false.
    hadNote = hadNote || sounding;
    effectSounding = chorus.processWithTail(hadNote, samples);
    // Once the chorus tail falls silent, active turns false and renderChunk takes the generic
    // path.
    active = effectSounding;
    hadNote = sounding;
}

InBuffer2_c* ZelkaInst_c::getSendBuffer(int j) { return j == 0 ? outputBuffer : nullptr; }

void ZelkaInst_c::setVoices(ZelkaTone_c* voices, int count) {
    tones = voices;
    // A null array or a count of zero or less gives 0, so every voice then fails the check in
    // renderChunk.
    toneCount = voices != nullptr && count > 0 ? count : 0;
}

void ZelkaInst_c::renderChunk(int samples) {
    if (!active || synth == nullptr) {
        Instrument_c::renderChunk(samples);
        return;
    }
    PolyNoteTable_c& table = synth->getNoteTable();
    const int voices = table.size();
    for (int v = 0; v < voices; ++v) {
        // Every slot is checked before any rendering starts, so the fallback never follows partial
        // work.
        if (v >= toneCount || v >= kMaxVoices || synth->getVoice(v) != &tones[v]) {
            Instrument_c::renderChunk(samples);
            return;
        }
    }
    smoothControllers(samples);
    prepareMarkedBuffers(false, samples);
    // The sounding voices in table order, with the samples of audio each renders.
    int playing[kMaxVoices];
    int audio[kMaxVoices];
    int count = 0;
    for (int v = 0; v < voices; ++v) {
        NoteC_c note;
        if (!table.getInstrumentNote(v, instrumentIndex, note)) continue;
        resetControllerSteps();
        playing[count] = v;
        audio[count] = tones[v].beginRender(samples);
        ++count;
    }
    // The voices with audio side by side where the bank can take them, else one after another.
    ZelkaTone_c* sounding[kMaxVoices];
    int withAudio = 0;
    for (int i = 0; i < count; ++i) {
        if (audio[i] == samples) sounding[withAudio++] = &tones[playing[i]];
    }
    // Voices render together only when every sounding voice has a full chunk of audio and the bank
    // accepts them; otherwise they render one at a time.
    const bool together = withAudio > 0 && withAudio == count && voiceBank.render(sounding, withAudio, samples);
    if (!together) {
        for (int i = 0; i < count; ++i) {
            // The marked buffers are prepared again before each voice's audio.
            prepareMarkedBuffers(true, samples);
            if (audio[i] > 0) tones[playing[i]].renderAudio(audio[i]);
        }
    }
    for (int i = 0; i < count; ++i) {
        // Voices are released only after all the audio has been rendered.
        if (tones[playing[i]].isFinished()) synth->onVoiceReleased(playing[i]);
    }
    processInstrument(samples);
    lastControllerStep();
    if (syncActive) advanceSyncPhases(samples);
}
