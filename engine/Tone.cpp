/*
 * Implements a voice that binds to the synth core and a global module, takes note, velocity, key
 * and pressure values at note start, and drives a modulation matrix that adds to or scales
 * destination cells from source cells. connect must run before noteOn, which loads the global
 * parameter set of the clamped instrument, and noteOn before compileMatrix, which reads each
 * slot's source and destination from that set. compileMatrix sorts the slots that are on into four
 * route lists: added or scaled destination, changing per block or per control step. Each block,
 * applyBlockModulations runs the block lists and snapshots the destination block and amounts. Each
 * control step, beginControlStep restores those snapshots before applying the step lists, so step
 * modulations never pile up across steps.
 */
#include "engine/Tone.h"

#include <cmath>

#include <xmmintrin.h>

#include "engine/Instrument.h"
#include "engine/NoteFreqTable.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"

namespace {

float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Tone_c::Tone_c(bool multiplicative) : multiplicativeList(multiplicative) {
    // Every destination starts at dummyDestination and every source at constantSource, so routes
    // compiled before registration still read and write real cells.
    for (Destination& d : destinations) d = Destination{&dummyDestination, 0, 0, 0};
    for (Source& s : sources) s = Source{&constantSource, 0, 0};
}

Tone_c::~Tone_c() = default;

void Tone_c::setSampleRate(float rate) {
    PartGroup_c::setSampleRate(rate);
    // The coefficient falls as the rate rises: at 48000 it is about 0.029. The bounds bind below
    // 5600 and above 560000.
    smoothingCoefficient = clampFloat(1400.0f * invSampleRate, 0.0025f, 0.25f);
}

void Tone_c::connect(SynthCore_c* synthCore, Part_c* global, int index, float* block, float* snapshot,
                     int bytes, int amountBytes) {
    // A rejected call changes no field. A byte count of 0 accepts null buffers, since the step
    // copies then move nothing.
    if (synthCore == nullptr || global == nullptr) return;
    if (bytes != 0 && (block == nullptr || snapshot == nullptr)) return;
    if (bytes < 0 || bytes > kMaxBlockBytes) return;
    synth = synthCore;
    globalModule = global;
    voiceIndex = index;
    destinationBlock = block;
    destinationSnapshot = snapshot;
    blockBytes = bytes;
    const int maxAmountBytes = static_cast<int>(sizeof(amountSnapshot));
    // Clamped to the snapshot array's size so the per-block and per-step copies cannot run past
    // it.
    amountSnapshotBytes = amountBytes < 0 ? 0 : (amountBytes > maxAmountBytes ? maxAmountBytes : amountBytes);
    setOwner(synthCore);
}

bool Tone_c::render(int) { return false; }

float* Tone_c::getAmountCell(int i) { return i >= 0 && i < kAmountCellCount ? &amountCells[i] : nullptr; }

// pressure is always the sum of the poly and channel parts, whichever setter ran last.
void Tone_c::setPolyPressure(float value) {
    polyPressure = value;
    pressure = value + channelPressure;
}

void Tone_c::setChannelPressure(float value) {
    channelPressure = value;
    pressure = polyPressure + value;
}

float* Tone_c::getDestination(int i) { return i >= 0 && i < kDestinationCount ? destinations[i].cell : nullptr; }

void Tone_c::registerDestination(int i, float* cell, int flagA, int flagB, int flagC) {
    if (i < 0 || i >= kDestinationCount || cell == nullptr) return;
    destinations[i] = Destination{cell, static_cast<std::uint8_t>(flagA), static_cast<std::uint8_t>(flagB),
                                  static_cast<std::uint8_t>(flagC)};
}

void Tone_c::registerSource(int i, const float* cell, int flagA, int flagB) {
    if (i < 0 || i >= kSourceCount || cell == nullptr) return;
    sources[i] = Source{cell, static_cast<std::uint8_t>(flagA), static_cast<std::uint8_t>(flagB)};
}

const Tone_c::Destination& Tone_c::destinationEntry(int i) const {
    // Out-of-range indexes clamp to the first or last entry, unlike getDestination, which returns
    // null.
    return destinations[i < 0 ? 0 : (i >= kDestinationCount ? kDestinationCount - 1 : i)];
}

const Tone_c::Source& Tone_c::sourceEntry(int i) const {
    return sources[i < 0 ? 0 : (i >= kSourceCount ? kSourceCount - 1 : i)];
}

// ---- What the voice reads from its synth.

int Tone_c::synthInstrumentCount() const { return synth != nullptr ? synth->getNumInstruments() : 0; }

Instrument_c* Tone_c::synthInstrument(int index) const {
    return synth != nullptr ? synth->getInstrumentClamped(index) : nullptr;
}

float Tone_c::synthVelocityCurve() const {
    // Without a synth this gives 0, which noteOn treats as the linear velocity curve.
    return synth != nullptr ? synth->getSynGlo().getNormalized(0, SynGlo_c::kVelCurve) : 0.0f;
}

void Tone_c::synthBendRanges(int index, float& up, float& down) const {
    // Without a synth, up and down keep the caller's values, so noteOn's defaults stay.
    if (synth == nullptr) return;
    SynGloIns_c& settings = synth->getSynGloIns();
    up = static_cast<float>(settings.getValue(index, SynGloIns_c::kPitchBendUp));
    down = static_cast<float>(settings.getValue(index, SynGloIns_c::kPitchBendDown));
}

float Tone_c::synthSemitoneScale() const {
    NoteFreqTable_c* table = synth != nullptr ? synth->getTuningTable() : nullptr;
    return table != nullptr ? table->getSemitoneScale() : 1.0f;
}

// ---- Note start.

void Tone_c::noteOn(int index, NoteC_c played, bool keepState, bool legato) {
    if (synth == nullptr) return;
    Instrument_c* target = nullptr;
    const int count = synthInstrumentCount();
    if (count > 0) {
        // With no instruments the index is kept as given and the voice has no instrument.
        index = index < 0 ? 0 : (index >= count ? count - 1 : index);
        target = synthInstrument(index);
    }
    instrumentIndex = index;
    instrument = target;
    note = played.note;
    velocity = played.velocity;
    channel = played.channel;
    globalParameters = nullptr;
    globalParameterCount = 0;
    // An empty set leaves globalParameterCount at 0, which makes compileMatrix turn every slot
    // off.
    if (globalModule != nullptr && globalModule->getParameterSet() != nullptr) {
        globalParameters = globalModule->getParameterSet()->getParameters(index);
        if (globalParameters != nullptr) globalParameterCount = globalModule->getParameterSet()->getCount();
    }
    stepCounter = 0;

    // Maps note 0..127 onto -1..1 as note * 2/127 - 1: note 0 gives -1, 127 gives 1, 60 about
    // -0.055.
    keyLinear = static_cast<float>(note) * 0.007874016f * 2.0f - 1.0f;
    // Keeps the sign but bends the curve: 0.5 gives 0.5, 0.25 gives 0.125, 1 gives 2, clamped to
    // 1.
    keySquared = clampFloat(std::fabs(keyLinear) * keyLinear * 2.0f, -1.0f, 1.0f);
    // Note 72 gives 12/48 = 0.25, note 48 gives -0.25.
    keyPitch = static_cast<float>(note - 60) * 0.020833334f;

    // Velocity curve: linear at VelCurve 0, exponential at 9 (127 -> 1.0, 107 -> about 0.37).
    const float u = clampFloat(synthVelocityCurve(), 0.0f, 1.0f);
    const float v = static_cast<float>(velocity);
    // Blends the two curves by u. At u = 0.5, velocity 64 gives 0.5 * exp(-3.15) + 0.5 * 64/127,
    // about 0.273.
    velocityValue = u * std::exp((v - 127.0f) * 0.05f) + (1.0f - u) * v * 0.007874016f;
    velocityBipolar = 2.0f * velocityValue - 1.0f;

    setChannelPressure(instrument != nullptr ? instrument->getChannelPressure() : 0.0f);
    setPolyPressure(0.0f);
    // The smoothed pressure starts at the new value, so it does not glide from the previous note.
    smoothedPressure = pressure;
    notePolarity = instrument != nullptr ? instrument->getNotePolarity() : 1.0f;

    // Modules get a clamped copy; the voice's own note, velocity and channel keep the values as
    // played.
    Note_c forModules(played.note, played.velocity);
    forModules.clampAny();
    PartGroup_c::noteOn(index, forModules, keepState, legato);

    float up = 2.0f;
    float down = -1.0f;
    synthBendRanges(index, up, down);
    bendUp = up * 0.02083333f;
    bendDown = down * 0.02083333f;
    // Any negative down range (the default -1 when there is no synth) takes the up range. A down
    // range of 0 stays 0. With up 12, both become 0.25 before scaling.
    if (bendDown < -1e-7f) bendDown = bendUp;  // "link"
    // Without a tuning table the scale is 1, leaving the ranges as computed.
    const float scale = synthSemitoneScale();
    bendUp *= scale;
    bendDown *= scale;
}

void Tone_c::stepInstrumentControllers() {
    if (instrument != nullptr) instrument->nextControllerStep();
}

// ---- Modulation matrix.

bool Tone_c::slotIsOn(int slot) const {
    // A slot is on only inside the compiled count and with both indexes valid, as compileMatrix
    // stores -1 for the others.
    return slot >= 0 && slot < compiledSlots && slotSource[slot] >= 0 && slotDestination[slot] >= 0;
}

bool Tone_c::slotChangesPerBlock(int slot, int depth) const {
    // Past depth 6 a slot counts as per block, which stops the recursion on depth chains that
    // loop.
    if (depth > 6) return true;
    // A source with flagA clear makes the slot per step. Otherwise the slot is per step as soon as
    // any slot on its depth cell is per step.
    if (!sources[slotSource[slot]].flagA) return false;
    if (slot < compiledDepthCount) {
        const int depthDestination = compiledFirstDepth + slot;
        for (int i = 0; i < compiledSlots; ++i) {
            if (slotIsOn(i) && slotDestination[i] == depthDestination && !slotChangesPerBlock(i, depth + 1)) {
                return false;
            }
        }
    }
    return true;
}

void Tone_c::compileMatrix(int firstSource, int firstAmount, int firstDestination, int firstDepthDestination,
                           int slotCount, int depthDestinationCount) {
    (void)firstAmount;  // the voice copies the amounts into the working cells every block
    // Counts per list. Clearing every route to null sources ends each apply loop at the first
    // unused entry.
    int used[kListKinds] = {};
    for (auto& list : routes) {
        for (Route& r : list) r = Route{nullptr, nullptr, nullptr};
    }
    // Each slot owns amountCells[j], so no more slots than amount cells.
    compiledSlots = slotCount < 0 ? 0 : (slotCount > kAmountCellCount ? kAmountCellCount : slotCount);
    compiledFirstDepth = firstDepthDestination;
    compiledDepthCount = depthDestinationCount < 0 ? 0 : depthDestinationCount;
    if (compiledDepthCount > compiledSlots) compiledDepthCount = compiledSlots;
    // For example, sources from 10 and destinations from 20 with 8 slots need 28 parameters.
    // Otherwise no slot is compiled and all lists stay empty.
    const int lastNeeded = (firstSource > firstDestination ? firstSource : firstDestination) + compiledSlots;
    if (globalParameters == nullptr || firstSource < 0 || firstDestination < 0 || lastNeeded > globalParameterCount) {
        compiledSlots = 0;
        return;
    }
    for (int j = 0; j < compiledSlots; ++j) {
        const int source = globalParameters[firstSource + j].getValue();
        const int destination = globalParameters[firstDestination + j].getValue();
        // An out-of-range source or destination turns the slot off instead of clamping it.
        const bool on = source >= 0 && source < kSourceCount && destination >= 0 && destination < kDestinationCount;
        slotSource[j] = on ? source : -1;
        slotDestination[j] = on ? destination : -1;
        slotLevel[j] = 0;
    }

    // Levels: a slot that modulates another slot's depth runs before it; chains stop at kMaxLevel.
    int highest = 0;
    // Repeats until stable. A slot aimed at slot k's depth cell gets slotLevel[k] + 1. If slot 2
    // drives slot 0's depth, slot 2 gets level 1. The cap at kMaxLevel makes loops settle.
    for (bool changed = true; changed;) {
        changed = false;
        for (int j = 0; j < compiledSlots; ++j) {
            if (!slotIsOn(j)) continue;
            const int k = slotDestination[j] - compiledFirstDepth;
            if (k < 0 || k >= compiledDepthCount) continue;
            int level = slotLevel[k] + 1;
            if (level > kMaxLevel) level = kMaxLevel;
            if (level != slotLevel[j]) {
                slotLevel[j] = level;
                changed = true;
            }
        }
    }
    for (int j = 0; j < compiledSlots; ++j) {
        if (slotIsOn(j) && slotLevel[j] > highest) highest = slotLevel[j];
    }

    // Higher levels are listed first, so a depth modulator runs before the slot whose amount it
    // changes.
    for (int level = highest; level >= 0; --level) {
        for (int j = 0; j < compiledSlots; ++j) {
            if (!slotIsOn(j) || slotLevel[j] != level) continue;
            const Destination& d = destinations[slotDestination[j]];
            const bool perBlock = slotChangesPerBlock(j, 0);
            int kind;
            if (d.flagA) {
                kind = perBlock ? kBlockAdded : kStepAdded;
            } else {
                kind = perBlock ? kBlockScaled : kStepScaled;
            }
            // When a list is full the slot is left out without notice.
            if (used[kind] >= kListCapacity) continue;
            // The route reads amountCells[j] rather than the parameter, so amounts copied in each
            // block take effect.
            routes[kind][used[kind]++] = Route{sources[slotSource[j]].cell, &amountCells[j], d.cell};
        }
    }
}

namespace {

// Copies a small block of floats (the destination block or the amount cells, a few dozen bytes)
// without a library call. Two ways, by how the source was written:
//
// copyStored: one float at a time, for cells just written one by one (or in pairs): a wider load
// of them would wait for those stores to reach the cache instead of taking their values on the way
// (some 15 cycles per load). The empty asm keeps the compiler from turning it into vector copies.
inline void copyStored(float* to, const float* from, int count) {
    for (int i = 0; i < count; ++i) {
        to[i] = from[i];
        __asm__ volatile("" ::: "memory");
    }
}

// copySettled: four at a time, the last four overlapping the ones before when the count is not a
// multiple of four, for a source written a while ago (the snapshots, taken once per block and read
// every control step).
inline void copySettled(float* to, const float* from, int count) {
    if (count >= 4) {
        // For a count of 6 the loop copies 0..3 and the final store copies 2..5. For 4 the loop is
        // skipped and the final store copies 0..3.
        for (int i = 0; i < count - 4; i += 4) _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
        _mm_storeu_ps(to + count - 4, _mm_loadu_ps(from + count - 4));
        return;
    }
    if (count >= 1) to[0] = from[0];
    if (count >= 2) to[1] = from[1];
    if (count >= 3) to[2] = from[2];
}

inline void applyAdded(const Tone_c::Route* r) {
    // Stops at the first route with a null source, the end marker set by compileMatrix.
    for (; r->source != nullptr; ++r) *r->destination += *r->source * *r->amount;
}

inline void applyScaled(const Tone_c::Route* r) {
    // The destination is multiplied by 1 + source * amount: a product of 0 leaves it unchanged, -1
    // zeroes it.
    for (; r->source != nullptr; ++r) *r->destination *= *r->source * *r->amount + 1.0f;
}

}  // namespace

void Tone_c::applyBlockModulations() {
    // Added routes run before scaled ones, so scaling applies to the summed value.
    applyAdded(routes[kBlockAdded]);
    applyScaled(routes[kBlockScaled]);
    // The snapshots only serve the per-step routes: without them the steps leave the block as it is.
    if (!hasStepRoutes()) return;
    // Snapshots are taken after the block routes, so each control step starts from the
    // block-modulated values.
    copyStored(destinationSnapshot, destinationBlock, blockBytes / static_cast<int>(sizeof(float)));
    copyStored(amountSnapshot, amountCells, amountSnapshotBytes / static_cast<int>(sizeof(float)));
}

void Tone_c::beginControlStep() {
    // The step counter advances even when there are no step routes.
    advanceControlStep();
    if (!hasStepRoutes()) return;
    copySettled(destinationBlock, destinationSnapshot, blockBytes / static_cast<int>(sizeof(float)));
    copySettled(amountCells, amountSnapshot, amountSnapshotBytes / static_cast<int>(sizeof(float)));
    applyAdded(routes[kStepAdded]);
    applyScaled(routes[kStepScaled]);
}
