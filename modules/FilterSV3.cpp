/*
 * Runs a state-variable filter in one voice, with an optional FM input, over cutoff, resonance and
 * amplitude buffers that hold one value per control step. parametersChanged turns the parameters
 * into atomics. The audio thread reads those atomics, and so does the display. prepare leaves the
 * filter unprepared until the control buffers and a usable sample rate are present. Until then
 * nothing renders. process runs one filter alone. groupInputs and renderGroup let the pair queue
 * run up to four filters in one loop into one output.
 */
#include "modules/FilterSV3.h"

#include <cmath>

namespace {
// Eight type names of four characters each.
const char kTypeList[] = "LP12LP24HP12HP24BP12BP24BR12BR24";
}

FilterSV3_c::FilterSV3_c() = default;

FilterSV3_c::~FilterSV3_c() = default;

void FilterSV3_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kParameterCount, 200);
    if (p == nullptr) return;
    p[kOffOn].defineSwitch("OffOn", 1);
    p[kType].defineEnum("Type ", "", 1, 8, 4, 1, kTypeList, nullptr);
    p[kCutoff].define("Cutoff", "Hz", 4.0f, 40, 20000, 0, 20000, 0);
    p[kResonance].define("Resonance", "", 0.0f, 0, 100, 0, 0, 0);
    p[kRoutBal].define("RoutBal", "", 0.0f, -100, 100, 2, 0, 0);
    p[kCutKeyF].define("Cut KeyF", "", 0.0f, 0, 100, 2, 0, 0);
    endDefinition();
}

std::int32_t FilterSV3_c::getModuleId() { return kModuleId; }

void FilterSV3_c::setSampleRate(float rate) {
    // The kernel gets the rate before the base class does, so anything the base class sets up from
    // the rate finds the kernel already updated.
    kernel_.setSampleRate(rate);
    VariatorTone_c::setSampleRate(rate);
}

void FilterSV3_c::prepare() {
    VariatorTone_c::prepare();
    // A missing control buffer or too low a rate clears prepared. render, process and groupInputs
    // then do nothing.
    if (cutoffBuffer == nullptr || resonanceBuffer == nullptr || amplitudeBuffer == nullptr ||
        !(sampleRate > kMinPreparedRate)) {
        prepared = false;
    }
}

void FilterSV3_c::setControlBuffers(const float* cutoff, const float* resonanceValues,
                                    const float* amplitude, const float* pan) {
    cutoffBuffer = cutoff;
    resonanceBuffer = resonanceValues;
    amplitudeBuffer = amplitude;
    panBuffer = pan;
    // Reinitialisation waits until a sample rate has been set.
    if (sampleRate > 0.0f) reinit();
}

void FilterSV3_c::startNote(int set, Note_c note, bool keepState) {
    VariatorTone_c::startNote(set, note, keepState);
    // The kernel state carries over when keepState is set. Every other note start clears it.
    if (!keepState) kernel_.resetState();
}

void FilterSV3_c::parametersChanged(int, int, int) {
    const Parameter_c* p = currentParameters;
    if (p == nullptr) return;
    // 5e-5 makes 20000 Hz a ratio of 1, which stores logCutoff 1. 10000 Hz gives a ratio of 0.5
    // and 1 - ln 2 x 0.18033688 = 0.875, so each halving of the cutoff lowers the value by 0.125.
    float ratio = p[kCutoff].getFloat() * 5e-5f;
    applyKeyTracking(ratio, p[kCutKeyF].getFloat());
    // This clamp also catches NaN and non-positive ratios from key tracking, which keeps the log
    // finite.
    if (!(ratio > 1e-9f)) ratio = 1e-9f;
    logCutoff.store(1.0f - std::log(1.0f / ratio) * 0.18033688f, std::memory_order_relaxed);
    resonance.store(p[kResonance].getFloat() * 0.01f, std::memory_order_relaxed);
    filterType.store(p[kType].getValue(), std::memory_order_relaxed);
}

