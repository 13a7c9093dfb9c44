/*
 * Moves the instrument's state between the core's parameter sets and the host's chunk bytes.
 * Sounds pass through the holders: captureProgram serializes a slot's sound groups into its
 * holder, and storeProgramData copies incoming bytes into the holder before applyProgramRecords
 * resets the groups and reads them back from it. writeBankChunk writes banks in two passes, sizes
 * first and then bytes. readBankChunk dispatches each record by tag to the synth, instrument,
 * tuning, controller or module sets, or back into the sound path. setChunk checks the first record
 * with canLoad before changing anything, and applyHostProgramChange uses the time of the last
 * setChunk to ignore program changes that follow it.
 */
#include "presets/ChunkFormat.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/Instrument.h"
#include "engine/ModuleGroup.h"
#include "engine/NoteFreqTable.h"
#include "engine/SynGlo.h"
#include "engine/SynGloIns.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "platform/Clock.h"
#include "platform/Lock.h"
#include "presets/ChunkReader.h"
#include "presets/PresetList.h"
#include "presets/ProgramHost.h"

namespace {

constexpr int kQueueAppend = 2;
constexpr std::int32_t kGlobalsId = makeModuleId("SYG2");
constexpr int kGlobalsProgramName = 1;  // "PrgName"
const char kBankLoadError[] = "Bank Load Error";
const char kLoadError[] = "Load Error";

}  // namespace

ChunkFormat_c::ChunkFormat_c(SynthCore_c& core, ProgramHost_c& host)
    : core_(core),
      host_(host),
      holders_(core.coreConfig().numSoundSlots, core.coreConfig().numFxSoundSlots) {
    // With nothrow, a failed allocation leaves the buffer null instead of throwing from the
    // constructor; isValid then reports it, and getChunk answers a bank request with 0.
    chunkBuffer_ = new (std::nothrow) unsigned char[kChunkBufferSize];
}

ChunkFormat_c::~ChunkFormat_c() { delete[] chunkBuffer_; }

bool ChunkFormat_c::isValid() const {
    return chunkBuffer_ != nullptr && holders_.getSlotCount(0) == core_.coreConfig().numSoundSlots &&
           holders_.getSlotCount(1) == core_.coreConfig().numFxSoundSlots;
}

// The returned value lets a caller load quietly and then restore whatever state was set before.
bool ChunkFormat_c::setNotifications(bool on) {
    const bool previous = notify_;
    notify_ = on;
    return previous;
}

// ---- Sounds.

bool ChunkFormat_c::captureProgram(int slot, int kind) {
    if (!holders_.validSlot(slot, kind)) return false;
    // The old holder is released before anything else, so every failure below leaves the slot
    // without a holder, and getInstrumentProgramData then reports 0.
    holders_.release(slot, kind);
    const int groups = core_.getModuleGroupCount();
    // The first pass only adds up the sizes, so the holder is allocated once at its full size; a
    // group of this kind without a parameter set fails the whole capture.
    long long total = 0;
    for (int g = SynthCore_c::kFirstSoundGroup; g < groups; ++g) {
        const ModuleGroup_c* group = core_.getModuleGroup(g);
        if (group->getKind() != kind) continue;
        const ParaSet_c* set = group->getParameterSet();
        if (set == nullptr) return false;
        total += set->getDataSize(slot);
    }
    // An empty sound, or one larger than the bank buffer, is not captured.
    if (total <= 0 || total > kChunkBufferSize) return false;
    MemC_c* holder = holders_.replace(slot, kind, static_cast<int>(total));
    if (holder == nullptr) return false;
    // The second pass writes the sets back to back in group order: sets of 100 and 60 bytes land
    // at offsets 0 and 100 of a 160-byte holder, and applyProgramRecords finds them again by tag
    // and instance.
    int at = 0;
    for (int g = SynthCore_c::kFirstSoundGroup; g < groups; ++g) {
        const ModuleGroup_c* group = core_.getModuleGroup(g);
        if (group->getKind() != kind) continue;
        const ParaSet_c* set = group->getParameterSet();
        if (set->getDataSize(slot) > holder->getSize() - at) break;  // the buffer is full
        at += set->writeData(holder->data() + at, slot);
    }
    return true;
}

// The group of the sound (from group 2 on) with that kind, type code and instance; -1 if none.
int ChunkFormat_c::findSoundGroup(std::int32_t tag, int instance, int kind) const {
    for (int g = SynthCore_c::kFirstSoundGroup; g < core_.getModuleGroupCount(); ++g) {
        const ModuleGroup_c* group = core_.getModuleGroup(g);
        if (group->getKind() == kind && group->getTypeCode() == tag && group->getInstance() == instance) return g;
    }
    return -1;
}

