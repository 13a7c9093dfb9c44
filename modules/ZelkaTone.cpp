#include "modules/ZelkaTone.h"

#include <cmath>

#include <xmmintrin.h>

#include "engine/Instrument.h"
#include "engine/SynthCore.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "modules/ZelkaGlo.h"

namespace {

// Samples a named buffer offers from its position in this block.
int roomOf(const InBuffer2_c* b) {
    const int room = b->getCapacity() - b->getPosition();
    const int block = b->getBlockLength();
    return block < room ? block : room;
}

// to += gains x from (add), or to = gains x from; one gain per control step. The buffers may be the
// same one (in place).
void mixBuffers(InBuffer2_c* to, InBuffer2_c* from, int count, const float* gains, bool add) {
    if (to == nullptr || from == nullptr || gains == nullptr) return;
    float* source = nullptr;
    if (!from->openMonoRead(true, source) || source == nullptr) return;
    int n = count;
    if (roomOf(from) < n) n = roomOf(from);
    if (roomOf(to) < n) n = roomOf(to);
    float* destination = nullptr;
    if (!to->openMonoWrite(false, destination)) return;
    if (destination != nullptr && n > 0) {
        if (add) {
            to->addWithGain(destination, source, n, gains);
        } else {
            to->copyWithGain(destination, source, n, gains);
        }
    }
    to->closeMonoWrite();
}

// The LFO speed offset, limited to -2..2 (a NaN gives 0).
float clampSpeed(float x) {
    if (std::isnan(x)) return 0.0f;
    return x < -2.0f ? -2.0f : (x > 2.0f ? 2.0f : x);
}

}  // namespace

ZelkaTone_c::ZelkaTone_c() {
    Part_c* const children[kChildCount] = {&lfos[0], &lfos[1], &lfos[2], &ampEnv, &filterEnv, &glide,
                                           &osc1,    &osc2,    &noise,    &ringMod, &dist,     &filter};
    for (int i = 0; i < kChildCount; ++i) setChild(i, children[i]);

    Modulator_c* const modulators[kCellCount] = {&ampEnv, &glide, &filterEnv, &lfos[0], &lfos[1], &lfos[2]};
    for (int c = 0; c < kCellCount; ++c) {
        modulators[c]->connectOutput(&cellValue[c], &cellIncrement[c], &cellCounter[c]);
    }

    // Matrix destinations by their list value: the block entries and the depth of slots 0..2.
    registerDestination(ZelkaGlo_c::kDstOsc1Amp, &block[kOsc1Level], 0, 0, 0);
    registerDestination(ZelkaGlo_c::kDstOsc1Pitch, &block[kOsc1Pitch], 1, 0, 0);
    registerDestination(ZelkaGlo_c::kDstOsc1Sym, &block[kOsc1Sym], 1, 0, 0);
    registerDestination(ZelkaGlo_c::kDstOsc2Amp, &block[kOsc2Level], 0, 0, 0);
    registerDestination(ZelkaGlo_c::kDstOsc2Pitch, &block[kOsc2Pitch], 1, 0, 0);
    registerDestination(ZelkaGlo_c::kDstOsc2Sym, &block[kOsc2Sym], 1, 0, 0);
    registerDestination(ZelkaGlo_c::kDstCutoff, &block[kCutoff], 1, 0, 0);
    registerDestination(ZelkaGlo_c::kDstResonance, &block[kResonance], 0, 0, 0);
    registerDestination(ZelkaGlo_c::kDstMainAmp, &block[kMainAmp], 0, 0, 0);
    registerDestination(ZelkaGlo_c::kDstMainPitch, &block[kMainPitch], 1, 0, 0);
    for (int k = 0; k < ZelkaGlo_c::kDepthDestinations; ++k) {
        registerDestination(ZelkaGlo_c::kDstDepth1 + k, &amountCells[k], 1, 0, 0);
    }
    registerDestination(ZelkaGlo_c::kDstLfo1Speed, &block[kLfo1Speed], 1, 0, 0);

    // Sources that do not depend on the note's instrument: (cell, changes only between blocks, 0..1).
    registerSource(ZelkaGlo_c::kSrcNoteLog, &keySquared, 1, 0);
    registerSource(ZelkaGlo_c::kSrcNoteLin, &keyLinear, 1, 0);
    registerSource(ZelkaGlo_c::kSrcVelocity, &velocityBipolar, 1, 0);
    registerSource(ZelkaGlo_c::kSrcAftertouch, &smoothedPressure, 1, 1);
    registerSource(ZelkaGlo_c::kSrcAmpEnvelope, &cellValue[kCellAmpEnv], 0, 1);
    registerSource(ZelkaGlo_c::kSrcFilterEnvelope, &cellValue[kCellFilterEnv], 0, 1);
    registerSource(ZelkaGlo_c::kSrcLfo1, &cellValue[kCellLfo1], 0, 0);

    osc1.setRowCount(3);
    osc2.setRowCount(3);
}

