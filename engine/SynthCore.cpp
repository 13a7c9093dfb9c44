/*
 * Runs the synth's shared core and sizes the voice and instrument pointer arrays, the voice table
 * and both settings modules from one sanitized configuration. Module groups are registered with
 * shared parameter sets, and registerSettingsGroups must come first. A note on clamps the
 * instrument, skips muted ones, takes an entry from noteTable_ and starts that Tone_c. A note off
 * releases the entry and the voice, and onVoiceReleased frees the entry once the voice has ended.
 * Setting changes arrive through onModuleParameterChanged and go to tuning, instruments, solo and
 * mute, or to the queue hooks.
 */
#include "engine/SynthCore.h"

#include <cmath>
#include <new>

#include "engine/Instrument.h"
#include "engine/NoteFreqTable.h"
#include "engine/Tone.h"
#include "framework/AudioPatchBay.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"

namespace {

// Modes of the command queues.
constexpr int kQueueReplace = 0;
constexpr int kQueueUnique = 1;
constexpr int kQueueAppend = 2;

// Negative counts become 0 and the program count at least 1, so the sizes and ranges derived from
// them are never negative.
SynthCoreConfig_c sanitized(SynthCoreConfig_c c) {
    if (c.numSoundSlots < 0) c.numSoundSlots = 0;
    if (c.numFxSoundSlots < 0) c.numFxSoundSlots = 0;
    if (c.numPrograms < 1) c.numPrograms = 1;
    if (c.numInstruments < 0) c.numInstruments = 0;
    if (c.numVoices < 0) c.numVoices = 0;
    if (c.stereoOutputs < 0) c.stereoOutputs = 0;
    if (c.monoOutputs < 0) c.monoOutputs = 0;
    return c;
}

template <typename T>
T** allocatePointers(int count) {
    if (count <= 0) return nullptr;
    T** array = new (std::nothrow) T*[count];
    if (array != nullptr)
        for (int i = 0; i < count; ++i) array[i] = nullptr;
    return array;
}

}  // namespace

SynthCore_c::SynthCore_c(const SynthCoreConfig_c& config)
    : config_(sanitized(config)),
      noteTable_(config_.numVoices),
      synGlo_(config_.stereoOutputs + config_.monoOutputs),
      synGloIns_(config_.numPrograms, config_.stereoOutputs, config_.monoOutputs) {
    voices_ = allocatePointers<Tone_c>(config_.numVoices);
    // A failed array leaves the count at 0, so the loops over config_.numVoices and
    // config_.numInstruments run no iteration.
    if (voices_ == nullptr) config_.numVoices = 0;
    instruments_ = allocatePointers<Instrument_c>(config_.numInstruments);
    if (instruments_ == nullptr) config_.numInstruments = 0;
    groups_ = allocatePointers<ModuleGroup_c>(kMaxGroups);
    if (config_.numInstruments > 0) {
        savedMute_ = new (std::nothrow) int[config_.numInstruments];
        if (savedMute_ != nullptr)
            for (int i = 0; i < config_.numInstruments; ++i) savedMute_[i] = 0;
    }
    tuning_ = new (std::nothrow) NoteFreqTable_c();
    patchBay_ = new (std::nothrow) AudioPatchBay_c();
    if (patchBay_ != nullptr && groups_ != nullptr) patchBay_->setModuleGroups(groups_, kMaxGroups);
}

// Only the arrays are deleted: the Tone_c and Instrument_c objects that voices_ and instruments_
// point to are not deleted here.
SynthCore_c::~SynthCore_c() {
    if (groups_ != nullptr)
        for (int i = 0; i < groupCount_; ++i) delete groups_[i];
    delete[] groups_;
    delete[] savedMute_;
    delete patchBay_;
    delete tuning_;
    delete[] instruments_;
    delete[] voices_;
}

// ---- Module host.