void FilterSV3_c::render(const float* in, const float* fm, float* out, int count) {
    if (!prepared) return;
    // The type is read from its atomic at each block, so a change made on the UI thread takes
    // effect at the next block.
    kernel_.setType(filterType.load(std::memory_order_relaxed));
    kernel_.process(in, fm, out, count, cutoffBuffer, resonanceBuffer, amplitudeBuffer);
}

void FilterSV3_c::process(int count) {
    if (!prepared || count <= 0) return;
    const float* in = readMono(input, count);
    if (in == nullptr) return;
    int fmCount = count;
    const float* fm = fmInput ? readMono(inputRight, fmCount) : nullptr;
    // FM is used only when the right input supplies a full block. Otherwise the plain kernel runs.
    if (fm != nullptr && fmCount < count) fm = nullptr;
    float* out = beginMonoWrite(output, count);
    if (out == nullptr) return;
    setBusy(true);
    render(in, fm, out, count);
    setBusy(false);
    endMonoWrite(output);
}

bool FilterSV3_c::groupInputs(int count, const float*& in, const float*& fm) {
    in = fm = nullptr;
    // The same checks as process. A false result makes the queue call process itself.
    if (!prepared || count <= 0) return false;
    int n = count;
    in = readMono(input, n);
    // A short input block cannot join a group.
    if (in == nullptr || n != count) return false;
    // As process does it: without count samples of FM input the plain kernel runs.
    int fmCount = count;
    fm = fmInput ? readMono(inputRight, fmCount) : nullptr;
    if (fm != nullptr && fmCount < count) fm = nullptr;
    return true;
}

void FilterSV3_c::renderGroup(FilterSV3_c* const filters[], const float* const inputs[], const float* const fms[],
                              const FilterSV3Kernel_c::Controls* const values[], int n, int count) {
    if (n <= 0 || n > 4 || count <= 0) return;
    FilterSV3_c* const first = filters[0];
    bool together = true;
    // A group renders together only if every filter is prepared and shares the first filter's
    // output.
    for (int i = 0; i < n; ++i) together = together && filters[i]->prepared && filters[i]->output == first->output;
    if (!together) {
        for (int i = 0; i < n; ++i) renderGroup(&filters[i], &inputs[i], &fms[i], &values[i], 1, count);
        return;
    }
    if (!first->prepared) return;
    int m = count;
    // The shared output is opened once for the whole group. Every kernel writes into this one
    // buffer.
    float* out = first->beginMonoWrite(first->output, m);
    if (out == nullptr) return;
    FilterSV3Kernel_c* kernels[4] = {};
    for (int i = 0; i < n; ++i) {
        filters[i]->setBusy(true);
        kernels[i] = &filters[i]->kernel_;
        kernels[i]->setType(filters[i]->filterType.load(std::memory_order_relaxed));
    }
    // The quad kernel is tried only for four filters. When it is not taken, the filters run in
    // pairs, and an odd filter runs alone: three filters run as the pair 0 and 1, then filter 2.
    if (n == 4 && FilterSV3Kernel_c::processQuad(kernels, inputs, fms, values, out, m)) {
        // done
    } else {
        int i = 0;
        for (; i + 1 < n; i += 2) {
            FilterSV3Kernel_c::processPair(*kernels[i], inputs[i], fms[i], *values[i], *kernels[i + 1], inputs[i + 1],
                                           fms[i + 1], *values[i + 1], out, m);
        }
        if (i < n) {
            const FilterSV3Kernel_c::Controls& c = *values[i];
            kernels[i]->process(inputs[i], fms[i], out, m, c.cutoff, c.resonance, c.amplitude);
        }
    }
    // The busy flags clear only after every kernel has finished, and then the output is closed
    // once.
    for (int i = 0; i < n; ++i) filters[i]->setBusy(false);
    first->endMonoWrite(first->output);
}

float FilterSV3_c::getDisplayValue(int which) {
    // 0 gives the log cutoff and 1 the resonance (0..1); any other index gives 0.
    if (which == 0) return logCutoff.load(std::memory_order_relaxed);
    if (which == 1) return resonance.load(std::memory_order_relaxed);
    return 0.0f;
}