ZelkaTone_c::~ZelkaTone_c() = default;

// ---- Assembly.

void ZelkaTone_c::setControlBuffers(float* area) { controlArea = area; }

void ZelkaTone_c::setWaveSets(WaveROM3_c* first, WaveROM3_c* second) {
    waveSets[0] = first;
    waveSets[1] = second;
}

void ZelkaTone_c::connect(SynthCore_c* synthCore, Part_c* globals, int index) {
    if (synthCore == nullptr || globals == nullptr) return;
    Tone_c::connect(synthCore, globals, index, block, blockSnapshot, static_cast<int>(sizeof block),
                    ZelkaGlo_c::kDepthDestinations * static_cast<int>(sizeof(float)));
    if (waveSets[0] != nullptr) osc1.setWaveSet(waveSets[0], 0);
    if (waveSets[1] != nullptr) osc2.setWaveSet(waveSets[1], 0);
    if (controlArea == nullptr) return;
    osc1.setControlBuffers(buffer(kBufOsc1Amp), buffer(kBufOsc1Pitch), buffer(kBufOsc1Sym));
    osc2.setControlBuffers(buffer(kBufOsc2Amp), buffer(kBufOsc2Pitch), buffer(kBufOsc2Sym));
    filter.setControlBuffers(buffer(kBufCutoff), buffer(kBufResonance), buffer(kBufAmplitude), buffer(kBufPan));
    noise.setLevelBuffer(buffer(kBufNoiseLevel));
    ringMod.setControlBuffers(buffer(kBufRingLevel), buffer(kBufRingMix));
}

float ZelkaTone_c::controlValue(int b, int step) const {
    if (controlArea == nullptr || b < 0 || b >= kControlBufferCount || step < 0 || step >= kControlBufferLength)
        return 0.0f;
    return buffer(b)[step];
}

const float* ZelkaTone_c::controlBuffer(int b) const {
    if (controlArea == nullptr || b < 0 || b >= kControlBufferCount) return nullptr;
    return buffer(b);
}

// ---- Note start.