void SynthCore_c::moduleParameterChanged(Part_c* module, int set, int index) {
    // A module outside every group is told only when set is its current set. Inside a group, every
    // member on that set is told, because the members share one parameter set.
    if (module == nullptr) return;
    const int g = findGroupOfModule(module);
    if (g < 0) {
        if (module->getCurrentSet() == set) module->parametersChanged(Part_c::kChangeParameter, set, index);
        return;
    }
    const ModuleGroup_c* group = groups_[g];
    for (int i = 0; i < group->getCount(); ++i) {
        Part_c* m = group->getModule(i);
        if (m != nullptr && m->getCurrentSet() == set) m->parametersChanged(Part_c::kChangeParameter, set, index);
    }
}

void SynthCore_c::routeModuleOutputs(Part_c* module, int set) {
    if (patchBay_ != nullptr) patchBay_->routeModule(module, set);
}

AudioPatchBay_c* SynthCore_c::getAudioPatchBay() { return patchBay_; }

NoteFreqTable_c* SynthCore_c::getTuningTable() { return tuning_; }

// ---- Voices and instruments.

void SynthCore_c::setVoice(int index, Tone_c* voice) {
    if (voices_ != nullptr && index >= 0 && index < config_.numVoices) voices_[index] = voice;
}

void SynthCore_c::setInstrument(int index, Instrument_c* instrument) {
    if (validInstrument(index) && instruments_ != nullptr) instruments_[index] = instrument;
}

Instrument_c* SynthCore_c::getInstrument(int index) const {
    return (instruments_ != nullptr && validInstrument(index)) ? instruments_[index] : nullptr;
}

// Example with 8 instruments: index 12 gives instrument 7, and -3 gives instrument 0.
Instrument_c* SynthCore_c::getInstrumentClamped(int index) const {
    if (config_.numInstruments <= 0) return nullptr;
    if (index < 0) index = 0;
    if (index >= config_.numInstruments) index = config_.numInstruments - 1;
    return getInstrument(index);
}

bool SynthCore_c::allInstrumentsExist() const {
    // The result is false when instruments are configured but the array is missing; with none
    // configured it is true.
    if (config_.numInstruments > 0 && instruments_ == nullptr) return false;
    for (int i = 0; i < config_.numInstruments; ++i)
        if (instruments_[i] == nullptr) return false;
    return true;
}

void SynthCore_c::setCurrentInstrument(int index) {
    // The upper bound is applied before the lower one, so with no instruments the index becomes -1
    // and then 0.
    if (index >= config_.numInstruments) index = config_.numInstruments - 1;
    if (index < 0) index = 0;
    currentInstrument_ = index;
}

// ---- Module groups.

bool SynthCore_c::registerSettingsGroups() {
    // Runs only as the very first registration, because it checks that SynGlo_c lands at
    // kSynGloGroup and SynGloIns_c at kSynGloInsGroup. SynGloIns_c gets one set per instrument,
    // and at least one.
    if (groupCount_ != 0) return false;
    const int instrumentSets = config_.numInstruments > 0 ? config_.numInstruments : 1;
    const bool ok = registerModuleGroup(&synGlo_, 0, 1, ModuleGroup_c::kPerSoundSlot, 1) == kSynGloGroup &&
                    registerModuleGroup(&synGloIns_, 0, 1, ModuleGroup_c::kPerSoundSlot, instrumentSets) ==
                        kSynGloInsGroup;
    // The tuning table has its own set, tuningSet_, outside any group. It is numbered instance 0
    // and is given the sample rate when one is already known.
    if (tuning_ != nullptr) {
        tuning_->defineSingleParameters(&tuningSet_);
        if (tuningSet_ != nullptr) tuningSet_->setInstance(0);
        tuning_->attach(this, tuning_);
        if (sampleRate_ > 0.0f) tuning_->setSampleRate(sampleRate_);
    }
    return ok;
}

