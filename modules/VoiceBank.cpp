/*
 * Renders a group of voices together in vector lanes when they all share one configuration, and
 * writes their sum into the effect buffer; otherwise it declines. render calls fits, which
 * compares every voice with the first and checks each voice's routing against the five named
 * buffers, caching the result per voice until its structure count changes. renderLanes copies each
 * voice's oscillator, ring and filter state into the chunk, runs the AVX2 or AVX-512 kernel, and
 * writes the state back. setBuffers must come before render, on the UI thread.
 */
#include "modules/VoiceBank.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/InBuffer2.h"
#include "modules/FilterSV3Kernel.h"
#include "modules/VectorUnits.h"
#include "modules/WaveROM3.h"
#include "modules/ZelkaGlo.h"
#include "modules/ZelkaTone.h"

namespace {
// A constexpr helper, so the static_asserts below read as pairs of equal constants.
constexpr bool same(int a, int b) { return a == b; }
}  // namespace

// The kernels read the voice's control buffers in ZelkaTone_c's layout and order.
static_assert(voicebank::kControlStride == ZelkaTone_c::kControlBufferLength);
static_assert(same(voicebank::kOsc1Amp, ZelkaTone_c::kBufOsc1Amp) && same(voicebank::kOsc1Pitch, ZelkaTone_c::kBufOsc1Pitch) &&
              same(voicebank::kOsc1Sym, ZelkaTone_c::kBufOsc1Sym) && same(voicebank::kOsc2Amp, ZelkaTone_c::kBufOsc2Amp) &&
              same(voicebank::kOsc2Pitch, ZelkaTone_c::kBufOsc2Pitch) && same(voicebank::kOsc2Sym, ZelkaTone_c::kBufOsc2Sym));
static_assert(same(voicebank::kCutoff, ZelkaTone_c::kBufCutoff) && same(voicebank::kResonance, ZelkaTone_c::kBufResonance) &&
              same(voicebank::kAmplitude, ZelkaTone_c::kBufAmplitude) &&
              same(voicebank::kNoiseLevel, ZelkaTone_c::kBufNoiseLevel));
static_assert(same(voicebank::kRingLevel, ZelkaTone_c::kBufRingLevel) && same(voicebank::kRingMix, ZelkaTone_c::kBufRingMix) &&
              same(voicebank::kOsc1Direct, ZelkaTone_c::kBufOsc1Direct) && same(voicebank::kFmDepth, ZelkaTone_c::kBufFmDepth));
static_assert(voicebank::kControlRows == ZelkaTone_c::kControlBufferCount);
static_assert(same(voicebank::kHard, DistSimp1_c::kHard) && same(voicebank::kSoft, DistSimp1_c::kSoft), "the curves' values");
static_assert(voicebank::kMaxSamples == ZelkaTone_c::kMaxBlock, "a chunk is at most a voice's block");

namespace {

// The filter types a kernel renders (the instrument's LP12, LP24, HP12 and BP12).
bool kernelType(int type) {
    return type == FilterSV3Kernel_c::kLP12 || type == FilterSV3Kernel_c::kLP24 || type == FilterSV3Kernel_c::kHP12 ||
           type == FilterSV3Kernel_c::kBP12;
}

// The kernels address every table from one anchor with 32-bit offsets: the wave sets' tables must
// lie within 2^28 floats of it (each wave set's tables are one allocation, of far fewer floats).
constexpr std::intptr_t kTableReach = std::intptr_t{1} << 28;

std::intptr_t floatDistance(const float* a, const float* b) {
    // Subtracts the byte addresses and divides by 4, the size of a float: 40 bytes apart gives 10.
    const std::intptr_t d = (reinterpret_cast<std::intptr_t>(a) - reinterpret_cast<std::intptr_t>(b)) / 4;
    return d < 0 ? -d : d;
}

// Whether a named buffer holds samples samples from its start.
bool usable(const InBuffer2_c* b, int samples) {
    // The bank writes from the buffer's start, so it needs one channel, position 0, and room for
    // the whole chunk in both block length and capacity.
    return b != nullptr && b->isValid() && b->getChannelCount() == 1 && b->getPosition() == 0 &&
           b->getBlockLength() >= samples && b->getCapacity() >= samples;
}

}  // namespace

