/*
 * Turns queued MIDI into sound for one instrument of a SynthCore_c. queueMidi stores three-byte
 * messages, sorted by sample offset, in a fixed list under eventLock. processBlockPart, holding
 * that lock, renders the block in chunks that end at each event's offset and at each tick of the
 * sixteenth-note clock, and hands each event to handleMidi at its place. Controller targets set by
 * handleMidi are smoothed once per chunk into steps that every voice of the instrument reads from
 * the start. Note-offs arriving while the sustain pedal is down are held in a list that setup
 * allocates, so setup must run before any note plays.
 */
#include "engine/Instrument.h"

#include <bitset>
#include <cmath>
#include <new>

#include "engine/SynthCore.h"
#include "engine/Tone.h"
#include "framework/InBuffer2.h"

namespace {

// Smoothed controller values under this limit become exactly 0 (for pitch bend, values whose
// magnitude is under it).
constexpr float kFlushLimit = 1e-5f;

float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Reduces a phase by 1 while it is above 1 (in one step, so a huge value cannot stall the loop).
double reducePhase(double p) {
    if (!std::isfinite(p)) return 0.0;
    // Leaves the result in (0, 1] for any p above 1: 3.4 loses ceil(2.4) = 3 and gives 0.4, while
    // 2.0 loses 1 and stays at 1.0. Negative values pass unchanged.
    if (p > 1.0) p -= std::ceil(p - 1.0);
    return p;
}

}  // namespace

Instrument_c::Instrument_c() {
    // -1 marks a channel that has had no note yet; reset does the same.
    for (int& n : lastNote) n = -1;
}

Instrument_c::~Instrument_c() { delete[] sustainedNotes; }

// ---- Overrides of Part_c.

void Instrument_c::setSampleRate(float rate) {
    Part_c::setSampleRate(rate);
    // The tick length depends on both the sample rate and the tempo, so it is recomputed after the
    // base class stores the rate.
    updateTickLength();
}

void Instrument_c::resume() {
    // Takes eventLock itself, so it must not run while the caller already holds that lock.
    clearSyncState();
    Part_c::resume();
}

void Instrument_c::setTempo(float bpm) {
    Part_c::setTempo(bpm);
    updateTickLength();
}

// ---- Setup and state.

void Instrument_c::setup(SynthCore_c* synthCore, int index, int voices, bool) {
    // A null core leaves the instrument as it was, including its voices and any held notes.
    if (synthCore == nullptr) return;
    synth = synthCore;
    if (getOwner() == nullptr) setOwner(synthCore);
    instrumentIndex = index;
    if (voices < 0) voices = 0;
    polyphony = maxVoices = voices;
    delete[] sustainedNotes;
    sustainedNotes = nullptr;
    sustainedCapacity = 0;
    sustainedCount = 0;
    if (voices > 0) {
        // Room for two held notes per voice. If the allocation fails the capacity stays 0,
        // holdBySustain refuses every note, and the pedal then holds nothing.
        sustainedNotes = new (std::nothrow) NoteC_c[static_cast<std::size_t>(2 * voices)];
        if (sustainedNotes != nullptr) sustainedCapacity = 2 * voices;
    }
    reset();
}

// Takes no lock: allNotesOffAndReset calls it under eventLock. Held notes are forgotten here
// without being released; allNotesOffAndReset releases them first. Only the targets change, so the
// current controller values glide to them through smoothControllers.
void Instrument_c::reset() {
    for (int c = 0; c < kChannels; ++c) {
        sustain[c] = false;
        firstNoteFlag[c] = 0;
        lastNote[c] = -1;
    }
    for (float& t : targets) t = 0.0f;
    targets[kExpression] = expressionAtSetup;
    volumeOffset = 0.0f;
    pan = 0.0f;
    for (float& g : general) g = 0.0f;
    sustainedCount = 0;
}

void Instrument_c::allNotesOffAndReset() {
    LockGuard_c guard(eventLock);
    allNotesOff(kChannels);
    reset();
}

void Instrument_c::setEventsEnabled(bool on) {
    if (on) {
        LockGuard_c guard(eventLock);
        eventsEnabled = true;
        return;
    }
    LockGuard_c guard(eventLock);
    eventsEnabled = false;
    // Queued events are dropped and this instrument's voices stop. handleMidi also ignores
    // anything that arrives while disabled.
    eventCount = 0;
    if (synth != nullptr) synth->stopInstrumentVoices(instrumentIndex);
}

void Instrument_c::setPolyphony(int count) {
    LockGuard_c guard(eventLock);
    // Clamped to [0, maxVoices], the count setup allocated for.
    polyphony = count < 0 ? 0 : (count > maxVoices ? maxVoices : count);
}