void SynthCore_c::defineGroupModule(ModuleGroup_c* group, Part_c* module, int setCount) {
    ParaSet_c** shared = group->sharedParameterSet();
    // first means the group has no shared set yet, so this call is the one that creates it.
    const bool first = *shared == nullptr;
    // A group whose parameter set could not be created stays without one; later instances do not try
    // to create their own.
    if (first && group->getCount() > 0) return;
    // A module defines either form; the other one is tried when the expected one made no set.
    if (group->getKind() == ModuleGroup_c::kSingle) {
        module->defineSingleParameters(shared);
        if (*shared == nullptr) module->defineParameters(shared, 1);
    } else {
        module->defineParameters(shared, setCount);
        if (*shared == nullptr) module->defineSingleParameters(shared);
    }
    // Only the call that created the set numbers it with the group's instance.
    if (first && *shared != nullptr) (*shared)->setInstance(group->getInstance());
}

int SynthCore_c::registerModuleGroup(Part_c* module, int instance, int instanceCount, int kind, int setCount) {
    if (module == nullptr || groups_ == nullptr || groupCount_ >= kMaxGroups) return -1;
    if (instanceCount < 1) instanceCount = 1;
    if (setCount < 1) {
        // With no set count given, the count follows the kind. For example, a kPerFxSlot group
        // with numFxSoundSlots 0 still gets 1 set.
        setCount = kind == ModuleGroup_c::kPerSoundSlot ? config_.numSoundSlots
                   : kind == ModuleGroup_c::kPerFxSlot  ? config_.numFxSoundSlots
                                                        : 1;
        if (setCount < 1) setCount = 1;
    }
    ModuleGroup_c* group = new (std::nothrow) ModuleGroup_c(module->getModuleId(), instance, kind, instanceCount);
    // A group that cannot hold instanceCount modules is deleted and not registered.
    if (group == nullptr || group->getCapacity() < instanceCount) {
        delete group;
        return -1;
    }
    defineGroupModule(group, module, setCount);
    module->attach(this, tuning_);
    if (sampleRate_ > 0.0f) module->setSampleRate(sampleRate_);
    module->setTempo(static_cast<float>(tempo_));  // nothing at the initial 120 bpm
    group->add(module);
    // The group becomes active only once every expected instance has been added and the set
    // exists. With instanceCount 3, it stays inactive until addGroupModule has added two more.
    group->setActive(group->getCount() >= instanceCount && group->getParameterSet() != nullptr);
    groups_[groupCount_] = group;
    return groupCount_++;
}

bool SynthCore_c::addGroupModule(int group, Part_c* module) {
    ModuleGroup_c* g = getModuleGroup(group);
    if (g == nullptr || module == nullptr || g->getCount() >= g->getCapacity()) return false;
    ParaSet_c* set = g->getParameterSet();
    // Later modules reuse the set count of the group's existing set, or 1 when it has none.
    defineGroupModule(g, module, set != nullptr ? set->getSetCount() : 1);
    module->attach(this, tuning_);
    if (sampleRate_ > 0.0f) module->setSampleRate(sampleRate_);
    module->setTempo(static_cast<float>(tempo_));
    g->add(module);
    // Here the capacity sets the target count, and registerModuleGroup made sure it is at least
    // instanceCount.
    g->setActive(g->getCount() >= g->getCapacity() && g->getParameterSet() != nullptr);
    return true;
}

ModuleGroup_c* SynthCore_c::getModuleGroup(int index) const {
    return (groups_ != nullptr && index >= 0 && index < groupCount_) ? groups_[index] : nullptr;
}

int SynthCore_c::findModuleGroup(std::int32_t typeCode, int instance, int kind) const {
    for (int i = 0; i < groupCount_; ++i) {
        const ModuleGroup_c* g = groups_[i];
        // A negative kind matches a group of any kind.
        if (g->getTypeCode() == typeCode && g->getInstance() == instance && (kind < 0 || g->getKind() == kind))
            return i;
    }
    return -1;
}

int SynthCore_c::findGroupOfModule(const Part_c* module) const {
    if (module == nullptr) return -1;
    ParaSet_c* set = module->getParameterSet();
    for (int i = 0; i < groupCount_; ++i) {
        const ModuleGroup_c* g = groups_[i];
        // A module with a parameter set is matched by the set its group shares; one without a set
        // is matched by membership.
        if (set != nullptr ? g->getParameterSet() == set : g->contains(module)) return i;
    }
    return -1;
}