void ZelkaTone_c::noteOn(int index, NoteC_c played, bool keepState, bool legato) {
    if (synth == nullptr) return;
    const int count = synthInstrumentCount();
    if (count <= 0) return;
    const int set = index < 0 ? 0 : (index >= count ? count - 1 : index);
    Instrument_c* ins = synthInstrument(set);
    if (ins == nullptr) return;

    // The note to glide from is the last note of the channel; Held mode glides while another key is down.
    const int from = ins->getLastNote(played.channel);
    if (from >= 0) glide.setGlideSource(set, from, ins->getFirstNoteFlag(played.channel) == 0);

    // Controller sources of the note's instrument.
    registerSource(ZelkaGlo_c::kSrcPitchWheel, ins->getControllerCell(Instrument_c::kBend), 1, 0);
    registerSource(ZelkaGlo_c::kSrcModWheel, ins->getControllerCell(Instrument_c::kMod), 1, 1);
    registerSource(ZelkaGlo_c::kSrcBreath, ins->getControllerCell(Instrument_c::kBreath), 1, 1);
    registerSource(ZelkaGlo_c::kSrcFoot, ins->getControllerCell(Instrument_c::kFoot), 1, 1);
    registerSource(ZelkaGlo_c::kSrcExpression, ins->getControllerCell(Instrument_c::kExpression), 1, 1);
    for (int k = 0; k < 4; ++k) registerSource(ZelkaGlo_c::kSrcCC16 + k, ins->getGeneralCell(k), 1, 0);

    Tone_c::noteOn(set, played, keepState, legato);
    // The modules' note start routes them and takes their parameter set.
    structure.fetch_add(1, std::memory_order_relaxed);

    const Parameter_c* g = globalParameters;
    if (g != nullptr && globalParameterCount >= ZelkaGlo_c::kParameterCount) {
        for (int k = 0; k < 3; ++k) {
            if (g[ZelkaGlo_c::kLfo0Mono + k].getBool()) lfos[k].syncToPhase(static_cast<float>(ins->getSyncPhase(k)));
        }
        compileMatrix(ZelkaGlo_c::kModSource, ZelkaGlo_c::kModAmount, ZelkaGlo_c::kModDest,
                      ZelkaGlo_c::kFirstDepthDestination, ZelkaGlo_c::kActiveSlots, ZelkaGlo_c::kDepthDestinations);
    } else {
        g = nullptr;
        compileMatrix(0, 0, 0, 0, 0, 0);  // no globals: every list empty
    }

    oscPitchBase = 0.0f;
    symmetryBase = 1.0f - 0.0f;
    oscLevelBase = 0.7f;
    cutoffBase = 0.0f;
    resonanceBase = 0.0f;

    filterLogCutoff = filter.getDisplayValue(0);
    smoothedLogCutoff = filterLogCutoff;
    if (g == nullptr) return;

    const float depth = g[ZelkaGlo_c::kEnvDepth].getFloat();
    envelopeNegative = depth < 0.0f;
    envelopeMagnitude = std::fabs(depth);
    envelopeTarget = envelopeNegative ? 0.0f : 1.0f;
    velocityGain = (g[ZelkaGlo_c::kVelVol].getFloat() * velocityBipolar + 1.0f) * 0.5f;

    noiseIndex = g[ZelkaGlo_c::kFilterFmSource].findEnumIndex("Noise");
    fmSource = g[ZelkaGlo_c::kFilterFmSource].getValue();
    noiseIsFmSource = fmSource == noiseIndex;
    ringOnly = g[ZelkaGlo_c::kRingModOOL].getBool();
    // The modules' note start has just routed them with these values.
    routedRingOnly = ringOnly ? 1 : 0;
    routedFmSource = fmSource;
}

void ZelkaTone_c::setSampleRate(float rate) {
    Tone_c::setSampleRate(rate);
    structure.fetch_add(1, std::memory_order_relaxed);
}

// ---- Rendering.

bool ZelkaTone_c::render(int count) {
    const int n = beginRender(count);
    if (n > 0) renderAudio(n);
    return ampEnv.isFinished();
}

int ZelkaTone_c::beginRender(int count) {
    if (count > kMaxBlock) count = kMaxBlock;
    if (count <= 0 || instrument == nullptr) return 0;
    const int steps = (count + 7) >> 3;
    const bool withGlobals = globalParameters != nullptr && globalParameterCount >= ZelkaGlo_c::kParameterCount;
    if (withGlobals) blockStart(count, steps);
    if (controlArea != nullptr) controlSteps(steps);
    return withGlobals && synth != nullptr ? count : 0;
}

void ZelkaTone_c::followRoutes() {
    // The oscillators and the noise take their outputs from the patch bay at note start; when a switch
    // changes during the note they are routed again, so the buffers they write always match what this
    // block does with them.
    const int ring = ringOnly ? 1 : 0;
    if ((ring != routedRingOnly || fmSource != routedFmSource) && owner != nullptr) {
        structure.fetch_add(1, std::memory_order_relaxed);
    }
    if (ring != routedRingOnly && owner != nullptr) {
        owner->routeModuleOutputs(&osc1, instrumentIndex);
        owner->routeModuleOutputs(&osc2, instrumentIndex);
    }
    routedRingOnly = ring;
    if (fmSource != routedFmSource && owner != nullptr) owner->routeModuleOutputs(&noise, instrumentIndex);
    routedFmSource = fmSource;
    noiseIsFmSource = fmSource == noiseIndex;
}