int Instrument_c::getPolyphony() { return polyphony; }

void Instrument_c::setModWheelEnabled(bool on) {
    LockGuard_c guard(eventLock);
    modWheelEnabled = on;
    // Only the target is cleared: the wheel's current value glides down to 0 over the next chunks.
    if (!on) targets[kMod] = 0.0f;
}

void Instrument_c::reservedSlot3() {}

void Instrument_c::setAftertouchEnabled(bool on) {
    LockGuard_c guard(eventLock);
    aftertouchEnabled = on;
}

void Instrument_c::setPitchBendEnabled(bool on) {
    LockGuard_c guard(eventLock);
    pitchBendEnabled = on;
}

void Instrument_c::setSustainEnabled(bool on) {
    LockGuard_c guard(eventLock);
    sustainEnabled = on;
    if (on) return;
    // Every channel whose pedal is down lets go of its held notes at once. The pedal then counts
    // as up until the next controller 64.
    for (int c = 0; c < kChannels; ++c) {
        if (sustain[c]) {
            releaseSustained(c);
            sustain[c] = false;
        }
    }
}

void Instrument_c::setTranspose(int semitones) {
    LockGuard_c guard(eventLock);
    transpose = semitones;
}

// Both getters answer 0 and -1, as for an unused channel, when validChannel rejects the channel.
int Instrument_c::getFirstNoteFlag(int channel) { return validChannel(channel) ? firstNoteFlag[channel] : 0; }

int Instrument_c::getLastNote(int channel) { return validChannel(channel) ? lastNote[channel] : -1; }

void Instrument_c::setFirstNoteFlag(int channel, int flag) {
    // The flag is stored in one byte, so only its low 8 bits are kept.
    if (validChannel(channel)) firstNoteFlag[channel] = static_cast<std::uint8_t>(flag);
}

void Instrument_c::setLastNote(int channel, int noteNumber) {
    if (validChannel(channel)) lastNote[channel] = noteNumber;
}

void Instrument_c::setOutputOffset(int offset) { outputOffset = offset; }

// These hooks do nothing here: every note weighs 0 and has a held velocity of 0.
float Instrument_c::getNoteWeight(int) { return 0.0f; }

void Instrument_c::forgetKey(NoteC_c) {}

void Instrument_c::voiceTaken(int, NoteC_c) {}

void Instrument_c::monoRelease(NoteC_c) {}

int Instrument_c::heldVelocity(NoteC_c) { return 0; }

// ---- Event list and block rendering.

namespace {

// Messages whose loss leaves something stuck: note-offs (also as note-on with velocity 0), sustain
// releases, channel-mode messages (all notes off, reset all controllers ...) and system reset.
bool mustKeep(const std::uint8_t* b) {
    const int kind = b[0] & 0xF0;
    // A note-on with velocity 0 counts as a note-off, as in the MIDI standard.
    if (kind == 0x80 || (kind == 0x90 && b[2] == 0)) return true;
    // Controllers 120 and above are the channel-mode messages. Controller 64 with a value under 64
    // releases the pedal.
    if (kind == 0xB0) return b[1] >= 120 || (b[1] == 64 && b[2] < 64);
    return b[0] == 0xFF;
}

// Messages whose newest value is all that counts: controllers (other than those above), pitch bend,
// channel pressure and polyphonic pressure. Two of them fold when they have the same key.
bool foldable(const std::uint8_t* b) {
    const int kind = b[0] & 0xF0;
    // Bank select (0, 32), data entry (6, 38) and the RPN/NRPN and increment controllers (96 to
    // 101) never fold: handleController reads 100/101 followed by 6 as a sequence, and folding
    // would change that order.
    if (kind == 0xB0) return !mustKeep(b) && b[1] != 0 && b[1] != 32 && !(b[1] >= 96 && b[1] <= 101) && b[1] != 6 &&
                             b[1] != 38;
    return kind == 0xE0 || kind == 0xD0 || kind == 0xA0;
}

bool sameKey(const std::uint8_t* a, const std::uint8_t* b) {
    if (a[0] != b[0]) return false;
    const int kind = a[0] & 0xF0;
    // The status byte already holds kind and channel. Channel pressure and pitch bend have no
    // number, so the status alone decides for them.
    return kind == 0xD0 || kind == 0xE0 || a[1] == b[1];
}

// The key of a foldable message as a number below kFoldKeys: its kind (polyphonic pressure,
// controller, channel pressure, pitch bend), its channel and, where the kind has one, its note or
// controller number. Two foldable messages have the same key exactly when sameKey says so.
constexpr int kFoldKeys = 4 * 16 * 256;
int foldKey(const std::uint8_t* b) {
    const int kind = b[0] & 0xF0;
    const int kindIndex = kind == 0xA0 ? 0 : kind == 0xB0 ? 1 : kind == 0xD0 ? 2 : 3;
    const int number = kind == 0xD0 || kind == 0xE0 ? 0 : b[1];
    // Pitch bend on channel 3 (status 0xE3) gives (3*16+3)*256 = 13056; controller 7 on channel 0
    // gives (1*16+0)*256+7 = 4103. The largest key is (3*16+15)*256+255 = 16383, one below
    // kFoldKeys.
    return (kindIndex * 16 + (b[0] & 0x0F)) * 256 + number;
}

}  // namespace