void ChunkFormat_c::queueLoadError(std::int32_t tag, int index) {
    char name[5];
    ChunkReader_c::tagText(tag, name);
    // The idle side frees the text after showing it.
    char* text = new (std::nothrow) char[64];
    if (text == nullptr) return;
    std::snprintf(text, 64, "format mismatch %s Order %ld", name, static_cast<long>(index));
    // If the queue does not take the command, the text is freed here, since the idle side will
    // never see it.
    if (!core_.queueIdleCommand('P', 0, 0, text, const_cast<char*>(kLoadError), kQueueAppend)) delete[] text;
}

void ChunkFormat_c::applyProgramRecords(int slot, int kind) {
    const MemC_c* holder = holders_.get(slot, kind);
    // The sound's groups whose set exists take their defaults first: what the data does not mention
    // keeps them.
    for (int g = SynthCore_c::kFirstSoundGroup; g < core_.getModuleGroupCount(); ++g) {
        const ModuleGroup_c* group = core_.getModuleGroup(g);
        ParaSet_c* set = group->getParameterSet();
        if (group->getKind() == kind && set != nullptr && set->isValidSet(slot)) set->resetSet(slot);
    }
    // Without a holder, the sound stays at the defaults set above.
    if (holder == nullptr) return;
    ChunkReader_c reader(holder->data(), holder->getSize());
    ChunkRecord_c record;
    // Each record must name a group of this kind whose set has this slot; the first record that
    // does not queues a message and ends the load, keeping the records already read and the
    // defaults for the rest.
    while (reader.next(record)) {
        const int g = findSoundGroup(record.tag, record.index, kind);
        ParaSet_c* set = g >= 0 ? core_.getModuleGroup(g)->getParameterSet() : nullptr;
        if (set == nullptr || !set->isValidSet(slot)) {
            queueLoadError(record.tag, record.index);
            return;
        }
        // The set receives the whole record, header included, not only the payload.
        set->readData(record.record, record.size, slot);
    }
}

void ChunkFormat_c::announceLoaded(int slot, int kind) {
    // Only sound slots (kind 0) belong to an instrument; effect slots announce nothing.
    if (kind != 0) return;
    core_.announceSetLoaded(slot);
    if (Instrument_c* instrument = core_.getInstrument(slot)) instrument->notifyAllChanged(slot);
    host_.onSoundLoaded(slot);
}

int ChunkFormat_c::storeProgramData(int slot, int kind, const void* data, int size) {
    // Null or empty data gives -1, and a bad slot or a failed copy gives 0, before anything
    // changes.
    if (data == nullptr || size <= 0) return -1;
    if (!holders_.validSlot(slot, kind)) return 0;
    // The bytes are copied into the slot's holder first and applied from there, so the caller's
    // buffer is not needed afterwards and the holder matches what was loaded.
    if (holders_.replaceWithCopy(slot, kind, data, size) == nullptr) return 0;
    if (kind == 0) {
        Instrument_c* instrument = core_.getInstrument(slot);
        // The instrument skips rendering while its render lock is held, and parameter changes from
        // other threads wait for (or, on the audio thread, are kept until after) its spare lock: the
        // blocks, the modules' reactions and the fixed settings all change under both.
        if (instrument != nullptr) instrument->lockSound();
        // Order matters: the records set the parameters, the announcement lets the modules react
        // to them, and the fixed settings come last so the records cannot overwrite them.
        applyProgramRecords(slot, kind);
        announceLoaded(slot, kind);
        host_.applyFixedSettings(slot);
        if (instrument != nullptr) instrument->unlockSound();
    } else {
        applyProgramRecords(slot, kind);
    }
    // The editor shows every control of the new sound, however quietly it was loaded; the host's
    // display follows unless the caller tells the host itself.
    core_.refreshEditor();
    // A host id of 0, as AssemblyProgramHost_c reports, never gets the display refresh.
    if (notify_ && host_.getHostId() != 0) host_.refreshHostDisplay();
    host_.updateRunState();
    // The full size is returned even when applyProgramRecords stopped at a record that no group
    // takes.
    return size;
}

