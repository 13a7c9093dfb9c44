#include "modules/OscDigital3.h"

#include <emmintrin.h>

#include "engine/NoteFreqTable.h"
#include "framework/Support.h"
#include "modules/OscDigital3Lanes.h"
#include "modules/WaveROM3.h"
#include "platform/Cpu.h"

static_assert(WaveROM3_c::kGuard >= 1, "the oscillator pair reads sample 1024 of a table as sample 0");

OscDigital3_c::OscDigital3_c() : Generator_c(false) {}

OscDigital3_c::~OscDigital3_c() = default;

std::int32_t OscDigital3_c::getModuleId() { return kModuleId; }

void OscDigital3_c::setWaveSet(WaveROM3_c* set, int index) {
    waveSet = set;
    waveSetIndex = index < 0 ? 0 : index;
    prepare();
}

void OscDigital3_c::setControlBuffers(const float* amplitude, const float* pitch, const float* symmetry) {
    amplitudeBuffer = amplitude;
    pitchBuffer = pitch;
    symmetryBuffer = symmetry;
    prepare();
}

void OscDigital3_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 200);
    if (p == nullptr) return;
    p[kOnOff].defineSwitch("S0 On/Off", 1);
    p[kCent].define("Cent", "cent", 0.0f, -100, 100, 0, 0, 0);
    p[kOctave].define("Octave", "", 0.0f, -2, 7, 0, 0, 0);
    p[kSemitone].define("Semitone", "", 0.0f, -11, 11, 0, 0, 0);
    p[kTrack].defineSwitch("Track", 1);
    p[kFreeRun].defineSwitch("FreeRun", 0);
    p[kPulseWidth].define("PW", "", 0.0f, 1, 99, 2, 50, 0);
    p[kPhase].define("Phase", "", 0.0f, 0, 100, 2, 0, 0);
    endDefinition();
}

void OscDigital3_c::prepare() {
    Generator_c::prepare();
    prepared = waveSet != nullptr && symmetryBuffer != nullptr && pitchBuffer != nullptr &&
               amplitudeBuffer != nullptr && parameterSet != nullptr && sampleRate > 1000.0f;
}

void OscDigital3_c::startNote(int set, Note_c note, bool keepState) {
    if (!prepared) return;
    Generator_c::startNote(set, note, keepState);
    const Parameter_c* p = currentParameters;
    if (p == nullptr) return;

    int key = kDefaultKey;
    if (tuning != nullptr) {
        key = p[kTrack].getBool() ? currentNote.note : kUntrackedKey;
        key += p[kOctave].getValue() * tuning->getNotesPerOctave();
        key += p[kSemitone].getValue();
    }
    float x = static_cast<float>(key) + p[kCent].getFloat() * 0.01f;
    x = x < 0.0f ? 0.0f : (x > 127.0f ? 127.0f : x);
    const float frequency = noteToFrequency(x);

    baseIncrement = frequency * invSampleRate * static_cast<float>(kTableLength);
    // A damaged tuning could give an infinite or negative frequency: the oscillator then stands still.
    if (!(baseIncrement >= 0.0f && baseIncrement < 1e30f)) baseIncrement = 0.0f;
    baseKey = key;
    float factor = 1.0f;
    const int zone = waveSet->lookupZone(waveSetIndex, key, &factor);
    if (zone >= 0) tableZone = zone;
    baseIncrement *= factor;
    for (int r = 0; r < kMaxRows; ++r) rowZoneOffset[r] = 0;
    if (!keepState) {
        const double start = p[kFreeRun].getBool() ? static_cast<double>(randomInt() % kTableLength)
                                                   : static_cast<double>(p[kPhase].getFloat()) * kTableLength;
        for (int r = 0; r < kMaxRows; ++r) rowPhase[r] = start;
    }
    symmetryOffset = 2.0f * p[kPulseWidth].getFloat() - 0.95f;
}

// ---- Rendering.
//
// The per-sample work of a row: wrap the phase, bend it by the symmetry into a table position t,
// interpolate the table linearly at t, scale by the amplitude, add into the output, advance the
// phase. The control values (table, amplitude, increment, symmetry) change once per control step.