void ZelkaTone_c::blockStart(int count, int steps) {
    const Parameter_c* g = globalParameters;
    for (int s = 0; s < ZelkaGlo_c::kActiveSlots; ++s) amountCells[s] = g[ZelkaGlo_c::kModAmount + s].getFloat();

    ringOnly = g[ZelkaGlo_c::kRingModOOL].getBool();
    fmSource = g[ZelkaGlo_c::kFilterFmSource].getValue();
    // Routed again only when a switch moved (nearly never during a note).
    if ((ringOnly ? 1 : 0) != routedRingOnly || fmSource != routedFmSource) followRoutes();
    noiseIsFmSource = fmSource == noiseIndex;
    block[kRingMix] = g[ZelkaGlo_c::kRingmodMix].getFloat();
    block[kNoiseLevel] = 0.0f;
    block[kFmDepth] = g[ZelkaGlo_c::kFilterFmDepth].getFloat();
    const float balance = g[ZelkaGlo_c::kOscBal].getFloat();
    block[kOsc1Level] = oscLevelBase * (1.0f - balance) * 0.5f;
    block[kOsc2Level] = oscLevelBase * balance * 0.5f;
    block[kCutoff] = cutoffBase;
    // Pitch units (1.0 = 4 octaves) over 1200: each displayed unit of "Detune" moves each oscillator
    // by 4 cents, the two in opposite directions.
    const float detune = g[ZelkaGlo_c::kDetune].getFloat() / 1200.0f;
    block[kOsc1Pitch] = oscPitchBase + detune;
    block[kOsc2Pitch] = -oscPitchBase - detune;
    block[kOsc1Sym] = symmetryBase;
    block[kOsc2Sym] = symmetryBase;
    filterLogCutoff = filter.logCutoffValue();
    block[kResonance] = filter.resonanceValue() + resonanceBase;
    block[kMainAmp] = g[ZelkaGlo_c::kMainVol].getGain() * (instrument->getVolumeOffset() + 1.0f) * velocityGain * 2.0f;
    block[kMainPitch] = synth != nullptr ? synth->getGlobalTunePitch() : 0.0f;
    block[kLfo1Speed] = 0.0f;
    block[kLfo2Speed] = 0.0f;
    // What the host adds to this voice alone: on the parameters' values, under the matrix.
    if (const VoiceOffsets_c& o = voiceOffsets(); o.active) {
        block[kMainPitch] += o.pitch;
        block[kOsc1Pitch] += o.detune;
        block[kOsc2Pitch] -= o.detune;
        block[kCutoff] += o.cutoff;
        const float resonance = block[kResonance] + o.resonance;
        block[kResonance] = resonance < 0.0f ? 0.0f : (resonance > 1.0f ? 1.0f : resonance);
        block[kMainAmp] *= o.gain;
        block[kLfo1Speed] += o.lfoSpeed[0];
        block[kLfo2Speed] += o.lfoSpeed[1];
    }
    applyBlockModulations();

    // The steps render up to 7 samples more than the block has; once that excess passes a step, every
    // modulator's ramp is stretched by one step so the modulators keep time with the audio.
    timingExcess += 8 * steps - count;
    if (timingExcess > 8) {
        for (int c = 0; c < kCellCount; ++c) {
            if (cellCounter[c] <= 0 || cellCounter[c] >= Modulator_c::kNever) continue;
            const float n = static_cast<float>(cellCounter[c]);
            cellIncrement[c] *= n / (n + 1.0f);
            cellCounter[c] += 1;
        }
        timingExcess -= 8;
    }

    const float bend = instrument->getBend();
    bendOffset = bend * (bend >= 0.0f ? bendUp : bendDown);
}