// Runs only when the list is full. True means one slot was freed for the new message. False means
// the new value was written into a waiting event, or nothing could give way and the message is
// lost; queueMidi stores nothing in either case.
bool Instrument_c::makeRoomFor(const std::uint8_t* bytes) {
    if (foldable(bytes)) {
        // The newest waiting value of the same controller takes the new value (its place stays).
        for (int i = eventCount - 1; i >= 0; --i) {
            if (!sameKey(events[i].bytes, bytes)) continue;
            // The older event keeps its offset, so the new value takes effect at that earlier
            // sample.
            events[i].bytes[1] = bytes[1];
            events[i].bytes[2] = bytes[2];
            return false;
        }
    }
    // The oldest value that a later one of the same key supersedes can go; failing that, a message
    // that must not be lost takes the place of the oldest foldable one. One pass from the newest
    // event back, with the keys seen on the way: the list is full, and this runs on the audio thread.
    std::bitset<kFoldKeys> later;
    int superseded = -1;
    int oldestFoldable = -1;
    for (int i = eventCount - 1; i >= 0; --i) {
        if (!foldable(events[i].bytes)) continue;
        const int key = foldKey(events[i].bytes);
        // Scanning from the newest event back, superseded ends at the oldest event whose key also
        // appears later.
        if (later.test(static_cast<std::size_t>(key))) superseded = i;
        later.set(static_cast<std::size_t>(key));
        oldestFoldable = i;
    }
    const int victim = superseded >= 0 ? superseded : mustKeep(bytes) ? oldestFoldable : -1;
    // A note-on, or a message that must be kept while the list holds no foldable event, is dropped
    // here.
    if (victim < 0) return false;
    // Shifting down keeps the remaining events in offset order.
    for (int i = victim + 1; i < eventCount; ++i) events[i - 1] = events[i];
    --eventCount;
    return true;
}

void Instrument_c::queueMidi(int offset, const std::uint8_t* bytes) {
    if (bytes == nullptr) return;
    if (offset < 0) offset = 0;
    LockGuard_c guard(eventLock);
    if (!eventsEnabled) return;
    // Reads exactly three bytes. Messages after the list fills go through makeRoomFor and are
    // dropped when it returns false.
    if (eventCount >= kMaxEvents && !makeRoomFor(bytes)) return;
    int i = eventCount;
    // Insertion sort keeps the list ordered by offset. The comparison is strict, so events with
    // equal offsets stay in the order they came: a note-off at 10 queued after a note-on at 10
    // lands after it.
    while (i > 0 && events[i - 1].offset > offset) {
        events[i] = events[i - 1];
        --i;
    }
    events[i].offset = offset;
    events[i].bytes[0] = bytes[0];
    events[i].bytes[1] = bytes[1];
    events[i].bytes[2] = bytes[2];
    ++eventCount;
}

void Instrument_c::processBlock(int samples) { processBlockPart(samples, true); }

void Instrument_c::processBlockPart(int samples, bool lastPart) {
    if (synth == nullptr || samples <= 0) return;
    // The lock is held for the whole render, so queueMidi from another thread waits until the
    // block is done.
    LockGuard_c guard(eventLock);
    // An idle instrument with nothing queued skips the block entirely: no positions move and no
    // buffers are touched.
    if (!active && eventCount == 0) return;
    blockPosition = 0;
    // Events at or past the block's end are handled after its last sample: none outlives the block.
    // In a part that is not the last, they wait for the next part instead.
    int handled = 0;
    for (; handled < eventCount; ++handled) {
        const Event event = events[handled];
        if (!lastPart && event.offset >= samples) break;
        const int at = event.offset < samples ? event.offset : samples;
        while (blockPosition < at) render(nextChunkLength(at - blockPosition));
        handleMidi(event.bytes, true);
    }
    while (blockPosition < samples) render(nextChunkLength(samples - blockPosition));
    // renderPieces moved the core's output positions and the buffers forward piece by piece. Their
    // sum is samples, so this step and the rewinds below return them to the block's start.
    synth->moveOutputPositions(-samples);
    for (int j = 0; j < kMaxBufferLists; ++j) {
        InBuffer2_c* buffer = getOutputBuffer(j);
        if (buffer == nullptr) break;
        rewindBuffer(buffer);
    }
    for (int j = 0; j < kMaxBufferLists; ++j) {
        InBuffer2_c* buffer = getSendBuffer(j);
        if (buffer == nullptr) break;
        rewindBuffer(buffer);
    }
    // Only a part that is not the last keeps events. They move to the front with their offsets
    // shifted: an event at 600 in a 512-sample part waits at 88.
    int kept = 0;
    for (int i = handled; i < eventCount; ++i) {
        events[kept] = events[i];
        events[kept].offset -= samples;
        ++kept;
    }
    eventCount = kept;
}

