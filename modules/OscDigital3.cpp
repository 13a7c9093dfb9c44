#include "modules/OscDigital3.h"

#include "engine/NoteFreqTable.h"
#include "framework/Support.h"
#include "modules/WaveROM3.h"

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
    const float* table = waveSet->lookupWaveTable(waveSetIndex, key, &factor);
    if (table != nullptr) currentTable = table;
    baseIncrement *= factor;
    for (int r = 0; r < kMaxRows; ++r) rowZoneOffset[r] = 0;
    if (!keepState) {
        const double start = p[kFreeRun].getBool() ? static_cast<double>(randomInt() % kTableLength)
                                                   : static_cast<double>(p[kPhase].getFloat()) * kTableLength;
        for (int r = 0; r < kMaxRows; ++r) rowPhase[r] = start;
    }
    symmetryOffset = 2.0f * p[kPulseWidth].getFloat() - 0.95f;
}

bool OscDigital3_c::processPlain(int count, int row) {
    if (!prepared || outSamples == nullptr || currentTable == nullptr || row < 0 || row >= kMaxRows) return false;
    if (count > kMaxBlock) count = kMaxBlock;

    constexpr int mask = kTableLength - 1;
    double phase = rowPhase[row];
    int zoneOffset = rowZoneOffset[row];
    const float rowIncrement = baseIncrement * rowFactor;
    const float* table = currentTable;
    float* const out = outSamples;

    for (int start = 0, step = 0; start < count; start += 8, ++step) {
        // Once per control step: amplitude, pitch (zone and increment) and symmetry.
        const float amp = amplitudeBuffer[step];
        float m = pitchBuffer[step];
        m = m >= -1.0f ? (m > 1.0f ? 1.0f : m) : -1.0f;  // also catches NaN
        const int zone = static_cast<int>(m * 16.01f);
        if (zone != zoneOffset) {
            zoneOffset = zone;
            float ignored = 1.0f;
            const float* t = waveSet->lookupWaveTable(waveSetIndex, zone * 3 + baseKey, &ignored);
            if (t != nullptr) table = t;
        }
        // e^4 approximates 16^m: a pitch value of 1.0 is four octaves.
        const double md = m;
        const double e = ((md * 0.05362607007876781 + 0.2480732860777168) * md + 0.695218770961068) * md + 1.0;
        const double e2 = e * e;
        float increment = static_cast<float>(e2 * e2 * rowIncrement);
        while (increment > 1024.0f) increment *= 0.5f;

        float u = symmetryBuffer[step] * 0.95f + symmetryOffset;
        u = u >= 0.05f ? (u > 1.95f ? 1.95f : u) : 0.05f;
        const double split = 512.0 * u;
        const double slopeA = 1.0f / u;
        const double slopeB = 1.0f / (2.0f - u);

        const int end = start + 8 < count ? start + 8 : count;
        for (int n = start; n < end; ++n) {
            if (phase >= 1024.0) {
                phase -= 1024.0;
                setSyncBit(row, n);
            }
            // The first half of the table spans the cycle up to the split, the second half the rest.
            const double t = phase < split ? phase * slopeA : (phase - split) * slopeB + 512.0;
            const int i = static_cast<int>(t);  // t >= 0: truncation is the floor
            const float frac = static_cast<float>(t - i);
            out[n] += ((1.0f - frac) * table[i & mask] + frac * table[(i + 1) & mask]) * amp;
            phase += increment;
        }
    }
    rowPhase[row] = phase;
    rowZoneOffset[row] = zoneOffset;
    currentTable = table;
    return true;
}