void VoiceBank_c::limitVectorBits(int bits) { vectorunits::limitBits(bits); }

int VoiceBank_c::vectorBits() { return vectorunits::usableBits(); }

void VoiceBank_c::allowGather(bool allowed) { vectorunits::allowGather(allowed); }

void VoiceBank_c::setBuffers(InBuffer2_c* filter, InBuffer2_c* fm, InBuffer2_c* ring0, InBuffer2_c* ring1,
                             InBuffer2_c* effect) {
    filterBuffer = filter;
    fmBuffer = fm;
    ringBuffer0 = ring0;
    ringBuffer1 = ring1;
    effectBuffer = effect;
    // Both detections run once, on their first call, so calling them here keeps the processor
    // query and the file read off the audio thread.
    vectorBits();  // the processor is examined here, not on the audio thread
    vectorunits::fastGather();
}

bool VoiceBank_c::fits(ZelkaTone_c* const voices[], int count, int samples) {
    // At least 256-bit vectors are required, because only AVX2 and AVX-512 kernels exist.
    if (count < kMinimumVoices || samples < 1 || samples > voicebank::kMaxSamples || vectorBits() < 256) return false;
    // The voices' named buffers only tell the routes apart (the bank renders without them); the
    // voices' sum goes into the effect buffer.
    if (filterBuffer == nullptr || fmBuffer == nullptr || ringBuffer0 == nullptr || ringBuffer1 == nullptr ||
        !usable(effectBuffer, samples)) {
        return false;
    }
    // The settings of the first voice, which every voice must share.
    ZelkaTone_c& first = *voices[0];
    const bool ringOnly = first.isRingOnly();
    const int fmSource = first.getFmSource();
    const bool noiseFm = first.isNoiseFmSource();
    const float noiseLevel = first.blockValue(ZelkaTone_c::kNoiseLevel);
    // FM counts as on above a depth of 0.001 in either direction, and every voice must agree on
    // that.
    const bool fm = std::fabs(first.blockValue(ZelkaTone_c::kFmDepth)) > 0.001f;
    const int type = first.filterModule().getType();
    if (!kernelType(type)) return false;
    // Noise that goes into the filter input on its own is not rendered here.
    if (noiseLevel > 0.0f && !noiseFm) return false;
    renderNoise = noiseFm;
    float curveA = 0.0f, curveB = 0.0f, curveC = 0.0f;
    int curve = voicebank::kNoCurve;
    const bool distorted = first.distortion().intensity() > 0.0f;
    if (distorted) {
        curve = first.distortion().blockCurve(curveA, curveB, curveC);
        // A curve of -1 from blockCurve declines the whole block.
        if (curve == -1) return false;
    }
    const void* const distParameters = first.distortion().getCurrentParameters();
    // Bits 1, 2 and 4 record ring-only, noise and distortion, so a cached check is redone whenever
    // any of them changes.
    const unsigned flags = (ringOnly ? 1u : 0u) | (renderNoise ? 2u : 0u) | (distorted ? 4u : 0u);
    for (int i = 0; i < count; ++i) {
        ZelkaTone_c& v = *voices[i];
        // What changes from block to block: the switches and values of the block start, the type.
        if (v.isRingOnly() != ringOnly || v.getFmSource() != fmSource || v.isNoiseFmSource() != noiseFm ||
            v.blockValue(ZelkaTone_c::kNoiseLevel) != noiseLevel ||
            (std::fabs(v.blockValue(ZelkaTone_c::kFmDepth)) > 0.001f) != fm || v.filterModule().getType() != type) {
            return false;
        }
        // The routes and readiness, checked again only when the voice's structure count moved.
        Checked& known = checked[i < kCheckedVoices ? i : kCheckedVoices - 1];
        const unsigned structure = v.structureCount();
        // The cache holds only when the same voice, structure count, flags and distortion
        // parameter set were seen last time.
        if (known.voice == &v && known.structure == structure && known.flags == flags &&
            known.distParameters == distParameters) {
            continue;
        }
        if (!fitsStructure(v, ringOnly, distorted, distParameters)) return false;
        known = Checked{&v, structure, flags, distParameters};
    }
    bool blockRows = true;
    // blockRows stays true only when every voice has block-constant buffers; one exception turns
    // it off for the chunk.
    for (int i = 0; i < count; ++i) blockRows = blockRows && voices[i]->hasBlockConstantBuffers();
    chunk.blockRows = blockRows;
    chunk.ringOnly = ringOnly;
    chunk.fm = fm;
    // Osc 1 maps to 0, Osc 2 maps to 1, and any other source maps to 2.
    chunk.fmSource = fmSource == ZelkaGlo_c::kFmOsc1 ? 0 : (fmSource == ZelkaGlo_c::kFmOsc2 ? 1 : 2);
    chunk.noiseIntoFilter = noiseFm && noiseLevel > 0.0f;
    chunk.curve = curve;
    chunk.curveA = curveA;
    chunk.curveB = curveB;
    chunk.curveC = curveC;
    chunk.filterType = type;
    return true;
}