void Instrument_c::processBlockAgain(int samples) { processBlock(samples); }

int Instrument_c::nextChunkLength(int samples) {
    // The tick fires at the start of the chunk after the one that reached it. The overshoot is
    // kept, so ticks do not drift.
    if (tickPosition >= tickLength) {
        tick();
        tickPosition -= tickLength;
    }
    int chunk = samples;
    // With tickLength 5512.5, tickPosition 5500 and 512 samples asked, the chunk is ceil(12.5) =
    // 13. tickPosition becomes 5513, and the next call ticks and continues from 0.5.
    if (tickPosition + samples > tickLength) {
        const double toTick = std::ceil(tickLength - tickPosition);
        chunk = toTick < 1.0 ? 1 : (toTick < samples ? static_cast<int>(toTick) : samples);
    }
    tickPosition += chunk;
    return chunk;
}

void Instrument_c::render(int samples) {
    if (samples <= 0) return;
    // A program being applied holds the render lock: this stretch stays silent (the voices keep their
    // state) instead of the audio thread waiting or spinning for the loader.
    if (!renderLock.tryEnter()) {
        renderPieces(samples, false);
        return;
    }
    // spareLock is held during the render when it happens to be free, but the render does not
    // depend on getting it.
    const bool spare = spareLock.tryEnter();
    renderPieces(samples, true);
    if (spare) spareLock.leave();
    renderLock.leave();
}

void Instrument_c::renderAgain(int samples) { render(samples); }

void Instrument_c::renderPieces(int samples, bool withSound) {
    while (samples > 0) {
        // Pieces are at most kMaxChunk long. A silent piece skips renderChunk, so neither the
        // controllers nor the sync phases advance during it.
        const int piece = samples > kMaxChunk ? kMaxChunk : samples;
        if (withSound) renderChunk(piece);
        blockPosition += piece;
        if (synth != nullptr) synth->moveOutputPositions(piece);
        for (int j = 0; j < kMaxBufferLists; ++j) {
            InBuffer2_c* buffer = getOutputBuffer(j);
            if (buffer == nullptr) break;
            advanceBuffer(buffer, piece);
        }
        for (int j = 0; j < kMaxBufferLists; ++j) {
            InBuffer2_c* buffer = getSendBuffer(j);
            if (buffer == nullptr) break;
            advanceBuffer(buffer, piece);
        }
        samples -= piece;
    }
}

void Instrument_c::renderChunk(int samples) {
    if (active && synth != nullptr) {
        // Smoothing runs once per chunk, starting from the current values that lastControllerStep
        // left behind.
        smoothControllers(samples);
        prepareMarkedBuffers(false, samples);
        PolyNoteTable_c& table = synth->getNoteTable();
        // In table order, with a local index: the table's own iteration cursor is shared.
        for (int v = 0; v < table.size(); ++v) {
            NoteC_c playing;
            if (!table.getInstrumentNote(v, instrumentIndex, playing)) continue;
            Tone_c* voice = synth->getVoice(v);
            prepareMarkedBuffers(true, samples);
            // Each voice starts again at the first controller step, so every voice reads the same
            // smoothed values for this chunk.
            resetControllerSteps();
            // A voice whose render returns true is reported to the core as released.
            if (voice != nullptr && voice->render(samples)) synth->onVoiceReleased(v);
        }
        processInstrument(samples);
        // Leaves current at the final step whether or not any voice read the steps, so the next
        // chunk smooths on from there.
        lastControllerStep();
    }
    if (syncActive) advanceSyncPhases(samples);
}

// Once no voices remain, active drops, and processBlockPart then skips blocks until an event
// arrives.
void Instrument_c::processInstrument(int) { active = getVoiceCount() > 0; }

// ---- Controllers.

