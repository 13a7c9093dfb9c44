#include "engine/Instrument.h"

Instrument_c::Instrument_c() {
    for (int& n : lastNote) n = -1;
}

Instrument_c::~Instrument_c() { delete[] sustainedNotes; }

void Instrument_c::setSampleRate(float rate) { Part_c::setSampleRate(rate); }
void Instrument_c::resume() { Part_c::resume(); }
void Instrument_c::setTempo(float bpm) { Part_c::setTempo(bpm); }
void Instrument_c::setup(SynthCore_c*, int, int, bool) {}
void Instrument_c::advanceSyncPhases(int) {}
bool Instrument_c::getBarPosition(double&, double&) { return false; }
void Instrument_c::syncPhases() {}
void Instrument_c::queueMidi(int, const std::uint8_t*) {}
void Instrument_c::processInstrument(int) {}
void Instrument_c::processBlock(int) {}
void Instrument_c::processBlockAgain(int) {}
void Instrument_c::setEventsEnabled(bool) {}
void Instrument_c::allNotesOffAndReset() {}
void Instrument_c::handleMidi(const std::uint8_t*, bool) {}
void Instrument_c::setSustain(int, bool) {}
void Instrument_c::handleController(int, int, int) {}
void Instrument_c::forgetKey(NoteC_c) {}
void Instrument_c::setChannelPressure(float) {}
void Instrument_c::smoothControllers(int) {}
void Instrument_c::resetControllerSteps() {}
void Instrument_c::nextControllerStep() {}
void Instrument_c::lastControllerStep() {}
float Instrument_c::getNoteWeight(int) { return 0.0f; }
void Instrument_c::setModWheelEnabled(bool) {}
void Instrument_c::reservedSlot3() {}
void Instrument_c::setAftertouchEnabled(bool) {}
void Instrument_c::setSustainEnabled(bool) {}
void Instrument_c::setTranspose(int) {}
void Instrument_c::setPolyphony(int) {}
int Instrument_c::getPolyphony() { return polyphony; }
int Instrument_c::getFirstNoteFlag(int) { return 0; }
int Instrument_c::getLastNote(int) { return -1; }
void Instrument_c::setFirstNoteFlag(int, int) {}
void Instrument_c::setLastNote(int, int) {}
void Instrument_c::setOutputOffset(int) {}
void Instrument_c::setTickScale(double) {}
int Instrument_c::playNote(NoteC_c, NoteC_c) { return -1; }
void Instrument_c::releaseNote(NoteC_c) {}
void Instrument_c::voiceTaken(int, NoteC_c) {}
void Instrument_c::render(int) {}
void Instrument_c::releaseSustained(int) {}
bool Instrument_c::holdBySustain(NoteC_c) { return false; }
void Instrument_c::allNotesOff(int) {}
void Instrument_c::setTickPhase(double) {}
void Instrument_c::tick() {}
void Instrument_c::updateTickLength() {}
InBuffer2_c* Instrument_c::getOutputBuffer(int) { return nullptr; }
InBuffer2_c* Instrument_c::getSendBuffer(int) { return nullptr; }
void Instrument_c::renderAgain(int) {}
void Instrument_c::renderChunk(int) {}
void Instrument_c::reset() {}
void Instrument_c::noteOn(NoteC_c) {}
void Instrument_c::noteOff(NoteC_c) {}
int Instrument_c::nextChunkLength(int samples) { return samples; }
void Instrument_c::monoRelease(NoteC_c) {}
int Instrument_c::heldVelocity(NoteC_c) { return 0; }
void Instrument_c::setSyncRate(int, double) {}
NoteC_c Instrument_c::getSustainedNote(int) const { return NoteC_c(); }
const Instrument_c::Event& Instrument_c::getEvent(int i) const { return events[i < 0 ? 0 : (i >= kMaxEvents ? kMaxEvents - 1 : i)]; }
float Instrument_c::getController(int) const { return 0.0f; }
float Instrument_c::getTarget(int) const { return 0.0f; }
const float* Instrument_c::getControllerCell(int) const { return nullptr; }
const float* Instrument_c::getGeneralCell(int) const { return nullptr; }
float Instrument_c::getControllerStep(int, int) const { return 0.0f; }
int Instrument_c::transposed(int n) const { return n; }
void Instrument_c::clearSyncState() {}
void Instrument_c::renderPieces(int, bool) {}