bool VoiceBank_c::fitsStructure(ZelkaTone_c& v, bool ringOnly, bool distorted, const void* distParameters) {
    if (v.controls() == nullptr) return false;
    // In ring-only mode each oscillator writes its own ring input buffer; otherwise both
    // oscillators add into the filter buffer.
    InBuffer2_c* const oscOut0 = ringOnly ? ringBuffer0 : filterBuffer;
    InBuffer2_c* const oscOut1 = ringOnly ? ringBuffer1 : filterBuffer;
    for (int o = 0; o < 2; ++o) {
        OscDigital3_c& osc = v.oscillator(o);
        WaveROM3_c* const set = osc.getWaveSet();
        // Each oscillator also needs its wave set's tables within reach of the shared anchor.
        if (!osc.canRenderPlainRow() || set == nullptr || !set->preparedNow() ||
            osc.outputBuffer() != (o == 0 ? oscOut0 : oscOut1) || !reachable(set, osc.getWaveSetIndex())) {
            return false;
        }
    }
    if (renderNoise && v.noiseModule().outputBuffer() != fmBuffer) return false;
    if (ringOnly) {
        const RingMod_c& ring = v.ringModulator();
        if (!ring.preparedNow() || ring.getCurrentParameters() == nullptr || ring.inputBuffer() != ringBuffer0 ||
            ring.inputRightBuffer() != ringBuffer1 || ring.outputBuffer() != filterBuffer) {
            return false;
        }
    }
    // The distortion reads the first voice's parameter set (so its curve is the first voice's).
    const DistSimp1_c& dist = v.distortion();
    // Every voice must point at the first voice's parameter set, so one curve fits all lanes.
    if (dist.getCurrentParameters() != distParameters) return false;
    // An output of null is accepted; otherwise the distortion must work in place on the filter
    // buffer.
    if (distorted && (!dist.preparedNow() || dist.inputBuffer() != filterBuffer ||
                      (dist.outputBuffer() != nullptr && dist.outputBuffer() != filterBuffer))) {
        return false;
    }
    const FilterSV3_c& filter = v.filterModule();
    const float* const controls = v.controls();
    // The filter's control pointers must be the voice's own rows at stride kControlBufferLength,
    // so the kernel can read them through c.control.
    return filter.preparedNow() && filter.inputBuffer() == filterBuffer && filter.inputRightBuffer() == fmBuffer &&
           filter.outputBuffer() == effectBuffer &&
           filter.cutoffValues() == controls + ZelkaTone_c::kBufCutoff * ZelkaTone_c::kControlBufferLength &&
           filter.resonanceValues() == controls + ZelkaTone_c::kBufResonance * ZelkaTone_c::kControlBufferLength &&
           filter.amplitudeValues() == controls + ZelkaTone_c::kBufAmplitude * ZelkaTone_c::kControlBufferLength;
}

