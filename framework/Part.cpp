/*
 * Part_c forwards parameter access by set and index to a ParaSet_c, which it either creates and
 * owns or shares with other parts through the same pointer. Setters store through the set and then
 * call parameterChanged, which tells the owning host only once prepare has run; getters only read.
 * startNote records the set, note, key factor and velocity factor that applyKeyTracking and
 * applyVelocity later use. Sample rate and tempo changes update derived values and then run
 * reinit, which prepares the part and reports a rate change. Linked pairs, tuning interpolation
 * and tempo-synced note lengths are helpers for derived parts.
 */
#include "framework/Part.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/NoteFreqTable.h"
#include "framework/NormalizedListener.h"
#include "framework/Support.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The 129 frequencies of the tuning table (null until the table has them).
const float* tuningFrequencies(const NoteFreqTable_c* table) { return table != nullptr ? table->frequencies() : nullptr; }

// Note value lengths in quarter-note beats for codes -12..26 (fractions kept as written).
constexpr float kNoteValueBeats[39] = {
    96.0f,   64.0f,  42.6666f, 48.0f,  32.0f, 21.3333f, 24.0f,   16.0f,  10.6666f, 12.0f,
    8.0f,    5.3333f, 6.0f,    4.0f,   2.6666f, 3.0f,   2.0f,    1.3333f, 1.5f,    1.0f,
    0.6666f, 0.75f,  0.5f,     0.3333f, 0.375f, 0.25f,  0.1666f, 0.1875f, 0.125f,  0.0833f,
    0.0625f, 1.25f,  1.75f,    2.25f,  2.5f,  2.75f,    3.25f,   3.5f,   3.75f,
};

}  // namespace

Part_c::Part_c() = default;

// Only the part that created the parameter set deletes it; parts that found it already created in
// the shared slot leave it to that creator.
Part_c::~Part_c() {
    if (ownsParameterSet) delete parameterSet;
    parameterSet = nullptr;
    delete[] linkedPairs;
    delete[] snapshot;
}

// rateRatio is 44100 / rate capped at 1, so 88200 Hz gives 0.5 and 22050 Hz gives 1. reinit then
// re-prepares the part and reports the rate change.
void Part_c::setSampleRate(float rate) {
    PartGroup_c::setSampleRate(rate);
    twoOverRate = safeDivide(2.0f, rate);
    const float ratio = safeDivide(44100.0f, rate);
    rateRatio = ratio < 1.0f ? ratio : 1.0f;
    reinit();
}

void Part_c::suspend() {
    PartGroup_c::suspend();
    // State is cleared only after prepare has run, since before that there is nothing to clear.
    if (prepared) clearState();
}

void Part_c::resume() { PartGroup_c::resume(); }

void Part_c::resetAllParameters() {
    if (parameterSet != nullptr) parameterSet->resetAll();
}

void Part_c::notifyAllChanged(int set) { PartGroup_c::notifyAllChanged(set); }

void Part_c::noteOn(int set, Note_c note, bool keepState, bool legato) {
    PartGroup_c::noteOn(set, note, keepState, legato);
    startNote(set, note, keepState);
}

void Part_c::noteOff(int set, Note_c note) {
    PartGroup_c::noteOff(set, note);
    // noteHeld is set again only by startNote.
    noteHeld = false;
}

void Part_c::kill() { PartGroup_c::kill(); }

// Child parts are reset first. Each set from max(first, 0) up to the smaller of end and the set
// count is then reported with index -1, which notifies the whole set.
void Part_c::resetSets(int first, int end) {
    if (parameterSet == nullptr) return;
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != nullptr) children[i]->resetAllParameters();
    }
    parameterSet->resetRange(first, end);
    const int last = end < parameterSet->getSetCount() ? end : parameterSet->getSetCount();
    for (int s = first < 0 ? 0 : first; s < last; ++s) parameterChanged(s, -1);
}

void Part_c::defineParameters(ParaSet_c**, int) {}