void SynthCore_c::announceSetLoaded(int set) {
    // Starts at kFirstSoundGroup, so earlier groups are not told. Each per-sound-slot group with
    // members gets the load news once through its first module, and then each prepared member gets
    // kChangeLoaded. An index of -1 means all parameters, as applySynthSettings also reads it.
    for (int i = kFirstSoundGroup; i < groupCount_; ++i) {
        ModuleGroup_c* g = groups_[i];
        if (g->getKind() != ModuleGroup_c::kPerSoundSlot || g->getCount() == 0) continue;
        Part_c* first = g->getModule(0);
        first->parametersLoaded();
        first->parameterChanged(set, -1);
        for (int k = 0; k < g->getCount(); ++k) {
            Part_c* m = g->getModule(k);
            if (m->isPrepared()) m->parametersChanged(Part_c::kChangeLoaded, set, -1);
        }
    }
}

// ---- Rate, tempo, lifecycle.

void SynthCore_c::setModulesSampleRate(float rate) {
    // Stored so that modules registered later also get this rate in registerModuleGroup,
    // addGroupModule and registerSettingsGroups.
    sampleRate_ = rate;
    for (int v = 0; v < config_.numVoices; ++v)
        if (Tone_c* voice = getVoice(v)) voice->setSampleRate(rate);
    for (int i = 0; i < config_.numInstruments; ++i)
        if (Instrument_c* ins = getInstrument(i)) ins->setSampleRate(rate);
    for (int g = 0; g < groupCount_; ++g)
        for (int k = 0; k < groups_[g]->getCount(); ++k) groups_[g]->getModule(k)->setSampleRate(rate);
    // The tuning table is told only when its parameter set was made.
    if (tuning_ != nullptr && tuningSet_ != nullptr) tuning_->setSampleRate(rate);
    updateTempoSync();
}

void SynthCore_c::broadcastTempo(double bpm) {
    // Stored so that modules registered later start with this tempo; the voices are not told.
    tempo_ = bpm;
    const float tempo = static_cast<float>(bpm);
    for (int i = 0; i < config_.numInstruments; ++i)
        if (Instrument_c* ins = getInstrument(i)) ins->setTempo(tempo);
    for (int g = 0; g < groupCount_; ++g)
        for (int k = 0; k < groups_[g]->getCount(); ++k) groups_[g]->getModule(k)->setTempo(tempo);
    updateTempoSync();
}

void SynthCore_c::suspendModules() {
    // Instruments are suspended before their voices, and on resume the voices come back first.
    for (int i = 0; i < config_.numInstruments; ++i)
        if (Instrument_c* ins = getInstrument(i)) ins->suspend();
    for (int v = 0; v < config_.numVoices; ++v)
        if (Tone_c* voice = getVoice(v)) voice->suspend();
}

void SynthCore_c::resumeModules() {
    for (int v = 0; v < config_.numVoices; ++v)
        if (Tone_c* voice = getVoice(v)) voice->resume();
    for (int i = 0; i < config_.numInstruments; ++i) {
        Instrument_c* ins = getInstrument(i);
        if (ins == nullptr) continue;
        // The NotesOn value of each instrument is reset to 0 before that instrument resumes.
        setNotesOnDisplay(i, 0);
        ins->resume();
    }
}

// ---- Note operations.

void SynthCore_c::setNotesOnDisplay(int instrument, int count) {
    // The SynGloIns_c set index is the instrument index; nothing is written before that module's
    // set exists.
    if (ParaSet_c* set = synGloIns_.getParameterSet()) set->setValue(instrument, SynGloIns_c::kNotesOn, count);
}