inline void ZelkaTone_c::nextSegmentOf(int c, Modulator_c& modulator) {
    if (cellCounter[c] >= 1) return;
    modulator.nextSegment();
    if (cellCounter[c] < 1) {
        cellIncrement[c] = 0.0f;
        cellCounter[c] = Modulator_c::kNever;
    }
}

inline void ZelkaTone_c::nextLfoSegment(int c, LFO_c& lfo, float offset) {
    const float o = clampSpeed(offset);
    if (cellCounter[c] < 1) {
        lfo.setSpeedOffset(o);
        nextSegmentOf(c, lfo);
    } else if (o != lfo.getSpeedOffset()) {
        lfo.retime(o);
    }
}

void ZelkaTone_c::controlSteps(int steps) {
    float* const osc1Amp = buffer(kBufOsc1Amp);
    float* const osc1Pitch = buffer(kBufOsc1Pitch);
    float* const osc1Sym = buffer(kBufOsc1Sym);
    float* const osc2Amp = buffer(kBufOsc2Amp);
    float* const osc2Pitch = buffer(kBufOsc2Pitch);
    float* const osc2Sym = buffer(kBufOsc2Sym);
    float* const cutoffBuffer = buffer(kBufCutoff);
    float* const resonanceBuffer = buffer(kBufResonance);
    float* const amplitudeBuffer = buffer(kBufAmplitude);
    float* const noiseLevelBuffer = buffer(kBufNoiseLevel);
    float* const ringLevelBuffer = buffer(kBufRingLevel);
    float* const ringMixBuffer = buffer(kBufRingMix);
    float* const osc1DirectBuffer = buffer(kBufOsc1Direct);
    float* const fmDepthBuffer = buffer(kBufFmDepth);
    const float target = envelopeTarget;
    const float magnitude = envelopeMagnitude;
    const float logCutoff = filterLogCutoff;
    const bool full = ringOnly;
    // Without per-step routes the destination block already equals its snapshot in every step: the
    // buffers that follow only the block are filled once for the whole block.
    const bool perStep = hasStepRoutes();
    if (!perStep) {
        // The values in registers: built in memory they would be stored in pieces and read back
        // whole, which waits for the pieces to reach the cache.
        const __m128 values0 = _mm_setr_ps(full ? 1.0f : block[kOsc1Level], full ? 1.0f : block[kOsc2Level],
                                           block[kOsc1Sym], block[kOsc2Sym]);
        const __m128 values1 = _mm_setr_ps(block[kResonance], block[kNoiseLevel], block[kOsc2Level], block[kRingMix]);
        const __m128 values2 = _mm_setr_ps(block[kOsc1Level], block[kFmDepth], 0.0f, 0.0f);
        // The buffers still hold these values from the last block (bit for bit, for enough steps): a
        // held note with settled controls writes nothing here.
        const __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(values0),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(filledValues))),
                          _mm_cmpeq_epi32(_mm_castps_si128(values1),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(filledValues + 4)))),
            _mm_cmpeq_epi32(_mm_castps_si128(values2), _mm_load_si128(reinterpret_cast<const __m128i*>(filledValues + 8))));
        if (filledSteps < steps || _mm_movemask_epi8(same) != 0xFFFF) {
            _mm_store_ps(filledValues, values0);
            _mm_store_ps(filledValues + 4, values1);
            _mm_store_ps(filledValues + 8, values2);
            float* const fills[kFilledBuffers - 2] = {osc1Amp,         osc2Amp,         osc1Sym,       osc2Sym,
                                                      resonanceBuffer, noiseLevelBuffer, ringLevelBuffer,
                                                      ringMixBuffer,   osc1DirectBuffer, fmDepthBuffer};
            // Four at a time; a buffer holds kControlBufferLength >= 32 values, so the last group fits.
            for (int f = 0; f < kFilledBuffers - 2; ++f) {
                const __m128 v = _mm_set1_ps(filledValues[f]);
                for (int i = 0; i < steps; i += 4) _mm_storeu_ps(fills[f] + i, v);
            }
            filledSteps = (steps + 3) & ~3;
        }
    } else {
        filledSteps = 0;  // the steps below write these buffers step by step
    }

    for (int done = 0; done < steps;) {
        // A run of steps up to the nearest ramp end.
        int run = steps - done;
        for (int c = 0; c < kCellCount; ++c) {
            if (cellCounter[c] < run) run = cellCounter[c];
        }
        if (run < 1) run = 1;
        const int end = done + run;
        if (perStep) {
            for (int i = done; i < end; ++i) {
                // Every modulator value moves by its increment (the spare slots add 0 to 0).
                _mm_store_ps(cellValue, _mm_add_ps(_mm_load_ps(cellValue), _mm_load_ps(cellIncrement)));
                _mm_store_ps(cellValue + 4, _mm_add_ps(_mm_load_ps(cellValue + 4), _mm_load_ps(cellIncrement + 4)));
                // The routes read the cells: they are in memory.
                beginControlStep();
                osc1Amp[i] = full ? 1.0f : block[kOsc1Level];
                osc1Sym[i] = block[kOsc1Sym];
                osc2Amp[i] = full ? 1.0f : block[kOsc2Level];
                osc2Sym[i] = block[kOsc2Sym];
                resonanceBuffer[i] = block[kResonance];
                noiseLevelBuffer[i] = block[kNoiseLevel];
                ringLevelBuffer[i] = block[kOsc2Level];
                ringMixBuffer[i] = block[kRingMix];
                osc1DirectBuffer[i] = block[kOsc1Level];
                fmDepthBuffer[i] = block[kFmDepth];
                smoothedLogCutoff = 0.002f * logCutoff + 0.998f * smoothedLogCutoff;
                const float cutoff = block[kCutoff] + smoothedLogCutoff;
                // The filter envelope moves the cutoff towards 20 kHz (positive depth) or towards
                // the bottom of the scale (negative depth), in proportion to the envelope and depth.
                const float e = (target - cutoff) * magnitude;
                const float pitch = bendOffset + block[kMainPitch] + cellValue[kCellGlide];
                osc1Pitch[i] = pitch + block[kOsc1Pitch];
                osc2Pitch[i] = pitch + block[kOsc2Pitch];
                cutoffBuffer[i] = e * cellValue[kCellFilterEnv] + cutoff;
                amplitudeBuffer[i] = block[kMainAmp] * cellValue[kCellAmpEnv];
            }
        } else {
            // The same steps with the cells and the block's values in registers (nothing reads the
            // cells from memory until the run ends).
            __m128 cells = _mm_load_ps(cellValue), cellsHigh = _mm_load_ps(cellValue + 4);
            const __m128 increments = _mm_load_ps(cellIncrement), incrementsHigh = _mm_load_ps(cellIncrement + 4);
            float smoothed = smoothedLogCutoff;
            const float cutoffBase = block[kCutoff], pitchBase = bendOffset + block[kMainPitch];
            const float osc1Offset = block[kOsc1Pitch], osc2Offset = block[kOsc2Pitch], mainAmp = block[kMainAmp];
            for (int i = done; i < end; ++i) {
                cells = _mm_add_ps(cells, increments);
                cellsHigh = _mm_add_ps(cellsHigh, incrementsHigh);
                advanceControlStep();
                smoothed = 0.002f * logCutoff + 0.998f * smoothed;
                const float cutoff = cutoffBase + smoothed;
                const float e = (target - cutoff) * magnitude;
                const float pitch = pitchBase + _mm_cvtss_f32(_mm_shuffle_ps(cells, cells, kCellGlide));
                osc1Pitch[i] = pitch + osc1Offset;
                osc2Pitch[i] = pitch + osc2Offset;
                cutoffBuffer[i] = e * _mm_cvtss_f32(_mm_shuffle_ps(cells, cells, kCellFilterEnv)) + cutoff;
                amplitudeBuffer[i] = mainAmp * _mm_cvtss_f32(cells);
            }
            _mm_store_ps(cellValue, cells);
            _mm_store_ps(cellValue + 4, cellsHigh);
            smoothedLogCutoff = smoothed;
        }
        done = end;
        for (int c = 0; c < kCellCount; ++c) cellCounter[c] -= run;
        nextSegmentOf(kCellAmpEnv, ampEnv);
        nextSegmentOf(kCellGlide, glide);
        nextSegmentOf(kCellFilterEnv, filterEnv);
        nextSegmentOf(kCellLfo3, lfos[2]);
        nextLfoSegment(kCellLfo1, lfos[0], block[kLfo1Speed]);
        nextLfoSegment(kCellLfo2, lfos[1], block[kLfo2Speed]);
    }
}