void Instrument_c::smoothControllers(int samples) {
    // The share of the remaining distance each step covers: at 44100 Hz it is 1400/44100, about
    // 0.0317. Stepping from 0 toward a target of 1 gives 0.0317, then 0.0627.
    const float k = clampFloat(1400.0f * invSampleRate, 0.0025f, 0.25f);
    // One step per kControllerStep samples, rounded up, and at least one. The count is capped at
    // kControllerSlots, so a long chunk moves only that many steps.
    int steps = samples <= 0 ? 1 : (samples + kControllerStep - 1) / kControllerStep;
    if (steps > kControllerSlots) steps = kControllerSlots;
    stepCount = steps;
    for (int c = 0; c < kControllerCount; ++c) {
        float previous = current[c];
        const float target = targets[c];
        for (int s = 0; s < steps; ++s) {
            float value = (1.0f - k) * previous + k * target;
            // For every controller except bend, the test also sends negative values to 0, so they
            // never go below 0.
            if (c == kBend ? std::fabs(value) < kFlushLimit : value < kFlushLimit) value = 0.0f;
            controllerSteps[c][s] = value;
            previous = value;
        }
    }
    stepIndex = 0;
}

void Instrument_c::resetControllerSteps() { stepIndex = 0; }

void Instrument_c::nextControllerStep() {
    if (stepCount <= 0) return;
    // A voice that asks for more steps than were computed keeps getting the last one.
    const int s = stepIndex < stepCount ? stepIndex : stepCount - 1;
    for (int c = 0; c < kControllerCount; ++c) current[c] = controllerSteps[c][s];
    if (stepIndex < stepCount) ++stepIndex;
}

void Instrument_c::lastControllerStep() {
    if (stepCount <= 0) return;
    for (int c = 0; c < kControllerCount; ++c) current[c] = controllerSteps[c][stepCount - 1];
}

void Instrument_c::setChannelPressure(float value) {
    // The value is stored even while aftertouch is off. When it is on, it reaches every voice slot
    // that the note table gives this instrument.
    channelPressure = value;
    if (!aftertouchEnabled || synth == nullptr) return;
    for (int v = 0; v < synth->getNumVoices(); ++v) {
        NoteC_c held;
        if (!synth->getNoteTable().getInstrumentNote(v, instrumentIndex, held)) continue;
        Tone_c* voice = synth->getVoice(v);
        if (voice != nullptr) voice->setChannelPressure(value);
    }
}

void Instrument_c::handleMidi(const std::uint8_t* bytes, bool fromHost) {
    if (synth == nullptr || !eventsEnabled || bytes == nullptr) return;
    const int status = bytes[0];
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Data bytes are masked to 7 bits, so a malformed byte cannot push a value past 127.
    const int data1 = bytes[1] & 0x7F;
    const int data2 = bytes[2] & 0x7F;
    // Any message other than a controller ends a half-sent RPN number, so an unfinished 100/101
    // pair starts over.
    if (kind != 0xB0) rpnComplete = true;
    switch (kind) {
        case 0x90:
            if (data2 > 0) {
                const NoteC_c played(data1, data2, channel);
                // Only notes from the host go through instrumentAcceptsNote; note-offs are never
                // filtered.
                if (!fromHost || synth->instrumentAcceptsNote(instrumentIndex, played)) noteOn(played);
                break;
            }
            [[fallthrough]];
        case 0x80:
            noteOff(NoteC_c(data1, data2, channel));
            break;
        case 0xA0:
            if (aftertouchEnabled) {
                const int v = synth->getNoteTable().findSounding(instrumentIndex, data1, channel);
                Tone_c* voice = v >= 0 ? synth->getVoice(v) : nullptr;
                // Reaches only the voice that findSounding returns for this note and channel;
                // pressure runs 0 to 1.
                if (voice != nullptr) voice->setPolyPressure(static_cast<float>(data2) / 127.0f);
            }
            break;
        case 0xB0:
            if (data1 == 0) break;
            if (data1 == 32) {
                synth->queueIdleCommand('N', instrumentIndex, data2, nullptr, nullptr, 2);
            } else if (data1 <= 122) {
                if (instrumentIndex == 0) synth->handleAssignedController(channel, data1, data2);
                handleController(channel, data1, data2);
            } else {
                allNotesOff(channel);
            }
            break;
        case 0xC0:
            // A program change is not applied here: it is queued for the core's idle command
            // queue.
            synth->queueIdleCommand('M', instrumentIndex, data1, nullptr, nullptr, 2);
            break;
        case 0xD0:
            if (aftertouchEnabled) setChannelPressure(static_cast<float>(data1) / 127.0f);
            break;
        case 0xE0:
            if (pitchBendEnabled) {
                // A 14-bit value with 8192 at the centre. 0 gives -1, 8192 gives 0, and 16383
                // gives 8191 * 0.00012208521548, about 1.0.
                const int v = data2 * 128 + data1;
                if (data2 < 64) {
                    targets[kBend] = static_cast<float>(v) / 8192.0f - 1.0f;
                } else if (v > 8192) {
                    targets[kBend] = static_cast<float>((v - 8192) * 0.00012208521548);
                } else {
                    targets[kBend] = 0.0f;
                }
            }
            break;
        case 0xF0:
            synth->handleSystemMessage(bytes);
            break;
        default:
            break;  // data bytes without a status
    }
}

