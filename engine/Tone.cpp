#include "engine/Tone.h"

#include <cmath>
#include <cstring>

#include "framework/Parameter.h"
#include "framework/Part.h"

namespace {

float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Tone_c::Tone_c(bool multiplicative) : multiplicativeList(multiplicative) {
    for (Destination& d : destinations) d = Destination{&dummyDestination, 0, 0, 0};
    for (Source& s : sources) s = Source{&constantSource, 0, 0};
}

Tone_c::~Tone_c() = default;

void Tone_c::setSampleRate(float rate) {
    PartGroup_c::setSampleRate(rate);
    smoothingCoefficient = clampFloat(1400.0f * invSampleRate, 0.0025f, 0.25f);
}

void Tone_c::connect(SynthCore_c* synthCore, Part_c* global, int index, float* block, float* snapshot,
                     int bytes, int amountBytes) {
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
    amountSnapshotBytes = amountBytes < 0 ? 0 : (amountBytes > maxAmountBytes ? maxAmountBytes : amountBytes);

}

bool Tone_c::render(int) { return false; }

float* Tone_c::getAmountCell(int i) { return i >= 0 && i < kAmountCellCount ? &amountCells[i] : nullptr; }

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

const Tone_c::Route* Tone_c::getRoutes(int kind) const {
    return kind >= 0 && kind < kListKinds ? routes[kind] : nullptr;
}

const Tone_c::Destination& Tone_c::destinationEntry(int i) const {
    return destinations[i < 0 ? 0 : (i >= kDestinationCount ? kDestinationCount - 1 : i)];
}

const Tone_c::Source& Tone_c::sourceEntry(int i) const {
    return sources[i < 0 ? 0 : (i >= kSourceCount ? kSourceCount - 1 : i)];
}

// ---- Note start.

void Tone_c::noteOn(int, NoteC_c, bool, bool) {}

void Tone_c::advanceControlStep() {}

// ---- Modulation matrix.

bool Tone_c::slotIsOn(int slot) const {
    return slot >= 0 && slot < compiledSlots && slotSource[slot] >= 0 && slotDestination[slot] >= 0;
}

bool Tone_c::slotChangesPerBlock(int, int) const { return true; }

void Tone_c::compileMatrix(int, int, int, int, int, int) {}

void Tone_c::applyBlockModulations() {}

void Tone_c::beginControlStep() { advanceControlStep(); }