namespace {

constexpr int kMask = OscDigital3_c::kTableLength - 1;

// The distorted table position: the first half of the table spans the cycle up to the split, the
// second half the rest. With u = 1 (split 512, both slopes 1) it is the phase itself, exactly.
template <class V>
inline double tablePosition(double phase, const V& v) {
    return phase < v.split ? phase * v.slopeA : (phase - v.split) * v.slopeB + 512.0;
}

}  // namespace

// Once per control step: amplitude, pitch (zone and increment) and symmetry.
inline void OscDigital3_c::beginStep(int step, float rowIncrement, int& zoneOffset, const float* tables, int& zone,
                                     const float*& table, StepValues& v) const {
    v.amp = amplitudeBuffer[step];
    float m = pitchBuffer[step];
    m = m >= -1.0f ? (m > 1.0f ? 1.0f : m) : -1.0f;  // also catches NaN
    const int offset = static_cast<int>(m * 16.01f);
    if (offset != zoneOffset) {
        zoneOffset = offset;
        float ignored = 1.0f;
        const int z = waveSet->lookupZone(waveSetIndex, offset * 3 + baseKey, &ignored);
        if (z >= 0) {
            zone = z;
            table = WaveROM3_c::tableOf(tables, z);
        }
    }
    v.table = table;
    // e^4 approximates 16^m: a pitch value of 1.0 is four octaves.
    const double md = m;
    const double e = ((md * 0.05362607007876781 + 0.2480732860777168) * md + 0.695218770961068) * md + 1.0;
    const double e2 = e * e;
    float increment = static_cast<float>(e2 * e2 * rowIncrement);
    while (increment > 1024.0f) increment *= 0.5f;
    v.increment = increment;

    float u = symmetryBuffer[step] * 0.95f + symmetryOffset;
    u = u >= 0.05f ? (u > 1.95f ? 1.95f : u) : 0.05f;
    v.undistorted = u == 1.0f;  // then split 512 and both slopes 1, exactly
    v.split = 512.0 * u;
    v.slopeA = 1.0f / u;
    v.slopeB = 1.0f / (2.0f - u);
}

void OscDigital3_c::renderRow(float* out, int row, int start, int end) {
    // The tables stay as they are while this row renders (a new mix is published beside them).
    const float* const tables = waveSet->beginRead(waveSetIndex);
    if (tables == nullptr) return;
    double phase = rowPhase[row];
    int zoneOffset = rowZoneOffset[row];
    const float rowIncrement = baseIncrement * rowFactor;
    int zone = tableZone;
    const float* table = WaveROM3_c::tableOf(tables, zone);
    const bool sync = syncOutput && syncRows != nullptr;

    for (int first = start; first < end; first += 8) {
        StepValues v;
        beginStep(first >> 3, rowIncrement, zoneOffset, tables, zone, table, v);
        const float* const tab = v.table;
        const float amp = v.amp;
        const double increment = v.increment;
        const int last = first + 8 < end ? first + 8 : end;
        if (v.undistorted && !sync) {
            for (int n = first; n < last; ++n) {
                if (phase >= 1024.0) phase -= 1024.0;
                const int i = static_cast<int>(phase);  // phase >= 0: truncation is the floor
                const float frac = static_cast<float>(phase - i);
                out[n] += ((1.0f - frac) * tab[i & kMask] + frac * tab[(i + 1) & kMask]) * amp;
                phase += increment;
            }
        } else {
            for (int n = first; n < last; ++n) {
                if (phase >= 1024.0) {
                    phase -= 1024.0;
                    setSyncBit(row, n);
                }
                const double t = tablePosition(phase, v);
                const int i = static_cast<int>(t);  // t >= 0: truncation is the floor
                const float frac = static_cast<float>(t - i);
                out[n] += ((1.0f - frac) * tab[i & kMask] + frac * tab[(i + 1) & kMask]) * amp;
                phase += increment;
            }
        }
    }
    rowPhase[row] = phase;
    rowZoneOffset[row] = zoneOffset;
    tableZone = zone;
}

bool OscDigital3_c::processPlain(int count, int row) {
    if (!readyToRender() || outSamples == nullptr || row < 0 || row >= kMaxRows) return false;
    if (count > kMaxBlock) count = kMaxBlock;
    if (count > 0) renderRow(outSamples, row, 0, count);
    return true;
}