int ChunkFormat_c::setInstrumentProgramData(int slot, const void* data, int size) {
    if (data == nullptr || size <= 0) return -1;
    if (slot < 0 || slot >= core_.coreConfig().numSoundSlots) return 0;
    Instrument_c* instrument = core_.getInstrument(slot);
    if (instrument == nullptr) return 0;
    // A load begins: pending events are dropped and the instrument's voices are stopped (under the
    // instrument's event lock, so never under a rendering block).
    instrument->setEventsEnabled(false);
    // Once the slot and instrument are valid, this returns size whatever storeProgramData
    // returned.
    storeProgramData(slot, 0, data, size);
    instrument->setEventsEnabled(true);
    return size;
}

int ChunkFormat_c::getInstrumentProgramData(int slot, const unsigned char** data) {
    if (data != nullptr) *data = nullptr;
    // The sound is captured afresh on each call, so the bytes reflect the current parameters; a
    // failed capture leaves no holder, and the call returns 0 with data null.
    captureProgram(slot, 0);
    const MemC_c* holder = holders_.get(slot, 0);
    if (holder == nullptr || holder->getSize() <= 0) return 0;
    // The pointer points into the slot's holder, which the next capture or load of that slot
    // replaces.
    if (data != nullptr) *data = holder->data();
    return holder->getSize();
}

// ---- Banks.

int ChunkFormat_c::writeBankChunk(unsigned char* out, int capacity, int firstSlot, int lastSlot, int firstFxSlot,
                                  int lastFxSlot, bool withSynthSettings, bool withSingleGroups, bool withTuning) {
    if (out == nullptr || capacity <= 0) return 0;
    // Every slot in both ranges is captured first, so the PROG and FXPG records below carry the
    // current sounds.
    for (int s = firstSlot; s <= lastSlot; ++s) captureProgram(s, 0);
    for (int s = firstFxSlot; s <= lastFxSlot; ++s) captureProgram(s, 1);

    ParaSet_c* synthSet = core_.getSynGlo().getParameterSet();
    ParaSet_c* instrumentSet = core_.getSynGloIns().getParameterSet();
    NoteFreqTable_c* tuning = core_.getTuningTable();
    ParaSet_c* tuningSet = tuning != nullptr ? tuning->getParameterSet() : nullptr;
    // A section that was asked for but has no set makes the whole bank fail rather than being left
    // out.
    if ((withSynthSettings && synthSet == nullptr) || (withTuning && tuningSet == nullptr)) return 0;

    // The size first: nothing is written unless the whole bank fits.
    long long total = 0;
    if (withSynthSettings) total += synthSet->getDataSize(0);
    for (int s = firstSlot; s <= lastSlot; ++s) {
        if (instrumentSet != nullptr && instrumentSet->isValidSet(s)) total += instrumentSet->getDataSize(s);
    }
    const int groups = core_.getModuleGroupCount();
    if (withSingleGroups) {
        for (int g = SynthCore_c::kFirstSoundGroup; g < groups; ++g) {
            const ModuleGroup_c* group = core_.getModuleGroup(g);
            if (group->getKind() == ModuleGroup_c::kSingle && group->getParameterSet() != nullptr)
                total += group->getParameterSet()->getDataSize(0);
        }
    }
    if (withTuning) total += tuningSet->getDataSize(0);
    for (int kind = 0; kind < 2; ++kind) {
        const int first = kind == 0 ? firstSlot : firstFxSlot;
        const int last = kind == 0 ? lastSlot : lastFxSlot;
        for (int s = first; s <= last; ++s) {
            const MemC_c* holder = holders_.get(s, kind);
            if (holder == nullptr) continue;
            // A holder that exists but is empty fails the whole bank; slots without a holder are
            // simply left out, in this pass and in the writing pass alike.
            if (holder->getSize() <= 0) return 0;
            total += holder->getSize() + ChunkRecord_c::kHeaderBytes;
        }
    }
    // The bank must be strictly smaller than the chunk buffer and also fit into capacity; getChunk
    // passes the buffer size as capacity, so a bank of exactly 4,000,000 bytes is refused.
    if (total >= kChunkBufferSize || total > capacity) return 0;

    int at = 0;
    if (withSynthSettings) at += synthSet->writeData(out + at, 0);
    for (int s = firstSlot; s <= lastSlot; ++s) {
        if (instrumentSet == nullptr || !instrumentSet->isValidSet(s)) continue;
        const int n = instrumentSet->writeData(out + at, s);
        // The set's block starts with a record header; its index word (bytes 8 to 11) is
        // overwritten with the slot, so reading the bank sends the block back to that slot.
        ChunkReader_c::putWord(out + at, 8, s);
        at += n;
    }
    if (withSingleGroups) {
        for (int g = SynthCore_c::kFirstSoundGroup; g < groups; ++g) {
            const ModuleGroup_c* group = core_.getModuleGroup(g);
            if (group->getKind() == ModuleGroup_c::kSingle && group->getParameterSet() != nullptr)
                at += group->getParameterSet()->writeData(out + at, 0);
        }
    }
    if (withTuning) {
        const int n = tuningSet->writeData(out + at, 0);
        // The tuning block is always written with index 0, which is the set readBankChunk reads it
        // into.
        ChunkReader_c::putWord(out + at, 8, 0);
        at += n;
    }
    for (int kind = 0; kind < 2; ++kind) {
        const int first = kind == 0 ? firstSlot : firstFxSlot;
        const int last = kind == 0 ? lastSlot : lastFxSlot;
        for (int s = first; s <= last; ++s) {
            const MemC_c* holder = holders_.get(s, kind);
            if (holder == nullptr) continue;
            // Each sound becomes a record of tag, size including the 12-byte header, and slot
            // relative to the range's start: with firstSlot 2, slot 3 gets index 1, and
            // readBankChunk with slotBase 2 puts it back in slot 3.
            ChunkReader_c::putWord(out + at, 0, kind == 0 ? ChunkReader_c::kProg : ChunkReader_c::kFxpg);
            ChunkReader_c::putWord(out + at, 4, holder->getSize() + ChunkRecord_c::kHeaderBytes);
            ChunkReader_c::putWord(out + at, 8, s - first);
            std::memcpy(out + at + ChunkRecord_c::kHeaderBytes, holder->data(), static_cast<std::size_t>(holder->getSize()));
            at += holder->getSize() + ChunkRecord_c::kHeaderBytes;
        }
    }
    return at;
}