void Part_c::defineSingleParameters(ParaSet_c**) {}

// The first part to call this creates the set, publishes it through *shared and owns it; later
// parts reuse it. It returns null once the set is defined, so only one caller fills in the
// definitions and must then call endDefinition.
Parameter_c* Part_c::beginDefinition(ParaSet_c** shared, int setCount, int count, int versionTimes100) {
    if (shared == nullptr) return nullptr;
    if (*shared == nullptr) {
        *shared = new (std::nothrow) ParaSet_c(getModuleId(), setCount, count);
        parameterSet = *shared;
        ownsParameterSet = parameterSet != nullptr;
    } else {
        parameterSet = *shared;
    }
    if (parameterSet == nullptr || parameterSet->isDefined()) return nullptr;
    Parameter_c* parameters = parameterSet->getParameters(0);
    if (parameters == nullptr) return nullptr;
    // Parameter 0 of set 0 holds the version as a number from 2.00 to 99.00. define stores the
    // clamped default, so a versionTimes100 of 150 is stored as 200.
    parameters[0].define("Version", "", 0.0f, 200, 9900, 2, versionTimes100, 0);
    return parameters;
}

void Part_c::endDefinition() {
    if (parameterSet != nullptr) parameterSet->finishDefinition();
}

void Part_c::clearState() {}

int Part_c::getParameterDataSize(int set) { return parameterSet != nullptr ? parameterSet->getDataSize(set) : 0; }

int Part_c::getParameterData(void* destination, int set) {
    return parameterSet != nullptr ? parameterSet->writeData(destination, set) : 0;
}

Parameter_c* Part_c::getParameter(int set, int index) {
    return parameterSet != nullptr ? parameterSet->getParameter(set, index) : nullptr;
}

void Part_c::setNormalized(int set, int index, float x) {
    if (parameterSet == nullptr) return;
    parameterSet->setNormalized(set, index, x);
    // The change is reported after the value is stored, so listeners read the new value.
    parameterChanged(set, index);
}

float Part_c::getNormalized(int set, int index) {
    return parameterSet != nullptr ? parameterSet->getNormalized(set, index) : 0.0f;
}

void Part_c::setValue(int set, int index, int v) {
    if (parameterSet == nullptr) return;
    parameterSet->setValue(set, index, v);
    parameterChanged(set, index);
}

void Part_c::setMaximum(int set, int index, int max) {
    if (parameterSet != nullptr) parameterSet->setMaximum(set, index, max);
}

void Part_c::setMinimum(int set, int index, int min) {
    if (parameterSet != nullptr) parameterSet->setMinimum(set, index, min);
}

float Part_c::getFloat(int set, int index) { return parameterSet != nullptr ? parameterSet->getFloat(set, index) : 0.0f; }

int Part_c::getValue(int set, int index) { return parameterSet != nullptr ? parameterSet->getValue(set, index) : 0; }

bool Part_c::getBool(int set, int index) { return parameterSet != nullptr && parameterSet->getBool(set, index); }

void Part_c::setBool(int set, int index, bool on) {
    if (parameterSet == nullptr) return;
    parameterSet->setBool(set, index, on);
    parameterChanged(set, index);
}

float Part_c::getDefaultNormalized(int set, int index) {
    return parameterSet != nullptr ? parameterSet->getDefaultNormalized(set, index) : 0.0f;
}

int Part_c::findEnumIndex(int set, int index, const char* name) {
    return parameterSet != nullptr ? parameterSet->findEnumIndex(set, index, name) : 0;
}

float Part_c::getGain(int set, int index) { return parameterSet != nullptr ? parameterSet->getGain(set, index) : 0.0f; }

void Part_c::setString(int set, int index, const char* text) {
    if (parameterSet == nullptr) return;
    parameterSet->setString(set, index, text);
    parameterChanged(set, index);
}