void ZelkaTone_c::renderOscillators(int count) {
    InBuffer2_c* const out1 = osc1.getOutputChannel(true);
    InBuffer2_c* const out2 = osc2.getOutputChannel(true);
    // Both oscillators in one loop when each renders its row 0 alone. Into one buffer only while it
    // holds mono content: a mono write into a stereo buffer goes through its aux channel, once per write.
    const bool shared = out1 == out2;
    if (!osc1.canRenderPlainRow() || !osc2.canRenderPlainRow() || out1 == nullptr || out2 == nullptr ||
        (shared && (out1->holdsStereoContent() || out1->holdsSixContent()))) {
        osc1.processGenerator(count);
        osc2.processGenerator(count);
        return;
    }
    int n1 = count;
    float* const o1 = osc1.beginBlock(n1);
    if (shared) {
        if (o1 == nullptr) return;  // the second write would fail the same way
        OscDigital3_c::renderPair(osc1, o1, osc2, o1, 0, n1);
        osc1.endBlock();
        return;
    }
    int n2 = count;
    float* const o2 = osc2.beginBlock(n2);
    if (o1 != nullptr && o2 != nullptr && n1 == n2) {
        OscDigital3_c::renderPair(osc1, o1, osc2, o2, 0, n1);
    } else {
        if (o1 != nullptr) osc1.renderInto(o1, n1);
        if (o2 != nullptr) osc2.renderInto(o2, n2);
    }
    if (o2 != nullptr) osc2.endBlock();
    if (o1 != nullptr) osc1.endBlock();
}

