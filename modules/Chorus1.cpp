/*
 * Runs a mono-in, stereo-out chorus: a delay kernel whose taps are swept by the connected child
 * LFOs. Those LFOs write their value, increment and counter straight into the kernel's cells, and
 * the kernel's segment hook tells them when to advance. Parameter changes only set LFO rates or
 * raise an align flag. Each rendered block, takeOverSettings turns the current parameters into
 * delays and gains before the kernel runs.
 */
#include "modules/Chorus1.h"

#include <algorithm>
#include <cmath>

#include "framework/InBuffer2.h"

Chorus1_c::Chorus1_c() {
    // The kernel keeps this pointer for its callback. LFOs beyond kConnectedLfos become children
    // but feed no kernel cell.
    kernel_.setSegmentHook(&Chorus1_c::onSegmentEnd, this);
    for (int i = 0; i < kConnectedLfos; ++i) {
        Chorus1Kernel_c::LfoCell& c = kernel_.cell(i);
        lfos[i].connectOutput(&c.value, &c.increment, &c.counter);
    }
    for (int i = 0; i < kLfoCount; ++i) setChild(i, &lfos[i]);
}

Chorus1_c::~Chorus1_c() = default;

void Chorus1_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 200);
    if (p == nullptr) return;
    p[kOffOn].defineSwitch("OffOn", 1);
    p[kTime].define("Chorus Time", "ms", 4.0f, 1, 600, 2, 200, 0);
    p[kTimeSpread].define("Chorus TimeSpread", "%", 0.0f, 0, 90, 2, 30, 0);
    p[kSpeed].define("Chorus Speed", "Hz", 4.0f, 20, 4000, 3, 500, 0);
    p[kSpeedSpread].define("Chorus SpeedSpread", "%", 0.0f, 0, 90, 2, 30, 0);
    p[kWet].define("Chorus Wet", "%", 0.0f, 0, 100, 2, 60, 0);
    p[kMode].define("Chorus Mode", "", 0.0f, 0, 1, 0, 0, 0);
    p[kInvert].defineSwitch("Invert Signal", 0);
    p[kDry].define("Chorus Dry", "%", 0.0f, 0, 100, 2, 100, 0);
    p[kStereo].define("Chorus Stereo", "%", 0.0f, 0, 100, 2, 100, 0);
    endDefinition();
}

std::int32_t Chorus1_c::getModuleId() { return kModuleId; }

void Chorus1_c::setSampleRate(float rate) {
    // The line is sized and emptied before the base class sees the rate, so prepare can rely on
    // hasLine.
    kernel_.allocate(rate);
    kernel_.clearState();
    VariatorInst_c::setSampleRate(rate);
}

void Chorus1_c::resume() {
    VariatorInst_c::resume();
    const int set = lfoSet(currentSet);
    if (const Parameter_c* p = parametersFor(set)) updateLfoRates(p, set);
    for (int i = 0; i < kConnectedLfos; ++i) {
        ParaSet_c* ps = lfos[i].getParameterSet();
        // Every resume forces the triangle waveform over whatever the set held; the note-on then
        // starts each LFO.
        if (ps != nullptr) ps->setValue(set, LFOSimp_c::kWaveform, 1);   // "Triang"
        lfos[i].noteOn(set, Note_c(60, 100), false, false);
    }
}

void Chorus1_c::clearState() { kernel_.clearState(); }

void Chorus1_c::prepare() {
    VariatorInst_c::prepare();
    // A rate not above kMinPreparedRate (NaN included) or a missing line leaves the module
    // unprepared, and process passes the input through.
    if (!(sampleRate > kMinPreparedRate) || !kernel_.hasLine()) prepared = false;
}

const Parameter_c* Chorus1_c::parametersFor(int set) const {
    if (currentParameters != nullptr) return currentParameters;
    if (parameterSet == nullptr) return nullptr;
    return parameterSet->getParameters(set >= 0 ? set : 0);
}

int Chorus1_c::lfoSet(int set) const {
    if (currentSet >= 0) return currentSet;
    return set >= 0 ? set : 0;
}