int ChunkFormat_c::readBankChunk(const void* data, int size, int slotBase, int fxSlotBase, bool skipGlobals) {
    ChunkReader_c reader(data, size);
    ChunkRecord_c record;
    bool failed = false;
    // The walk stops at the end of the data, at a record whose size is wrong, or after the first
    // block that no module group takes.
    while (!failed && reader.next(record)) {
        const std::int32_t tag = record.tag;
        const int n = record.index;
        if (tag == ChunkReader_c::kEcs1) {
            // With skipGlobals set, the controller and tuning settings stay as they are.
            ParaSet_c* set = skipGlobals ? nullptr : host_.controllerParameterSet();
            if (set != nullptr) set->readData(record.record, record.size, 0);
        } else if (tag == ChunkReader_c::kFxpg) {
            // Sounds take the same path as a single sound load, so a bad slot or a mismatching
            // record there is skipped or reported by that path and does not stop the bank.
            storeProgramData(fxSlotBase + n, 1, record.payload(), record.payloadSize());
        } else if (tag == ChunkReader_c::kMid1) {
            // not used by this instrument
        } else if (tag == ChunkReader_c::kProg) {
            setInstrumentProgramData(slotBase + n, record.payload(), record.payloadSize());
        } else if (tag == ChunkReader_c::kSyg1) {
            ParaSet_c* set = core_.getSynGloIns().getParameterSet();
            // Instrument settings are read only for a slot the set has; other slots are skipped
            // silently.
            if (set != nullptr && set->isValidSet(slotBase + n)) set->readData(record.record, record.size, slotBase + n);
        } else if (tag == ChunkReader_c::kTun0) {
            NoteFreqTable_c* tuning = core_.getTuningTable();
            ParaSet_c* set = (!skipGlobals && tuning != nullptr) ? tuning->getParameterSet() : nullptr;
            if (set != nullptr && set->isValidSet(n)) {
                set->readData(record.record, record.size, n);
                tuning->parameterChanged(n, -1);
            }
        } else {
            // Any other tag is looked up as a module group with that instance, and its values go
            // to set 0.
            const int g = core_.findModuleGroup(tag, n);
            ParaSet_c* set = g >= 0 ? core_.getModuleGroup(g)->getParameterSet() : nullptr;
            if (set != nullptr) {
                set->readData(record.record, record.size, 0);
            } else {
                char name[5];
                char text[96];
                ChunkReader_c::tagText(tag, name);
                std::snprintf(text, sizeof text, "format mismatch %s Order %ld Size %ld", name, static_cast<long>(n),
                              static_cast<long>(record.size));
                host_.showMessage(kBankLoadError, text);
                // Records read before this one stay applied.
                failed = true;
            }
        }
    }
    // After an error, the current instrument, the program and the solo count are left as they
    // were.
    if (!failed) {
        // The instrument switch happens with the audio thread out of the render step.
        const bool blocked = host_.beginRenderBlock();
        SynGlo_c& synth = core_.getSynGlo();
        // The current instrument comes from the synth settings just read, and the preset list's
        // program from that instrument's settings.
        core_.setCurrentInstrument(synth.getValue(0, SynGlo_c::kEditIns));
        const int current = core_.getCurrentInstrument();
        if (presets_ != nullptr) presets_->setCurrentProgram(core_.getSynGloIns().getValue(current, SynGloIns_c::kProgram));
        core_.setSoloCount(core_.countSoloed());
        if (blocked) host_.endRenderBlock();
    }
    host_.updateRunState();
    return size;
}