void SynthCore_c::updateNotesOn(int instrument) {
    const Instrument_c* ins = getInstrument(instrument);
    if (ins == nullptr) return;
    // NotesOn shows the voice count that noteTable_ keeps for the instrument, which counts its
    // entries that are not free.
    setNotesOnDisplay(instrument, ins->getVoiceCount());
    refreshVoiceIndicator(instrument);
}

bool SynthCore_c::isMuted(int instrument) { return synGloIns_.getBool(instrument, SynGloIns_c::kMute); }

int SynthCore_c::noteOn(int instrument, NoteC_c note, NoteC_c previous) {
    if (config_.numInstruments <= 0) return -1;
    if (instrument < 0) instrument = 0;
    // Out-of-range instruments are clamped, not rejected: with 5 instruments, index 9 plays on
    // instrument 4 and -2 on instrument 0.
    if (instrument >= config_.numInstruments) instrument = config_.numInstruments - 1;
    Instrument_c* ins = getInstrument(instrument);
    // A muted instrument takes no entry from the table at all.
    if (ins == nullptr || isMuted(instrument)) return -1;
    bool keepState = false;
    const int voice = noteTable_.allocate(instrument, ins, ins->getPolyphony(), note, keepState);
    if (voice < 0) return -1;
    updateNotesOn(instrument);
    // The note is read back from the table because allocate clamps it, so the editor and the voice
    // get the stored values.
    const NoteC_c played = noteTable_.getNote(voice);
    onEditorNote(instrument, played, true);
    // Around startVoice the channel's last note is the one before this note, or this note itself
    // when the channel had none; afterwards it is this note.
    if (ins->getLastNote(played.channel) == -1) ins->setLastNote(played.channel, played.note);
    startVoice(instrument, voice, keepState, previous);
    ins->setLastNote(played.channel, played.note);
    return voice;
}

void SynthCore_c::startVoice(int instrument, int voice, bool keepState, NoteC_c /*previous*/) {
    Tone_c* tone = getVoice(voice);
    Instrument_c* ins = getInstrument(instrument);
    if (tone == nullptr || ins == nullptr) return;
    // Legato only for a monophonic instrument whose voice was taken from a sounding note.
    const bool legato =
        ins->getPolyphony() < 2 && keepState && synGloIns_.getBool(instrument, SynGloIns_c::kLegato);
    tone->noteOn(instrument, noteTable_.getNote(voice), keepState, legato);
}

void SynthCore_c::noteOff(int instrument, NoteC_c note) {
    // The editor hears the key release even when no held entry matches it.
    onEditorNote(instrument, note, false);
    const int voice = noteTable_.release(instrument, note);
    if (voice < 0) return;
    updateNotesOn(instrument);
    if (Tone_c* tone = getVoice(voice)) tone->noteOff(instrument, note);
}

void SynthCore_c::onVoiceReleased(int voice) {
    // The entry is copied before free clears it, so the owner and the hooks still get its
    // instrument and note.
    const PolyNoteEntry_c before = noteTable_.getEntry(voice);
    // Free entries are skipped, so a second call for the same voice does nothing.
    if (before.state == PolyNoteTable_c::kFree) return;
    noteTable_.free(voice);
    const NoteC_c note(before.note, before.velocity, before.channel);
    if (before.owner != nullptr) before.owner->voiceTaken(voice, note);
    updateNotesOn(before.instrument);
    onVoiceEnded(before.instrument, voice);
}

void SynthCore_c::freeVoice(int voice) {
    const PolyNoteEntry_c entry = noteTable_.getEntry(voice);
    if (entry.state == PolyNoteTable_c::kFree) return;
    // The entry goes to kFinishing rather than free, so findSounding no longer returns it and
    // releaseInstrumentVoices moves on to the next one.
    noteTable_.finish(voice);
    updateNotesOn(entry.instrument);
    if (Tone_c* tone = getVoice(voice)) tone->kill();
}

void SynthCore_c::releaseInstrumentVoices(int instrument) {
    // Each pass finishes one entry, so the loop ends after at most one pass per voice.
    for (int guard = 0; guard <= noteTable_.size(); ++guard) {
        const int voice = noteTable_.findSounding(instrument, PolyNoteTable_c::kAnyNote, PolyNoteTable_c::kAnyChannel);
        if (voice < 0) return;
        freeVoice(voice);
    }
}