void Instrument_c::handleController(int channel, int number, int value) {
    const float x = static_cast<float>(value) / 127.0f;
    switch (number) {
        case 1:
            if (modWheelEnabled) {
                targets[kMod] = x;
                if (synth != nullptr) synth->queueIdleCommand('[', channel, value, nullptr, nullptr, 0);
            }
            break;
        case 2: targets[kBreath] = x; break;
        case 4: targets[kFoot] = x; break;
        case 6:
            // Applies only after a complete 100/101 pair that selected RPN 0. It then sets the
            // bend-up range to value and the bend-down setting to -1.
            if (rpnComplete && rpnNumber == 0 && synth != nullptr) {
                SynGloIns_c& settings = synth->getSynGloIns();
                settings.setValue(0, SynGloIns_c::kPitchBendUp, value);
                settings.setValue(0, SynGloIns_c::kPitchBendDown, -1);
            }
            break;
        // 127 gives 0 and 0 gives -1.
        case 7: volumeOffset = x - 1.0f; break;
        // Exactly 64 is centred. Otherwise 0 gives -1, 127 gives 1, and 65 already gives about
        // 0.024.
        case 10: pan = value == 64 ? 0.0f : 2.0f * x - 1.0f; break;
        case 11: targets[kExpression] = x; break;
        case 16:
        case 17:
        case 18:
        case 19: general[number - 16] = 2.0f * x - 1.0f; break;
        case 64:
            // The pedal counts as down from a value of 32, so mustKeep still treats values 32 to
            // 63 as a release.
            if (sustainEnabled) setSustain(channel, value >= 32);
            break;
        case 100:
        case 101: {
            // The first controller of a pair sets the number and the second adds its part, in
            // either order. 101 = 0 followed by 100 = 0 selects RPN 0, and a data entry may
            // follow.
            const int contribution = number == 101 ? value * 128 : value;
            if (rpnComplete) {
                rpnNumber = contribution;
                rpnComplete = false;
            } else {
                rpnNumber += contribution;
                rpnComplete = true;
            }
            break;
        }
        default: break;
    }
}

// ---- Notes and the sustain pedal.

int Instrument_c::transposed(int noteNumber) const {
    int n = noteNumber + transpose;
    // The result always lies in [0, 120]. Whole octaves are added or taken off: 125 becomes 113,
    // and -5 becomes 7.
    if (n > 120) n -= 12 * ((n - 120 + 11) / 12);
    if (n < 0) n += 12 * ((-n + 11) / 12);
    return n;
}

void Instrument_c::noteOn(NoteC_c played) {
    // A key struck again while the pedal still holds its previous sound: that sound is released now,
    // so that letting go of the pedal later does not cut the key that is down.
    if (validChannel(played.channel)) {
        // Only the first matching held note is released.
        for (int i = 0; i < sustainedCount; ++i) {
            if (sustainedNotes[i].note != played.note || sustainedNotes[i].channel != played.channel) continue;
            const NoteC_c held = sustainedNotes[i];
            for (int k = i + 1; k < sustainedCount; ++k) sustainedNotes[k - 1] = sustainedNotes[k];
            --sustainedCount;
            releaseNote(held);
            break;
        }
    }
    // Tempo-synced phases are lined up with the bar before the voice starts.
    syncPhases();
    playNote(played, played);
}

void Instrument_c::noteOff(NoteC_c released) {
    // When the held-note list is full, holdBySustain refuses and the note is released at once.
    if (validChannel(released.channel) && sustain[released.channel] && holdBySustain(released)) return;
    releaseNote(released);
}

int Instrument_c::playNote(NoteC_c played, NoteC_c previous) {
    if (!active) {
        active = true;
        // The first note after silence starts from the targets instead of gliding from stale
        // values.
        for (int c = 0; c < kControllerCount; ++c) current[c] = targets[c];
    }
    const int voice = synth != nullptr
                          ? synth->noteOn(instrumentIndex, NoteC_c(transposed(played.note), played.velocity,
                                                                    played.channel),
                                          previous)
                          : -1;
    if (voice >= 0) synth->onVoiceStarted(instrumentIndex, voice, played);
    // Flips on every call, even when no voice was found.
    notePolarity = -notePolarity;
    return voice;
}