void ChunkFormat_c::applyFixedSettingsToAll() {
    for (int i = 0; i < core_.getNumInstruments(); ++i) host_.applyFixedSettings(i);
}

int ChunkFormat_c::getChunk(void** data, bool isPreset) {
    if (data == nullptr) return 0;
    *data = nullptr;
    if (!host_.isOpened()) return 0;
    // Host 19 has its queued idle commands run before the state is read.
    if (host_.getHostId() == 19) host_.processIdleCommands();
    if (isPreset) {
        const unsigned char* bytes = nullptr;
        const int n = getInstrumentProgramData(core_.getCurrentInstrument(), &bytes);
        // For a sound, the pointer points into the current instrument's holder, not into the chunk
        // buffer.
        if (n > 0) *data = const_cast<unsigned char*>(bytes);
        return n;
    }
    if (chunkBuffer_ == nullptr) return 0;
    const SynthCoreConfig_c& config = core_.coreConfig();
    // A bank covers every sound and effect slot and all three global sections, written into the
    // shared chunk buffer that the next call overwrites.
    const int n = writeBankChunk(chunkBuffer_, kChunkBufferSize, 0, config.numSoundSlots - 1, 0,
                                 config.numFxSoundSlots - 1, true, true, true);
    if (n > 0) *data = chunkBuffer_;
    return n;
}

bool ChunkFormat_c::canLoad(const void* data, int size, bool isPreset) const {
    // Only the first record decides: hosts hand back their stored copy with a byte or two more (a
    // base64 round trip), and a chunk cut short still brings what it holds.
    ChunkReader_c reader(data, size);
    ChunkRecord_c first;
    if (!reader.next(first)) return false;
    // For a sound, the first record must be one of the sound's own groups (kind 0), which is what
    // applyProgramRecords expects.
    if (isPreset) return findSoundGroup(first.tag, first.index, 0) >= 0;
    const std::int32_t t = first.tag;
    return t == ChunkReader_c::kProg || t == ChunkReader_c::kFxpg || t == ChunkReader_c::kEcs1 ||
           t == ChunkReader_c::kMid1 || t == ChunkReader_c::kSyg1 || t == ChunkReader_c::kTun0 ||
           core_.findModuleGroup(t, first.index) >= 0;
}

void ChunkFormat_c::reportRefused(const void* data, int size, bool isPreset) {
    char text[96];
    ChunkReader_c reader(data, size);
    ChunkRecord_c record;
    // A header that is not whole gives the damaged-data text, since no tag can be shown.
    if (reader.next(record)) {
        char name[5];
        ChunkReader_c::tagText(record.tag, name);
        std::snprintf(text, sizeof text, "nothing loaded: data of %ld bytes starting with %s", static_cast<long>(size),
                      name);
    } else {
        std::snprintf(text, sizeof text, "nothing loaded: damaged data of %ld bytes", static_cast<long>(size));
    }
    host_.showMessage(isPreset ? kLoadError : kBankLoadError, text);
}