void ZelkaTone_c::renderAudio(int count) {
    renderOscillators(count);

    InBuffer2_c* const filterInput = filter.getInput();          // "FilBuf0"
    InBuffer2_c* const fmInput = filter.getInputChannel(false);  // "FilBufx"
    InBuffer2_c* const ring0 = ringMod.getInput();               // "RngBuf0"
    InBuffer2_c* const ring1 = ringMod.getInputChannel(false);   // "RngBuf1"

    const float noiseLevel = block[kNoiseLevel];
    if (noiseLevel > 0.0f || noiseIsFmSource) {
        // As the FM source the noise runs at full level into "FilBufx"; the FM depth scales it below.
        noise.setUseLevelBuffer(!noiseIsFmSource);
        noise.processGenerator(count);
    }
    if (noiseIsFmSource && noiseLevel > 0.0f) mixBuffers(filterInput, fmInput, count, buffer(kBufNoiseLevel), true);

    if (ringOnly) {
        ringMod.process(count);
        mixBuffers(filterInput, ring0, count, buffer(kBufOsc1Direct), true);
    }

    // At intensity 0 both curves give back their input exactly: the pass is skipped.
    if (dist.getDisplayValue(0) > 0.0f) dist.process(count);

    const float depth = block[kFmDepth];
    if (std::fabs(depth) > 0.001f) {
        InBuffer2_c* source = fmInput;
        if (fmSource == ZelkaGlo_c::kFmOsc1) source = ring0;
        else if (fmSource == ZelkaGlo_c::kFmOsc2) source = ring1;
        mixBuffers(fmInput, source, count, buffer(kBufFmDepth), false);
        filter.setFmInput(true);
    } else {
        filter.setFmInput(false);
    }
    if (filterQueue != nullptr) filterQueue->submit(filter, count);
    else filter.process(count);
}