void Part_c::getString(int set, int index, char* out, int len) {
    // The output is emptied first so that callers get "" when there is no parameter set.
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (parameterSet != nullptr) parameterSet->getString(set, index, out, len);
}

void Part_c::getStringObject(int set, int index, std::string& out) {
    out.clear();
    if (parameterSet != nullptr) parameterSet->getStringObject(set, index, out);
}

// The buffer size is not passed, so the callee decides how much is written.
void Part_c::getUnit(int set, int index, char* out) {
    if (out == nullptr) return;
    out[0] = 0;
    if (parameterSet != nullptr) parameterSet->getUnit(set, index, out);
}

void Part_c::getDisplay(int set, int index, char* out, int len) {
    if (out == nullptr || len <= 0) return;
    out[0] = 0;
    if (parameterSet != nullptr) parameterSet->getDisplay(set, index, out, len);
}

void Part_c::getName(int set, int index, char* out) {
    if (out == nullptr) return;
    out[0] = 0;
    if (parameterSet != nullptr) parameterSet->getName(set, index, out);
}

float Part_c::getStep(int index, int direction) {
    return parameterSet != nullptr ? parameterSet->getStep(index, direction) : 0.0f;
}

void Part_c::reportNormalized(int set, int onlyIndex, int index, NormalizedListener_c* listener, int tag) {
    if (listener == nullptr) return;
    // The value is sent when every index was requested (onlyIndex -1), when this index was
    // requested, or when the index itself is -1.
    if (onlyIndex == -1 || onlyIndex == index || index == -1) {
        listener->receiveNormalized(set, tag, getNormalized(set, index));
    }
}

std::int32_t Part_c::getModuleId() { return 0; }

void Part_c::lockParameters(bool locked) {
    if (parameterSet != nullptr) parameterSet->setLocked(locked);
}

float Part_c::getDisplayValue(int) { return 0.0f; }

bool Part_c::isPrepared() { return prepared; }

void Part_c::parametersLoaded() {}

void Part_c::parameterChanged(int set, int index) {
    // Index -1 means every parameter of the set changed. The host hears about changes only after
    // prepare.
    if (index == -1) notifyAllChanged(set);
    if (prepared && owner != nullptr) owner->moduleParameterChanged(this, set, index);
}

void Part_c::parametersChanged(int, int, int) {}

int Part_c::linkedPairCount() const {
    int n = 0;
    // The list ends at its first negative entry.
    if (linkedPairs != nullptr) {
        while (linkedPairs[n] >= 0) ++n;
    }
    return n;
}

// The list is copied together with its negative terminator, and snapshot gets the same size,
// zeroed. If either allocation fails both pointers stay null, so linkedPairCount returns 0 and the
// pair helpers do nothing.
void Part_c::setLinkedPairs(const std::int32_t* list) {
    delete[] linkedPairs;
    delete[] snapshot;
    linkedPairs = nullptr;
    snapshot = nullptr;
    if (list == nullptr) return;
    int n = 0;
    while (list[n] >= 0) ++n;
    linkedPairs = new (std::nothrow) std::int32_t[static_cast<std::size_t>(n) + 1];
    snapshot = new (std::nothrow) std::int32_t[static_cast<std::size_t>(n) + 1];
    if (linkedPairs == nullptr || snapshot == nullptr) {
        delete[] linkedPairs;
        delete[] snapshot;
        linkedPairs = nullptr;
        snapshot = nullptr;
        return;
    }
    std::memcpy(linkedPairs, list, (static_cast<std::size_t>(n) + 1) * sizeof(std::int32_t));
    for (int i = 0; i <= n; ++i) snapshot[i] = 0;
}

// Each entry k names the pair k and k + 1. Upward copies k into k + 1; otherwise k + 1 is copied
// into k. These writes go straight to the set, so parameterChanged is not called.
void Part_c::copyLinkedPairs(int set, bool upward) {
    if (parameterSet == nullptr) return;
    const int n = linkedPairCount();
    for (int i = 0; i < n; ++i) {
        const int k = linkedPairs[i];
        if (upward) {
            parameterSet->setValue(set, k + 1, parameterSet->getValue(set, k));
        } else {
            parameterSet->setValue(set, k, parameterSet->getValue(set, k + 1));
        }
    }
}