void Chorus1_c::updateLfoRates(const Parameter_c* p, int set) {
    // The LFOs run free: rate in hundredths of Hz, note value " Off ".
    const double speed = p[kSpeed].getFloat();
    const double spread = p[kSpeedSpread].getFloat();
    // Example: speed 2 Hz and spread 0.3 give 200, 140 and 260; the outer rates sit symmetrically
    // around the centre one.
    const double rates[kConnectedLfos] = {100.0 * speed, 100.0 * (1.0 - spread) * speed,
                                          100.0 * (1.0 + spread) * speed};
    for (int i = 0; i < kConnectedLfos; ++i) {
        ParaSet_c* ps = lfos[i].getParameterSet();
        if (ps == nullptr) continue;
        // Truncated, with a little room for the rounding of the stored fractions (0.35 Hz is 35).
        ps->setValue(set, LFOSimp_c::kFrequency, static_cast<int>(std::trunc(rates[i] + 1e-3)));
        ps->setValue(set, LFOSimp_c::kNoteValue, LFOSimp_c::kNoteValueOff);
    }
}

void Chorus1_c::parametersChanged(int reason, int set, int index) {
    const Parameter_c* p = parametersFor(set);
    if (p == nullptr) return;

    // A negative index stands for all parameters, so the rates and the align request are refreshed
    // together.
    if (index == kSpeed || index == kSpeedSpread || index < 0) updateLfoRates(p, lfoSet(set));
    if (index == kMode || index < 0 || reason == kChangeLoaded) alignPending.store(true, std::memory_order_release);
}

void Chorus1_c::takeOverSettings() {
    const Parameter_c* p = parametersFor(currentSet);
    if (p == nullptr) return;
    // Delays are in samples: 20 ms at 48000 Hz gives 960; with spread 0.5 the other taps get 1.615
    // x 960 = 1550.4 and 0.28 x 960 = 268.8.
    const double d = p[kTime].getFloat() * static_cast<double>(sampleRate) * 0.001;
    const double timeSpread = p[kTimeSpread].getFloat();
    kernel_.setDelays(d, (timeSpread * 1.23 + 1.0) * d, (1.0 - timeSpread * 1.44) * d);

    float f = p[kWet].getFloat();
    // Invert flips the sign of the wet gains only; k below uses the magnitude.
    if (p[kInvert].getBool()) f = -f;
    const float stereo = p[kStereo].getFloat();
    const float e = stereo * 0.5f;
    const float h = std::fabs(f);
    // k lowers the gains as wet and stereo grow: wet 1 and stereo 1 give k = 0.38, left wet 0.38,
    // right wet 0, and dry scaled by 0.38.
    const float k = 1.0f - 0.43f * h - 0.19f * h * stereo;
    kernel_.setGains((0.5f + e) * f * k, (0.5f - e) * f * k, p[kDry].getFloat() * k);

    const int mode = p[kMode].getValue();
    kernel_.setFourTaps(mode == 1);
    // A negative lastMode makes the first block count as no mode change.
    const bool modeChanged = lastMode >= 0 && mode != lastMode;
    lastMode = mode;
    // Read before it is exchanged: an exchange at every block costs more than the rest of this.
    const bool align = alignPending.load(std::memory_order_acquire) && alignPending.exchange(false, std::memory_order_acq_rel);
    if (align || modeChanged) kernel_.alignExtraTaps();
}

void Chorus1_c::render(const float* in, float* left, float* right, int count) {
    if (!prepared || count <= 0) return;
    takeOverSettings();
    kernel_.process(in, left, right, count);
}

void Chorus1_c::process(int count) {
    if (count <= 0) return;
    const float* in = readMono(input, count);
    if (in == nullptr) return;
    float* left = nullptr;
    float* right = nullptr;
    // When the output cannot be opened, nothing is written and busy is never set.
    if (!beginStereoWrite(output, count, left, right)) return;
    setBusy(true);
    if (prepared) {
        render(in, left, right, count);
    } else {
        // No line (or a rate the voices do not render at): the summed voices still reach the output.
        for (int i = 0; i < count; ++i) {
            // The input is added to the buffers, not copied over them.
            left[i] += in[i];
            right[i] += in[i];
        }
    }
    setBusy(false);
    endStereoWrite(output);
}

float Chorus1_c::getTailTime() { return 0.01f; }

void Chorus1_c::onSegmentEnd(void* self, int lfo) {
    auto* chorus = static_cast<Chorus1_c*>(self);
    // Indexes outside the connected LFOs are ignored.
    if (lfo >= 0 && lfo < kConnectedLfos) chorus->lfos[lfo].nextSegment();
}