void Instrument_c::releaseNote(NoteC_c released) {
    if (synth == nullptr) return;
    // Uses the transpose in force now, the same mapping releaseSustained relies on.
    synth->noteOff(instrumentIndex, NoteC_c(transposed(released.note), released.velocity, released.channel));
}

void Instrument_c::setSustain(int channel, bool on) {
    if (!validChannel(channel)) return;
    // Only the change from down to up releases notes; a repeated pedal-down changes nothing.
    if (sustain[channel] && !on) releaseSustained(channel);
    sustain[channel] = on;
}

bool Instrument_c::holdBySustain(NoteC_c held) {
    if (sustainedCount >= sustainedCapacity) return false;
    sustainedNotes[sustainedCount++] = held;
    return true;
}

void Instrument_c::releaseSustained(int channel) {
    int kept = 0;
    // The held notes of other channels are packed to the front and keep their order.
    for (int i = 0; i < sustainedCount; ++i) {
        const NoteC_c held = sustainedNotes[i];
        if (held.channel == channel) {
            // The stored note is the one that came in; releaseNote applies the same transposition as
            // its start did, so the right voice is found.
            releaseNote(held);
        } else {
            sustainedNotes[kept++] = held;
        }
    }
    sustainedCount = kept;
}

NoteC_c Instrument_c::getSustainedNote(int i) const {
    return i >= 0 && i < sustainedCount ? sustainedNotes[i] : NoteC_c();
}

void Instrument_c::allNotesOff(int channel) {
    // The core stops every voice of this instrument whatever the channel. A channel above 15 also
    // releases the pedal on every channel.
    if (synth != nullptr) synth->allNotesOff(instrumentIndex);
    const int first = channel > 15 ? 0 : channel;
    const int end = channel > 15 ? kChannels : channel + 1;
    for (int c = first; c < end; ++c) {
        if (!validChannel(c) || !sustain[c]) continue;
        releaseSustained(c);
        sustain[c] = false;
    }
}

// ---- Tempo-locked phases and the sixteenth-note clock.

void Instrument_c::setSyncRate(int i, double rate) {
    if (i < 0 || i >= kSyncSlots) return;
    LockGuard_c guard(eventLock);
    syncRate[i] = rate;
    syncActive = false;
    // Slots whose rate is at most 1e-11 do not count, and with none left advanceSyncPhases stops
    // running.
    for (double r : syncRate) syncActive = syncActive || r > 1e-11;
}

void Instrument_c::setSyncPhase(int i, double phase) {
    if (i < 0 || i >= kSyncSlots) return;
    LockGuard_c guard(eventLock);
    syncPhase[i] = phase;
}

void Instrument_c::setSyncEnabled(int i, bool on) {
    if (i < 0 || i >= kSyncSlots) return;
    LockGuard_c guard(eventLock);
    syncEnabled[i] = on;
}

void Instrument_c::advanceSyncPhases(int samples) {
    // A rate is in cycles per sample: a rate of 0.001 over 512 samples moves the phase by 0.512.
    for (int i = 0; i < kSyncSlots; ++i) syncPhase[i] = reducePhase(syncPhase[i] + samples * syncRate[i]);
}

bool Instrument_c::getBarPosition(double& barLength, double& position) {
    if (synth == nullptr || !synth->getBarPosition(barLength, position)) return false;
    // Moves the core's position on to the sample within the block that is playing now.
    position += blockPosition;
    return true;
}

void Instrument_c::syncPhases() {
    double barLength = 0.0;
    double position = 0.0;
    if (!getBarPosition(barLength, position)) return;
    for (int i = 0; i < kSyncSlots; ++i) {
        const double r = syncRate[i];
        if (!syncEnabled[i] || !(r > 0.0)) continue;
        const double phase = syncPhase[i];
        const double w = barLength * r;  // cycles per bar
        // d is the phase the bar grid gives at this position.
        double d = reducePhase(position * r);
        const double f = std::fmod(w, 1.0);
        // g is how far the cycles per bar lie from a whole number.
        const double g = f < 1.0 - f ? f : 1.0 - f;
        if (!std::isfinite(w) || !std::isfinite(f)) continue;
        if (g > 0.01) {
            // Not a whole number of cycles per bar: the nearest phase that agrees with the bar grid.
            double m = std::fabs(phase - d);
            // With 1.5 cycles per bar, f is 0.5 and 3 tries are made. The grid allows d and d+0.5,
            // and the one nearer the running phase is kept.
            const int tries = static_cast<int>(1.0 / g) + 1;
            for (int j = 1; j <= tries; ++j) {
                const double t = std::fmod(j * f + d, 1.0);
                if (std::fabs(t - phase) < m) {
                    d = t;
                    m = std::fabs(t - phase);
                }
                const double v = std::fmod(d - j * f, 1.0);
                if (std::fabs(v - phase) < m) {
                    d = v;
                    m = std::fabs(v - phase);
                }
            }
        } else if (w > 0.0 && std::fabs(d - phase) > w * 0.5) {
            // With nearly whole cycles per bar, d stays unless it lies more than w/2 from the
            // running phase; then it moves by whole multiples of w toward it.
            d += std::round((phase - d) / w) * w;
        }
        // fmod can leave negative values, so the phase is wrapped into [0, 1) here.
        d -= std::floor(d);
        syncPhase[i] = d;
    }
}