// snapshotLinked saves the first or second member of each pair, and restoreLinked writes the saved
// values back to the same members. The snapshot holds one slot per pair.
void Part_c::snapshotLinked(int set, bool second) {
    if (parameterSet == nullptr) return;
    const int n = linkedPairCount();
    for (int i = 0; i < n; ++i) snapshot[i] = parameterSet->getValue(set, linkedPairs[i] + (second ? 1 : 0));
}

void Part_c::restoreLinked(int set, bool second) {
    if (parameterSet == nullptr) return;
    const int n = linkedPairCount();
    for (int i = 0; i < n; ++i) parameterSet->setValue(set, linkedPairs[i] + (second ? 1 : 0), snapshot[i]);
}

void Part_c::startNote(int set, Note_c note, bool) {
    // currentParameters stays null if there is no parameter set, so per-note code sees no
    // parameters.
    currentParameters = nullptr;
    const int s = clampInt(set, 0, kMaxSet);
    note.clamp();
    if (parameterSet == nullptr) return;
    currentSet = s;
    currentNote = note;
    // 0.010416667 is 1/96. applyKeyTracking raises 2 to amount * keyFactor * 8, so with amount 1 a
    // note 12 semitones above keyCenter gives 2^(12/96*8) = 2, one octave per octave.
    keyFactor = static_cast<float>(note.note - keyCenter) * 0.010416667f;
    // p approximates 2^x with x = velocity / 31.75 - 2, so the factor p^4 runs from 1/4 to 4.
    const double x = note.velocity * 0.031496 - 2.0;
    const double p = ((x * 0.000837907344980747 + 0.0155045803798573) * x + 0.173804692740267) * x + 1.0;
    const double p2 = p * p;
    // At velocity 64, x is about 0.016 and the factor is about 1.01.
    velocityFactor = static_cast<float>(p2 * p2);
    currentParameters = parameterSet->getParameters(s);
    // Outputs are routed per note only when setOutput has not fixed them and routeOnStart is set.
    if (!hasOutput && routeOnStart && owner != nullptr) owner->routeModuleOutputs(this, s);
    std::memset(noteState, 0, sizeof(noteState));
    noteHeld = true;
}

void Part_c::reservedSlot1() {}

void Part_c::noteHook(int, int, Note_c) {}

void Part_c::enable() { enabled.store(true, std::memory_order_release); }

void Part_c::disable() {
    enabled.store(false, std::memory_order_release);
    while (busy.load(std::memory_order_acquire)) sleepMs(5);
}

void Part_c::setTempo(float bpm) {
    // The negated test also rejects NaN. Changes of 0.01 BPM or less are ignored to avoid a
    // needless reinit.
    if (!(bpm >= 4.0f)) return;
    const float difference = bpm - tempo;
    if (difference <= 0.01f && difference >= -0.01f) return;
    tempo = bpm;
    invTempo = 1.0f / bpm;
    reinit();
}

void Part_c::setKeyTrackCenter(int note) { keyCenter = clampInt(note, 24, 96); }

void Part_c::applyKeyTracking(float& value, float amount) { value *= std::exp2(amount * keyFactor * 8.0f); }

void Part_c::applyVelocity(float& value, float amount) {
    const float f = velocityFactor;
    // A positive amount blends toward the factor, so amount 1 multiplies by velocityFactor. A
    // negative amount divides instead, so amount -1 divides by it. The result is kept within
    // 0..1e9, and NaN becomes 0.
    if (amount > 0.0f) {
        value *= (f - 1.0f) * amount + 1.0f;
    } else {
        value = safeDivide(value, -(f - 1.0f) * amount + 1.0f);
    }
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1e9f) value = 1e9f;
}