// Row 0 of two oscillators, one sample at a time: lane 0 of every value is oscillator a, lane 1
// oscillator b. Each lane computes what the oscillator's own loop computes (the table position as
// the lower or higher of the two symmetry lines rather than by comparing with the split, which can
// differ only by the rounding where the lines meet). Construct it, call beginStep before the samples
// of each control step and next for each sample, in order, and finish at the end, which stores the
// oscillators' phases and tables. Audio thread.
class OscDigital3_c::Pair {
public:
    // tablesA and tablesB: the oscillators' wave-set tables from beginRead.
    Pair(OscDigital3_c& a, const float* tablesA, OscDigital3_c& b, const float* tablesB);
    void beginStep(int step);
    // Samples first..last-1 of the current control step, added into outA and outB (one buffer when
    // they are the same: a's sample first).
    void renderStep(float* outA, float* outB, int first, int last);
    void finish();

private:
    // The parts of beginStep that follow from the pitch values and from the symmetry values
    // (inputs: pitch a, pitch b, symmetry a, symmetry b).
    void pitchStep(__m128 inputs);
    void symmetryStep(__m128 inputs);

    OscDigital3_c& a_;
    OscDigital3_c& b_;
    __m128d phase_;
    __m128d increment_ = _mm_setzero_pd();
    __m128d split_ = _mm_setzero_pd();
    __m128d slopeA_ = _mm_setzero_pd();
    __m128d slopeB_ = _mm_setzero_pd();
    __m128 amp_ = _mm_setzero_ps();
    const float* const tablesA_;
    const float* const tablesB_;
    int tableZoneA_;
    int tableZoneB_;
    const float* tableA_;
    const float* tableB_;
    int zoneA_;
    int zoneB_;
    // How the symmetry bends both oscillators in this control step.
    using Shape = oscdigital3::Shape;
    static constexpr Shape kUndistorted = oscdigital3::kUndistorted, kLower = oscdigital3::kLower,
                           kHigher = oscdigital3::kHigher, kMixed = oscdigital3::kMixed;
    template <Shape S> void runStep(float* outA, float* outB, int first, int last);
    Shape shape_ = kUndistorted;
    const bool avx_ = platform::useAvx();  // two samples per loop in 256-bit vectors
    __m128 lastInputs_ = _mm_setzero_ps();  // pitch a, pitch b, symmetry a, symmetry b of the last step
    bool primed_ = false;
};

template <OscDigital3_c::Pair::Shape S>
void OscDigital3_c::Pair::runStep(float* outA, float* outB, int first, int last) {
    // Locals, so that the stores into the outputs do not make the compiler write and read them again.
    __m128d phase = phase_;
    const __m128d increment = increment_, split = split_, slopeA = slopeA_, slopeB = slopeB_;
    const __m128 amp = amp_;
    const float* const tableA = tableA_;
    const float* const tableB = tableB_;
    const auto next = [&] {
        return oscdigital3::pairSample<S>(phase, increment, split, slopeA, slopeB, amp, tableA, tableB);
    };
    // The buffer test is made once per step rather than per sample.
    if (outA == outB) {
        for (int n = first; n < last; ++n) oscdigital3::addSample(outA, outA, n, next());
    } else {
        for (int n = first; n < last; ++n) oscdigital3::addSample(outA, outB, n, next());
    }
    phase_ = phase;
}

void OscDigital3_c::Pair::renderStep(float* outA, float* outB, int first, int last) {
    if (avx_) {
        oscdigital3::StepLanes lanes;
        _mm_storeu_pd(lanes.phase, phase_);
        _mm_storeu_pd(lanes.increment, increment_);
        _mm_storeu_pd(lanes.split, split_);
        _mm_storeu_pd(lanes.slopeA, slopeA_);
        _mm_storeu_pd(lanes.slopeB, slopeB_);
        lanes.amp[0] = _mm_cvtss_f32(amp_);
        lanes.amp[1] = _mm_cvtss_f32(_mm_shuffle_ps(amp_, amp_, 1));
        lanes.table[0] = tableA_;
        lanes.table[1] = tableB_;
        lanes.shape = shape_;
        oscdigital3::renderStepAvx(lanes, outA, outB, first, last);
        phase_ = _mm_loadu_pd(lanes.phase);
        return;
    }
    switch (shape_) {
    case kUndistorted: runStep<kUndistorted>(outA, outB, first, last); break;
    case kLower: runStep<kLower>(outA, outB, first, last); break;
    case kHigher: runStep<kHigher>(outA, outB, first, last); break;
    default: runStep<kMixed>(outA, outB, first, last); break;
    }
}