void SynthCore_c::stopInstrumentVoices(int instrument) {
    for (int v = 0; v < noteTable_.size(); ++v) {
        const PolyNoteEntry_c e = noteTable_.getEntry(v);
        // Every entry of the instrument that is not free, finishing ones included, is freed at
        // once through onVoiceReleased.
        if (e.state == PolyNoteTable_c::kFree || e.instrument != instrument) continue;
        onEditorNote(instrument, NoteC_c(e.note, e.velocity, e.channel), false);
        onVoiceReleased(v);
    }
}

void SynthCore_c::allNotesOffOne(int instrument) {
    Instrument_c* ins = getInstrument(instrument);
    for (int v = 0; v < noteTable_.size(); ++v) {
        int owner = -1;
        NoteC_c note;
        // Only held entries count. release marks the first held entry with the same instrument,
        // note and channel, which can be a different voice than v when the same note is held
        // twice.
        if (!noteTable_.getHeld(v, owner, note) || owner != instrument) continue;
        noteOff(instrument, note);
        if (ins != nullptr) ins->forgetKey(note);
    }
}

void SynthCore_c::allNotesOff(int instrument) {
    if (instrument != kAllInstruments) {
        allNotesOffOne(instrument);
        return;
    }
    for (int v = 0; v < noteTable_.size(); ++v) {
        int owner = -1;
        NoteC_c note;
        if (!noteTable_.getHeld(v, owner, note)) continue;
        // With kAllInstruments each held entry is released under its own instrument, and only this
        // path resets the keyboard display.
        noteOff(owner, note);
        if (Instrument_c* ins = getInstrument(owner)) ins->forgetKey(note);
    }
    onKeyboardDisplayReset();
}

void SynthCore_c::releaseSoundingVoices(int instrument) {
    for (int v = 0; v < noteTable_.size(); ++v) {
        const PolyNoteEntry_c e = noteTable_.getEntry(v);
        // Held entries are released in the table with their start velocity as the release
        // velocity; released ones only get the voice's noteOff again.
        if (e.state != PolyNoteTable_c::kHeld && e.state != PolyNoteTable_c::kReleased) continue;
        if (instrument != kAllInstruments && e.instrument != instrument) continue;
        const NoteC_c note(e.note, e.velocity, e.channel);
        if (e.state == PolyNoteTable_c::kHeld) noteTable_.release(e.instrument, note);
        if (Tone_c* tone = getVoice(v)) tone->noteOff(e.instrument, note);
        updateNotesOn(e.instrument);
    }
}

void SynthCore_c::stopAllNotes() {
    for (int i = 0; i < config_.numInstruments; ++i)
        if (Instrument_c* ins = getInstrument(i)) ins->allNotesOff(Instrument_c::kChannels);
    releaseSoundingVoices(kAllInstruments);
    // Voices out of the table are not rendered any more: every one that was in use ends here.
    for (int v = 0; v < noteTable_.size(); ++v) {
        const PolyNoteEntry_c e = noteTable_.getEntry(v);
        if (e.state != PolyNoteTable_c::kFree) onVoiceEnded(e.instrument, v);
    }
    noteTable_.clearAll();
    for (int i = 0; i < config_.numInstruments; ++i) updateNotesOn(i);
}

bool SynthCore_c::instrumentAcceptsNote(int instrument, NoteC_c note) {
    if (!validInstrument(instrument)) return false;
    // The instrument index is also its SynGloIns_c set index.
    return synGloIns_.acceptsNote(instrument, note.note, note.velocity, note.channel);
}

// ---- Reactions to parameter changes.

void SynthCore_c::onModuleParameterChanged(int instrument, Part_c* module, int parameter) {
    if (module == &synGlo_) applySynthSettings(parameter);
    else if (module == &synGloIns_) applyInstrumentSettings(instrument, parameter);
}