void Part_c::setInput(InBuffer2_c* buffer) { input = buffer; }

void Part_c::setInputRight(InBuffer2_c* buffer) { inputRight = buffer; }

void Part_c::setOutput(InBuffer2_c* left, InBuffer2_c* right) {
    output = left;
    outputRight = right;
    // hasOutput stops startNote from asking the host to route outputs.
    hasOutput = true;
}

void Part_c::setOutputForSet(int set, InBuffer2_c* left, InBuffer2_c* right) {
    // This applies only to the set that was last started.
    if (set != currentSet) return;
    output = left;
    outputRight = right;
}

InBuffer2_c* Part_c::getInput() { return input; }

InBuffer2_c* Part_c::getInputChannel(bool left) { return left ? input : inputRight; }

InBuffer2_c* Part_c::getOutputChannel(bool left) { return left ? output : outputRight; }

void Part_c::reservedSlot2() {}

// Both helpers advance the cursor by one sample. addSample mixes into what is there; writeSample
// overwrites it.
void Part_c::addSample(float*& cursor, float value) { *cursor++ += value; }

void Part_c::writeSample(float*& cursor, float value) { *cursor++ = value; }

void Part_c::prepare() { prepared = true; }

void Part_c::reinit() {
    prepare();
    if (prepared) parametersChanged(kChangeRate, -1, -1);
}

// ---- Non-virtual operations

void Part_c::attach(ModuleHost_c* host, NoteFreqTable_c* table) {
    if (host == nullptr) return;
    owner = host;
    // The four bytes of the module id are stored highest byte first as a terminated text.
    const std::uint32_t id = static_cast<std::uint32_t>(getModuleId());
    idText[0] = static_cast<char>((id >> 24) & 0xFF);
    idText[1] = static_cast<char>((id >> 16) & 0xFF);
    idText[2] = static_cast<char>((id >> 8) & 0xFF);
    idText[3] = static_cast<char>(id & 0xFF);
    idText[4] = 0;
    tuning = table;
}

float Part_c::interpolateFrequency(const float* f, float note) {
    if (f == nullptr) return 0.0f;
    int i = 0;
    // The index is kept within 0..126 so i + 1 stays inside the 129-entry table. A note of 60.5
    // gives the midpoint of f[60] and f[61]. Notes below 0 or above 127 extrapolate from the end
    // segments.
    if (note >= 126.0f) {
        i = 126;
    } else if (note > 0.0f) {
        i = static_cast<int>(note);
    }
    return f[i] + (f[i + 1] - f[i]) * (note - static_cast<float>(i));
}

float Part_c::noteToFrequency(float note) const {
    // Without a tuning table, every note maps to 440 Hz.
    if (tuning == nullptr) return 440.0f;
    return interpolateFrequency(tuningFrequencies(tuning), note);
}

// A sixteenth lasts 15 / bpm seconds, so at 120 BPM four sixteenths take 0.5 s.
float Part_c::sixteenthsToSeconds(float n) const { return n * invTempo * 15.0f; }

float Part_c::noteValueBeats(int code) {
    // Codes outside -12..26 count as one beat; code 7 reads entry 19, which is 1.0.
    if (code < -12 || code > 26) return 1.0f;
    return kNoteValueBeats[code + 12];
}

// At 120 BPM, code 7 (one beat) gives 120 / 60 = 2 Hz.
float Part_c::syncFrequency(int code) const { return tempo / (noteValueBeats(code) * 60.0f); }

// This allocates n + 17 floats and zeroes the first n + 16. It returns null for negative n or a
// failed allocation. The caller owns the buffer and frees it with delete[].
float* Part_c::allocateBuffer(int n) {
    if (n < 0) return nullptr;
    float* buffer = new (std::nothrow) float[static_cast<std::size_t>(n) + 17];
    if (buffer != nullptr) {
        for (int i = 0; i < n + 16; ++i) buffer[i] = 0.0f;
    }
    return buffer;
}