bool VoiceBank_c::reachable(const WaveROM3_c* set, int index) {
    // The wave sets seen last are remembered: their tables stay where they are.
    for (const WaveROM3_c* known : reachableSets) {
        if (known == set) return true;
    }
    // Only table 0 of the index is measured, since a wave set's tables are one allocation.
    const float* const own = set->getMixedTable(index, 0);
    if (own == nullptr) return false;
    // The first measured table becomes the anchor for good; every later set must lie within 2^28
    // floats of it or be declined.
    if (tableAnchor == nullptr) tableAnchor = own;
    if (floatDistance(own, tableAnchor) >= kTableReach) return false;
    reachableSets[nextReachable] = set;
    // Round robin: the oldest remembered set is overwritten and will be measured again when next
    // seen.
    nextReachable = (nextReachable + 1) % kReachableSets;
    return true;
}

bool VoiceBank_c::render(ZelkaTone_c* const voices[], int count, int samples) {
    float* out = nullptr;
    // Any failed check or write opening counts in declined and returns false.
    if (!fits(voices, count, samples) || !effectBuffer->openMonoWrite(false, out) || out == nullptr) {
        ++declined;
        return false;
    }
    for (int first = 0; first < count; first += voicebank::kLanes) {
        // The last pass takes the remainder: with 10 voices and 8 lanes, the passes hold 8 voices
        // and then 2.
        const int lanes = count - first < voicebank::kLanes ? count - first : voicebank::kLanes;
        renderLanes(voices, first, lanes, samples, out);
    }
    effectBuffer->closeMonoWrite();
    ++rendered;
    return true;
}

// Static, so the kernel can call it through a plain function pointer. lane is relative to
// laneVoices, which points at the current pass only during renderLanes.
int VoiceBank_c::lookupZone(void* context, int oscillator, int lane, int key) {
    auto* self = static_cast<VoiceBank_c*>(context);
    return self->laneVoices[lane]->oscillator(oscillator).zoneForKey(key);
}