void SynthCore_c::applySynthSettings(int parameter) {
    // -1 means all parameters. kEditIns and kKeyboard react only to a change of their own
    // parameter.
    const bool all = parameter == -1;
    if (parameter == SynGlo_c::kEditIns) onEditInstrumentChanged(synGlo_.getValue(0, SynGlo_c::kEditIns));
    if (all || parameter == SynGlo_c::kGloTune) {
        // Master tuning in 0.1 Hz for A: 4400 = 440.0 Hz.
        const double factor = synGlo_.getValue(0, SynGlo_c::kGloTune) / 4400.0;
        globalTuneFactor_ = static_cast<float>(factor);
        // Example: 4662 gives a factor of about 1.0595, log2 of about 0.0833, and a pitch of about
        // 0.0208. 4400 gives a factor of 1 and a pitch of 0.
        globalTunePitch_ = factor > 0.0 ? static_cast<float>(std::log2(factor) * 0.25) : 0.0f;
    }
    if (all || parameter == SynGlo_c::kMidiCCMode) {
        const int mode = synGlo_.getValue(0, SynGlo_c::kMidiCCMode);
        // Switched from receive only to receive+send: every assigned controller is sent once.
        if (mode == midiCCMode_ + 1) queueAudioCommand('Y', 0, -1, nullptr, nullptr, kQueueReplace);
        midiCCMode_ = mode;
    }
    if (parameter == SynGlo_c::kKeyboard) {
        const int v = synGlo_.getValue(0, SynGlo_c::kKeyboard);
        // The value packs note * 1000 + velocity: 60100 plays note 60 at velocity 100, and 199999
        // plays 127 at 127 after clamping. Negative values and values from 200000 up are ignored.
        if (v >= 0 && v < 200000) {
            const int note = v / 1000 > 127 ? 127 : v / 1000;
            const int velocity = v % 1000 > 127 ? 127 : v % 1000;
            playKeyboardNote(note, velocity);
        }
    }
}

void SynthCore_c::applyInstrumentSettings(int instrument, int parameter) {
    if (!validInstrument(instrument)) return;
    const bool all = parameter == -1;
    Instrument_c* ins = getInstrument(instrument);
    // The switch reacts only to one named parameter. -1 matches no case, so a full reload does not
    // touch solo, mute, output, bank, program or paths here.
    switch (parameter) {
        case SynGloIns_c::kMute:
        case SynGloIns_c::kSolo:
            updateSoloMute(instrument, parameter == SynGloIns_c::kSolo);
            break;
        case SynGloIns_c::kOutputSelection:
            assignInstrumentOutput(instrument);
            break;
        case SynGloIns_c::kBank:
            // Bank and program changes are appended to the idle queue with their new value instead
            // of being applied here.
            queueIdleCommand('K', instrument, synGloIns_.getValue(instrument, SynGloIns_c::kBank), nullptr, nullptr,
                             kQueueAppend);
            break;
        case SynGloIns_c::kProgram:
            queueIdleCommand('J', instrument, synGloIns_.getValue(instrument, SynGloIns_c::kProgram), nullptr,
                             nullptr, kQueueAppend);
            break;
        case SynGloIns_c::kPresetSavePath:
        case SynGloIns_c::kPresetLoadPath:
            onPresetPathChanged(instrument, parameter);
            break;
        default:
            break;
    }
    if (ins != nullptr) {
        if (all || parameter == SynGloIns_c::kReceiveModWheel)
            ins->setModWheelEnabled(synGloIns_.getBool(instrument, SynGloIns_c::kReceiveModWheel));
        if (all || parameter == SynGloIns_c::kReceiveAftertouch)
            ins->setAftertouchEnabled(synGloIns_.getBool(instrument, SynGloIns_c::kReceiveAftertouch));
        if (all || parameter == SynGloIns_c::kReceiveSustain)
            ins->setSustainEnabled(synGloIns_.getBool(instrument, SynGloIns_c::kReceiveSustain));
    }
    if (all || parameter == SynGloIns_c::kTranspose) {
        // The sounding notes were started untransposed: they are released first.
        queueAudioCommand('S', instrument, 0, nullptr, nullptr, kQueueUnique);
        if (ins != nullptr) ins->setTranspose(synGloIns_.getValue(instrument, SynGloIns_c::kTranspose));
    }
}