void Instrument_c::clearSyncState() {
    LockGuard_c guard(eventLock);
    for (int i = 0; i < kSyncSlots; ++i) syncPhase[i] = 0.0;
}

void Instrument_c::setTickScale(double scale) {
    LockGuard_c guard(eventLock);
    // Clamped to [0.0833, 16.01] before the length is recomputed.
    tickScale = scale < 0.0833 ? 0.0833 : (scale > 16.01 ? 16.01 : scale);
    updateTickLength();
}

void Instrument_c::setTickPhase(double position) {
    // Keeps the position's remainder within a tick, offset by 2.0. A remainder within 2 of
    // tickLength therefore makes the next chunk tick at once.
    tickPosition = std::fmod(position, tickLength) + 2.0;
}

void Instrument_c::tick() {}

void Instrument_c::updateTickLength() {
    if (sampleRate > 1000.0f && invTempo < 1.0f) {
        // Samples per sixteenth note, times tickScale: 44100 * 15 / 120 = 5512.5 at 120 bpm. When
        // either condition fails, the previous length stays.
        tickLength = tickScale * sampleRate * 15.0 / static_cast<double>(tempo);
    }
}

// ---- Buffers.

InBuffer2_c* Instrument_c::getOutputBuffer(int) { return nullptr; }

InBuffer2_c* Instrument_c::getSendBuffer(int) { return nullptr; }

void Instrument_c::advanceBuffer(InBuffer2_c* buffer, int samples) { buffer->advance(samples); }

void Instrument_c::rewindBuffer(InBuffer2_c* buffer) { buffer->rewind(); }

bool Instrument_c::addPreparedBuffer(InBuffer2_c* buffer) {
    // False for a null buffer, a full list or a buffer already in it; true only when the buffer is
    // added.
    if (buffer == nullptr || preparedBufferCount >= kMaxPreparedBuffers) return false;
    for (int i = 0; i < preparedBufferCount; ++i) {
        if (preparedBuffers[i] == buffer) return false;
    }
    preparedBuffers[preparedBufferCount++] = buffer;
    return true;
}

void Instrument_c::prepareMarkedBuffers(bool perVoice, int samples) {
    for (int i = 0; i < preparedBufferCount; ++i) {
        InBuffer2_c* buffer = preparedBuffers[i];
        // perVoice picks between the buffers marked for preparation per voice and those marked per
        // instrument.
        if (perVoice ? buffer->isPreparedPerVoice() : buffer->isPreparedPerInstrument()) buffer->prepareBlock(samples);
    }
}

// ---- Accessors.

const Instrument_c::Event& Instrument_c::getEvent(int i) const {
    // Indexes outside the list are clamped to the first or last slot. An index at or past
    // eventCount returns an old slot.
    return events[i < 0 ? 0 : (i >= kMaxEvents ? kMaxEvents - 1 : i)];
}

float Instrument_c::getController(int which) const {
    return which >= 0 && which < kControllerCount ? current[which] : 0.0f;
}

float Instrument_c::getTarget(int which) const {
    return which >= 0 && which < kControllerCount ? targets[which] : 0.0f;
}

const float* Instrument_c::getControllerCell(int which) const {
    // Points into the live value, which changes at every controller step.
    return which >= 0 && which < kControllerCount ? &current[which] : nullptr;
}

const float* Instrument_c::getGeneralCell(int i) const { return i >= 0 && i < 4 ? &general[i] : nullptr; }

float Instrument_c::getControllerStep(int which, int step) const {
    if (which < 0 || which >= kControllerCount || step < 0 || step >= kControllerSlots) return 0.0f;
    // Slots past stepCount keep whatever an earlier chunk wrote.
    return controllerSteps[which][step];
}