int ChunkFormat_c::setChunk(const void* data, int size, bool isPreset) {
    // Queued idle commands run before any check, so they act on the state from before the load.
    host_.processIdleCommands();
    if (!canLoad(data, size, isPreset)) {
        reportRefused(data, size, isPreset);
        return 0;
    }
    int result = 0;
    if (isPreset) {
        const int current = core_.getCurrentInstrument();
        result = setInstrumentProgramData(current, data, size);
        // kNotesOn is cleared after the load, and the fixed settings are then applied once more
        // outside the sound lock.
        if (ParaSet_c* s = core_.getSynGloIns().getParameterSet()) s->setValue(current, SynGloIns_c::kNotesOn, 0);
        host_.applyFixedSettings(current);
    } else {
        // A bank replaces every module's values: the audio thread stays out of the render step, and
        // every instrument's sound is locked, for the whole load.
        const bool blocked = host_.beginRenderBlock();
        for (int i = 0; i < core_.getNumInstruments(); ++i)
            if (Instrument_c* instrument = core_.getInstrument(i)) instrument->lockSound();
        // Every module of every group, the global groups included, returns to its defaults before
        // the bank is read, so whatever the bank leaves out ends at defaults.
        for (int g = 0; g < core_.getModuleGroupCount(); ++g) {
            const ModuleGroup_c* group = core_.getModuleGroup(g);
            for (int k = 0; k < group->getCount(); ++k) group->getModule(k)->resetAllParameters();
        }
        // Instrument 0 stays current unless readBankChunk switches to the one the bank names.
        core_.setCurrentInstrument(0);
        // The modules and the instrument's reactions follow the defaults at once: a bank that brings
        // no sound for an instrument (or stops before it) leaves it at a consistent default sound.
        for (int i = 0; i < core_.getNumInstruments() && i < holders_.getSlotCount(0); ++i) {
            Instrument_c* instrument = core_.getInstrument(i);
            if (instrument != nullptr) announceLoaded(i, 0);
        }
        applyFixedSettingsToAll();
        // Both slot bases are 0, so PROG and FXPG indices are absolute slots, and the global
        // sections are read.
        result = readBankChunk(data, size, 0, 0, false);
        // The loaded settings take effect (master tuning, receive switches, transposition, ...).
        core_.onModuleParameterChanged(0, &core_.getSynGlo(), -1);
        for (int i = 0; i < core_.getNumInstruments(); ++i) core_.onModuleParameterChanged(i, &core_.getSynGloIns(), -1);
        host_.invalidateOutputs();
        if (ParaSet_c* s = core_.getSynGloIns().getParameterSet()) {
            for (int i = 0; i < core_.getNumInstruments(); ++i) s->setValue(i, SynGloIns_c::kNotesOn, 0);
        }
        if (presets_ != nullptr) presets_->applyBankPaths();
        if (presets_ != nullptr) presets_->markFactoryBankScanned();
        // The fixed settings are applied again after the bank, so the bank's values cannot
        // override them.
        applyFixedSettingsToAll();
        for (int i = 0; i < core_.getNumInstruments(); ++i)
            if (Instrument_c* instrument = core_.getInstrument(i)) instrument->unlockSound();
        if (blocked) host_.endRenderBlock();
    }
    // A sound load and a bank load both start the quiet period that applyHostProgramChange checks.
    chunkLoaded_ = true;
    lastChunkLoadTime_ = platform::nowMs();
    core_.refreshEditor();
    return result;
}

// ---- Programs.

void ChunkFormat_c::applyHostProgramChange(int program) {
    const std::uint32_t now = platform::nowMs();
    // The subtraction is unsigned, so it still gives the elapsed time across a wrap of the
    // millisecond counter: last 4294967000 and now 200 give 496, inside the 1000 ms window.
    const bool soonAfterChunk = chunkLoaded_ && now - lastChunkLoadTime_ < kChunkQuietMs;
    const bool soonAfterOpen = host_.getHostId() == kFruityHostId && now - host_.getOpenTime() < kFruityQuietMs;
    if (soonAfterChunk || soonAfterOpen) {
        // Within either window, the program change only refreshes the host's display and loads
        // nothing.
        host_.refreshHostDisplay();
        return;
    }
    // The program already chosen is not loaded again, unless no sound was loaded yet (a program set
    // before the first resume).
    if (!host_.isOpened() || presets_ == nullptr) return;
    if (program == presets_->getCurrentProgram() && (presets_->hasLoadedPreset() || chunkLoaded_)) return;
    presets_->selectPreset(core_.getCurrentInstrument(), program);
}

void ChunkFormat_c::setProgramName(const char* text) {
    if (text == nullptr) return;
    // The program name is stored in the globals module group, instance 0, which holds one set per
    // instrument.
    const int g = core_.findModuleGroup(kGlobalsId, 0);
    ParaSet_c* set = g >= 0 ? core_.getModuleGroup(g)->getParameterSet() : nullptr;
    const int instrument = core_.getCurrentInstrument();
    if (set == nullptr || !set->isValidSet(instrument)) return;
    set->setString(instrument, kGlobalsProgramName, text);
    host_.refreshProgramName();
}