int SynthCore_c::countSoloed() {
    int n = 0;
    for (int i = 0; i < config_.numInstruments; ++i)
        if (synGloIns_.getBool(i, SynGloIns_c::kSolo)) ++n;
    return n;
}

void SynthCore_c::updateSoloMute(int a, bool soloChanged) {
    if (!isRenderEnabled() || !validInstrument(a)) return;
    const int n0 = config_.numInstruments;
    auto mute = [this](int i) { return synGloIns_.getValue(i, SynGloIns_c::kMute); };
    auto solo = [this](int i) { return synGloIns_.getValue(i, SynGloIns_c::kSolo); };
    auto setMute = [this](int i, int v) { synGloIns_.setValue(i, SynGloIns_c::kMute, v); };
    auto setSolo = [this](int i, int v) { synGloIns_.setValue(i, SynGloIns_c::kSolo, v); };
    // The mutes are saved only when a solo switch changes while no solo is active, so the snapshot
    // holds the state from before soloing began.
    if (soloCount_ < 1 && soloChanged && savedMute_ != nullptr)
        for (int i = 0; i < n0; ++i) savedMute_[i] = mute(i);
    const int total = countSoloed();
    // A solo change sets a's mute to the opposite of its solo. A mute change clears the solo of a
    // muted instrument, and unmuting one while others are soloed solos it too.
    if (soloChanged) {
        setMute(a, solo(a) != 0 ? 0 : 1);
    } else if (mute(a) != 0) {
        setSolo(a, 0);
    } else if (total > 0) {
        setSolo(a, 1);
    }
    const int n = countSoloed();
    // While any solo is on, every other instrument is muted unless it is soloed. When the last
    // solo goes off, the saved mutes come back, and for a only when a solo switch changed. Example
    // with three unmuted instruments: soloing 1 saves {0,0,0} and mutes 0 and 2; unsoloing 1
    // restores {0,0,0}.
    if (n > 0) {
        for (int i = 0; i < n0; ++i)
            if (i != a) setMute(i, solo(i) != 0 ? 0 : 1);
    } else if (soloCount_ > 0 && savedMute_ != nullptr) {
        for (int i = 0; i < n0; ++i)
            if (soloChanged || i != a) setMute(i, savedMute_[i]);
    }
    soloCount_ = n;
    refreshEditor();
}

// ---- Hooks: nothing here; the shell fills them in.

bool SynthCore_c::queueIdleCommand(std::uint8_t, int, int, void*, void*, int) { return false; }
// In these defaults the queues accept nothing and return false, and getBarPosition reports no
// position. isRenderEnabled returns true, so updateSoloMute always runs.
bool SynthCore_c::queueAudioCommand(std::uint8_t, int, int, void*, void*, int) { return false; }
void SynthCore_c::onEditorNote(int, NoteC_c, bool) {}
void SynthCore_c::refreshVoiceIndicator(int) {}
void SynthCore_c::onKeyboardDisplayReset() {}
bool SynthCore_c::getBarPosition(double& barLength, double& position) {
    barLength = 0.0;
    position = 0.0;
    return false;
}
void SynthCore_c::moveOutputPositions(int) {}
void SynthCore_c::handleAssignedController(int, int, int) {}
void SynthCore_c::handleSystemMessage(const std::uint8_t*) {}
bool SynthCore_c::isRenderEnabled() const { return true; }
void SynthCore_c::refreshEditor() {}
void SynthCore_c::onEditInstrumentChanged(int) {}
void SynthCore_c::playKeyboardNote(int, int) {}
void SynthCore_c::assignInstrumentOutput(int) {}
void SynthCore_c::onPresetPathChanged(int, int) {}