OscDigital3_c::Pair::Pair(OscDigital3_c& a, const float* tablesA, OscDigital3_c& b, const float* tablesB)
    : a_(a),
      b_(b),
      phase_(_mm_set_pd(b.rowPhase[0], a.rowPhase[0])),
      tablesA_(tablesA),
      tablesB_(tablesB),
      tableZoneA_(a.tableZone),
      tableZoneB_(b.tableZone),
      tableA_(WaveROM3_c::tableOf(tablesA, a.tableZone)),
      tableB_(WaveROM3_c::tableOf(tablesB, b.tableZone)),
      zoneA_(a.rowZoneOffset[0]),
      zoneB_(b.rowZoneOffset[0]) {}

// Both oscillators' control step at once, lane by lane the operations of OscDigital3_c::beginStep.
void OscDigital3_c::Pair::beginStep(int step) {
    const OscDigital3_c& a = a_;
    const OscDigital3_c& b = b_;
    amp_ = _mm_set_ps(0.0f, 0.0f, b.amplitudeBuffer[step], a.amplitudeBuffer[step]);

    // The rest follows from the pitch values (tables and increments) and the symmetry values (the
    // table position's shape) alone: each part is worked out again only when its values differ (bit
    // for bit) from the previous step's.
    const __m128 inputs =
        _mm_set_ps(b.symmetryBuffer[step], a.symmetryBuffer[step], b.pitchBuffer[step], a.pitchBuffer[step]);
    const int same = primed_ ? _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(inputs), _mm_castps_si128(lastInputs_)))
                             : 0;
    lastInputs_ = inputs;
    primed_ = true;
    if ((same & 0x00FF) != 0x00FF) pitchStep(inputs);
    if ((same & 0xFF00) != 0xFF00) symmetryStep(inputs);
}

void OscDigital3_c::Pair::pitchStep(__m128 inputs) {
    const OscDigital3_c& a = a_;
    const OscDigital3_c& b = b_;
    // Pitch, limited to -1..1 (a NaN gives -1); a table changes only when it crosses a zone.
    __m128 m = _mm_movelh_ps(inputs, _mm_setzero_ps());
    m = _mm_min_ps(_mm_max_ps(m, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128i zone = _mm_cvttps_epi32(_mm_mul_ps(m, _mm_set1_ps(16.01f)));
    const int zoneA = _mm_cvtsi128_si32(zone);
    const int zoneB = _mm_cvtsi128_si32(_mm_shuffle_epi32(zone, 1));
    if (zoneA != zoneA_) {
        zoneA_ = zoneA;
        float ignored = 1.0f;
        const int z = a.waveSet->lookupZone(a.waveSetIndex, zoneA * 3 + a.baseKey, &ignored);
        if (z >= 0) {
            tableZoneA_ = z;
            tableA_ = WaveROM3_c::tableOf(tablesA_, z);
        }
    }
    if (zoneB != zoneB_) {
        zoneB_ = zoneB;
        float ignored = 1.0f;
        const int z = b.waveSet->lookupZone(b.waveSetIndex, zoneB * 3 + b.baseKey, &ignored);
        if (z >= 0) {
            tableZoneB_ = z;
            tableB_ = WaveROM3_c::tableOf(tablesB_, z);
        }
    }
    // e^4 approximates 16^m (row 0: the base increment unscaled); at most 1024 per sample.
    const __m128d md = _mm_cvtps_pd(m);
    __m128d e = _mm_add_pd(_mm_mul_pd(md, _mm_set1_pd(0.05362607007876781)), _mm_set1_pd(0.2480732860777168));
    e = _mm_add_pd(_mm_mul_pd(e, md), _mm_set1_pd(0.695218770961068));
    e = _mm_add_pd(_mm_mul_pd(e, md), _mm_set1_pd(1.0));
    const __m128d e2 = _mm_mul_pd(e, e);
    __m128 increment = _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(e2, e2), _mm_set_pd(b.baseIncrement, a.baseIncrement)));
    for (__m128 big = _mm_cmpgt_ps(increment, _mm_set1_ps(1024.0f)); (_mm_movemask_ps(big) & 3) != 0;
         big = _mm_cmpgt_ps(increment, _mm_set1_ps(1024.0f))) {
        increment = _mm_or_ps(_mm_and_ps(big, _mm_mul_ps(increment, _mm_set1_ps(0.5f))), _mm_andnot_ps(big, increment));
    }
    increment_ = _mm_cvtps_pd(increment);
}