void VoiceBank_c::renderLanes(ZelkaTone_c* const voices[], int first, int lanes, int samples, float* out) {
    using namespace voicebank;
    Chunk& c = chunk;
    c.lanes = lanes;
    c.count = samples;
    c.lookup = &VoiceBank_c::lookupZone;
    c.lookupContext = this;
    c.tableStride = WaveROM3_c::kTableStride;
    c.tableBase = tableAnchor;
    c.noise = renderNoise ? noise : nullptr;
    c.out = out;
    c.gather = vectorunits::fastGather();
    laneVoices = voices + first;
    // One beginRead per wave set and index: every lane reading it uses the same tables.
    struct Read {
        const WaveROM3_c* set;
        int index;
        const float* tables;
    } reads[2 * kLanes];
    // There are two oscillators per lane, so there are at most 2 x kLanes distinct reads.
    int readCount = 0;
    FilterSV3Kernel_c* kernels[kLanes] = {};
    for (int i = 0; i < lanes; ++i) {
        ZelkaTone_c& v = *voices[first + i];
        c.control[i] = v.controls();
        for (int o = 0; o < 2; ++o) {
            OscDigital3_c& osc = v.oscillator(o);
            const OscDigital3_c::RowState s = osc.rowState();
            OscLanes& l = c.osc[o];
            l.phase[i] = s.phase;
            l.zoneOffset[i] = s.zoneOffset;
            l.tableZone[i] = s.tableZone;
            l.baseIncrement[i] = osc.getBaseIncrement();
            l.baseKey[i] = osc.getBaseKey();
            l.symmetryOffset[i] = osc.getSymmetryOffset();
            WaveROM3_c* set = osc.getWaveSet();
            const int index = osc.getWaveSetIndex();
            const float* tables = nullptr;
            // A linear search, so lanes sharing a wave set and index reuse the first read's
            // tables.
            for (int r = 0; r < readCount && tables == nullptr; ++r) {
                if (reads[r].set == set && reads[r].index == index) tables = reads[r].tables;
            }
            if (tables == nullptr) {
                tables = set->beginRead(index);
                reads[readCount++] = Read{set, index, tables};
            }
            l.tables[i] = tables;
        }
        const RingMod_c::Ramps ramps = v.ringModulator().ramps();
        c.ringLevel[i] = ramps.level;
        c.ringLevelInc[i] = ramps.levelInc;
        c.ringMix[i] = ramps.mix;
        c.ringMixInc[i] = ramps.mixInc;
        FilterSV3_c& filter = v.filterModule();
        kernels[i] = &filter.typedKernel();
        // The lane state starts from the first cutoff value of the block.
        const FilterSV3Kernel_c::LaneState fs = kernels[i]->beginLane(filter.cutoffValues()[0]);
        c.lp1[i] = fs.lp1;
        c.bp1[i] = fs.bp1;
        c.lp2[i] = fs.lp2;
        c.bp2[i] = fs.bp2;
        c.g[i] = fs.g;
        c.q[i] = fs.q;
        c.level[i] = fs.level;
        c.levelInc[i] = fs.levelInc;
        c.fmValue[i] = fs.fmValue;
        c.k[i] = fs.k;
    }
    // The noise draws its random numbers voice after voice, as the voices do on their own (the
    // kernels draw none). It is stored as the noise adds it into its buffer, which holds the pattern.
    if (renderNoise) {
        for (int i = 0; i < lanes; ++i) {
            OscNoiseWPB_c& source = voices[first + i]->noiseModule();
            source.setUseLevelBuffer(false);
            // Cleared first because renderInto adds. Sample n of lane i then lands at n x kLanes +
            // i, interleaving the lanes.
            std::memset(noiseSamples, 0, sizeof(float) * static_cast<std::size_t>(samples));
            source.renderInto(noiseSamples, samples);
            for (int n = 0; n < samples; ++n) noise[n * kLanes + i] = noiseSamples[n];
        }
    }
    // vectorBits is at least 256 here, as fits required.
    if (vectorBits() >= 512) renderAvx512(c);
    else renderAvx2(c);
    // Every lane's oscillator phases, ring ramps and filter state go back into its voice, so the
    // next block continues from them.
    for (int i = 0; i < lanes; ++i) {
        ZelkaTone_c& v = *voices[first + i];
        for (int o = 0; o < 2; ++o) {
            const OscLanes& l = c.osc[o];
            v.oscillator(o).setRowState(OscDigital3_c::RowState{l.phase[i], l.zoneOffset[i], l.tableZone[i]});
        }
        // The ring ramps are restored only when the chunk ran the ring-only path.
        if (c.ringOnly) v.ringModulator().setRamps(RingMod_c::Ramps{c.ringLevel[i], c.ringLevelInc[i], c.ringMix[i], c.ringMixInc[i]});
        FilterSV3_c& filter = v.filterModule();
        // Switched only when it differs from the chunk's FM state.
        if (filter.isFmInputOn() != c.fm) filter.setFmInput(c.fm);
        kernels[i]->endLane(FilterSV3Kernel_c::LaneState{c.lp1[i], c.bp1[i], c.lp2[i], c.bp2[i], c.g[i], c.q[i], c.level[i],
                                                         c.levelInc[i], c.fmValue[i], c.k[i]});
    }
}