void OscDigital3_c::Pair::symmetryStep(__m128 inputs) {
    const OscDigital3_c& a = a_;
    const OscDigital3_c& b = b_;
    // Symmetry u in 0.05..1.95 (a NaN gives 0.05): split 512 u, slopes 1/u and 1/(2 - u), all four
    // reciprocals in one division. u = 1 (split 512, slopes 1) leaves the table position the phase.
    __m128 u = _mm_movehl_ps(_mm_setzero_ps(), inputs);
    u = _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(0.95f)), _mm_set_ps(0.0f, 0.0f, b.symmetryOffset, a.symmetryOffset));
    u = _mm_min_ps(_mm_max_ps(u, _mm_set1_ps(0.05f)), _mm_set1_ps(1.95f));
    const int atMost1 = _mm_movemask_ps(_mm_cmple_ps(u, _mm_set1_ps(1.0f))) & 3;
    const int atLeast1 = _mm_movemask_ps(_mm_cmpge_ps(u, _mm_set1_ps(1.0f))) & 3;
    shape_ = (atMost1 & atLeast1) == 3 ? kUndistorted : atMost1 == 3 ? kLower : atLeast1 == 3 ? kHigher : kMixed;
    split_ = _mm_mul_pd(_mm_cvtps_pd(u), _mm_set1_pd(512.0));
    const __m128 slopes = _mm_div_ps(_mm_set1_ps(1.0f), _mm_movelh_ps(u, _mm_sub_ps(_mm_set1_ps(2.0f), u)));
    slopeA_ = _mm_cvtps_pd(slopes);
    slopeB_ = _mm_cvtps_pd(_mm_movehl_ps(slopes, slopes));
}

void OscDigital3_c::Pair::finish() {
    a_.rowPhase[0] = _mm_cvtsd_f64(phase_);
    b_.rowPhase[0] = _mm_cvtsd_f64(_mm_unpackhi_pd(phase_, phase_));
    a_.rowZoneOffset[0] = zoneA_;
    b_.rowZoneOffset[0] = zoneB_;
    a_.tableZone = tableZoneA_;
    b_.tableZone = tableZoneB_;
}

void OscDigital3_c::renderPair(OscDigital3_c& a, float* outA, OscDigital3_c& b, float* outB, int start, int end) {
    if (end > kMaxBlock) end = kMaxBlock;
    if (start < 0 || start >= end || outA == nullptr || outB == nullptr) return;
    // One beginRead per wave set and index: both oscillators may read the same tables.
    const float* const tablesA = a.waveSet->beginRead(a.waveSetIndex);
    const float* const tablesB =
        b.waveSet == a.waveSet && b.waveSetIndex == a.waveSetIndex ? tablesA : b.waveSet->beginRead(b.waveSetIndex);
    if (tablesA == nullptr || tablesB == nullptr) return;
    Pair pair(a, tablesA, b, tablesB);
    // One buffer: a's sample is added first, then b's, as two block passes would.
    for (int first = start; first < end; first += 8) {
        pair.beginStep(first >> 3);
        pair.renderStep(outA, outB, first, first + 8 < end ? first + 8 : end);
    }
    pair.finish();
}

int OscDigital3_c::zoneForKey(int key) const {
    float ignored = 1.0f;
    return waveSet != nullptr ? waveSet->lookupZone(waveSetIndex, key, &ignored) : -1;
}

const float* OscDigital3_c::getCurrentTable() const {
    return waveSet != nullptr && tableZone >= 0 ? waveSet->getMixedTable(waveSetIndex, tableZone) : nullptr;
}

float* OscDigital3_c::beginBlock(int& count) {
    if (count > kMaxBlock) count = kMaxBlock;
    return openOutput(count);
}

void OscDigital3_c::endBlock() { closeOutput(); }
