// Synth: the host-facing parameters and the road of every parameter change through the table.
#include <cmath>

#include "engine/Instrument.h"
#include "engine/ModuleGroup.h"
#include "framework/Part.h"
#include "framework/Support.h"
#include "shell/Synth.h"

namespace {

// Parameter texts hosts get when the plug-in could not open.
const char* const kUninitialized = "uninitialized";
const char* const kNoValue = "---";

float clampUnit(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

bool Synth::defineEntry(int index, const char* name, int displayRange, int instrumentBinding, int page,
                        Part_c* module, int parameterNumber, bool locked, int tag, ParameterChangeCallback callback,
                        void* callbackObject) {
    return parameterTable_.defineEntry(index, name, displayRange, instrumentBinding, page, module, parameterNumber,
                                       locked, tag, callback, callbackObject);
}

bool Synth::addParameterLink(int entry, int linkedEntry) { return parameterTable_.addLink(entry, linkedEntry); }

ParameterLookup_c Synth::lookupParameter(int entry) const {
    return parameterTable_.lookup(entry, getCurrentInstrument(), getNumInstruments());
}

bool Synth::isSoundModule(const Part_c* module) const {
    const int g = findGroupOfModule(module);
    if (g < 0) return false;
    const int kind = getModuleGroup(g)->getKind();
    return kind == ModuleGroup_c::kPerSoundSlot || kind == ModuleGroup_c::kPerFxSlot;
}

bool Synth::isAudioSafeModule(const Part_c* module) const {
    return module != nullptr && findGroupOfModule(module) >= kFirstSoundGroup && isSoundModule(module);
}

// Every writer of an instrument's sound holds the instrument's spare lock: the value write, the
// voice notifications and the instrument's reaction of one change, and a whole program load (which
// takes the render lock, then the spare lock). The lock is re-entrant: a change that a reaction makes
// inside another re-enters it on the same thread without waiting, and each change leaves it on the
// thread that entered it, in the same call.
Lock_c* Synth::enterSpareLock(const Part_c* module, int instrument, bool* busy) {
    if (busy != nullptr) *busy = false;
    if (module == nullptr || !isSoundModule(module)) return nullptr;
    Instrument_c* ins = getInstrumentClamped(instrument);
    if (ins == nullptr) return nullptr;
    Lock_c& lock = ins->getSpareLock();
    // The audio thread never waits: it gets the lock or nothing (and its change waits, see
    // applyParameterChange).
    if (onHostAudioThread()) {
        if (lock.tryEnter()) return &lock;
        if (busy != nullptr) *busy = true;
        return nullptr;
    }
    lock.enter();
    return &lock;
}

void Synth::leaveSpareLock(Lock_c* lock) {
    if (lock != nullptr) lock->leave();
}

bool Synth::applyParameterChange(int entry, Part_c* module, int instrument, int parameterNumber, float value,
                                 const char* text) {
    // On the audio thread a sound module's change that finds its lock held (a load, a change on
    // another thread) is not made beside it: the caller keeps it for the next block.
    bool busy = false;
    Lock_c* lock = enterSpareLock(module, instrument, &busy);
    if (busy) return false;
    // The module tells every instance of its kind (the other voices' copies) through the synth.
    if (text != nullptr)
        module->setString(instrument, parameterNumber, text);
    else
        module->setNormalized(instrument, parameterNumber, value);
    onModuleParameterChanged(instrument, module, parameterNumber);
    leaveSpareLock(lock);
    refreshEditorParameter(entry, true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Changes kept for later

void Synth::deferChange(int entry, int instrument, float value, Road road, bool idleSide) {
    if (!pending_ || entry < 0 || entry >= config_.parameterTableSize || instrument < 0 ||
        instrument >= (getNumInstruments() > 0 ? getNumInstruments() : 1))
        return;
    PendingChange_c& p = pending_[static_cast<std::size_t>(instrument * config_.parameterTableSize + entry)];
    p.value.store(value, std::memory_order_relaxed);
    p.road.store(static_cast<std::uint8_t>(road), std::memory_order_release);
    (idleSide ? pendingIdle_ : pendingAudio_).store(true, std::memory_order_release);
}

bool Synth::deferFromAudioThread(int entry, Part_c* module, int instrument, float value, Road road) {
    if (!onHostAudioThread() || module == nullptr || isAudioSafeModule(module)) return false;
    // Settings, preset paths, the controller assignment's actions: file and dialog work that the
    // audio thread never does. The idle side makes the change.
    deferChange(entry, instrument, value, road, true);
    return true;
}

void Synth::applyChange(int entry, int instrument, float value, Road road) {
    if (road == Road::kHost)
        setParameterValue(instrument * config_.parameterStride + entry, value);
    else if (road == Road::kController)
        setControllerEntry(instrument, entry, value);
}

void Synth::applyDeferredChanges(bool idleSide) {
    if (!pending_) return;
    (idleSide ? pendingIdle_ : pendingAudio_).store(false);
    const int instruments = getNumInstruments() > 0 ? getNumInstruments() : 1;
    for (int i = 0; i < instruments; ++i) {
        for (int e = 0; e < config_.parameterTableSize; ++e) {
            PendingChange_c& p = pending_[static_cast<std::size_t>(i * config_.parameterTableSize + e)];
            if (p.road.load(std::memory_order_acquire) == 0) continue;
            const ParameterLookup_c target = parameterTable_.lookup(e, i, getNumInstruments());
            // Each side makes only its own kind; a change that fails again is kept again.
            if (idleSide == isAudioSafeModule(target.module)) continue;
            const Road road = static_cast<Road>(p.road.exchange(0, std::memory_order_acq_rel));
            if (road != Road::kNone) applyChange(e, i, p.value.load(std::memory_order_relaxed), road);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Host-facing

void Synth::getParameterName(int index, char* text, int size) {
    if (text == nullptr || size <= 0) return;
    open();
    if (!opened_) {
        copyText(text, kUninitialized, static_cast<std::size_t>(size));
        return;
    }
    apiCallDepth_.fetch_add(1);
    const int e = index < 0 ? -1 : index % config_.parameterStride;
    const char* name = "reserved";
    if (e >= 0 && e < config_.visibleParameterCount) {
        const ParameterEntry_c* entry = parameterTable_.entry(e);
        name = entry != nullptr && entry->name[0] != 0 ? entry->name : "-";
    } else if (e >= 0 && e < config_.parameterTableSize) {
        name = "hidden";
    }
    copyText(text, name, static_cast<std::size_t>(size));
    apiCallDepth_.fetch_sub(1);
}

// A text of the bound module parameter ("-" for an unbound entry, "---" before open), cut to size.
template <typename Describe>
void Synth::describeParameter(int index, char* text, int size, Describe describe) {
    if (text == nullptr || size <= 0) return;
    open();
    if (!opened_) {
        copyText(text, kNoValue, static_cast<std::size_t>(size));
        return;
    }
    apiCallDepth_.fetch_add(1);
    const ParameterLookup_c p = lookupParameter(index < 0 ? -1 : index % config_.parameterStride);
    char description[ParameterEntry_c::kNameSize] = {};
    if (p.isBound())
        describe(p, description);  // at most 23 characters
    else
        copyText(description, "-", sizeof description);
    copyText(text, description, static_cast<std::size_t>(size));
    apiCallDepth_.fetch_sub(1);
}

void Synth::getParameterLabel(int index, char* text, int size) {
    describeParameter(index, text, size, [](const ParameterLookup_c& p, char* out) {
        p.module->getName(p.instrument, p.parameterNumber, out);
    });
}

void Synth::getParameterDisplay(int index, char* text, int size) {
    describeParameter(index, text, size, [](const ParameterLookup_c& p, char* out) {
        p.module->getDisplay(p.instrument, p.parameterNumber, out, 23);
    });
}

float Synth::getParameter(int index) {
    if (!opened_ || index < 0 || index >= config_.parameterTableSize) return 0.0f;
    apiCallDepth_.fetch_add(1);
    float value = 0.0f;
    const ParameterEntry_c* entry = parameterTable_.entry(index);
    if (entry != nullptr && entry->isBound()) {
        // An entry that follows the current instrument answers with instrument 0's value.
        const int instrument = entry->instrumentBinding < 0 ? 0 : entry->instrumentBinding;
        value = entry->module->getNormalized(instrument, entry->parameterNumber);
    }
    apiCallDepth_.fetch_sub(1);
    return value;
}

void Synth::setParameter(int index, float value) {
    if (!opened_ || index < 0 || index % config_.parameterStride >= config_.visibleParameterCount) return;
    // Orion and Samplitude send stale values before the first block: they count only after it.
    if ((hostId_ == 4 || hostId_ == 12) && samplesProcessed_.load(std::memory_order_relaxed) == 0) return;
    if (index % config_.parameterStride != kChangeSignalEntry) hostDeliveredState_.store(true);
    rememberHostValue(index, value);
    setParameterValue(index, value);
}

// ---------------------------------------------------------------------------------------------
// The setters

void Synth::rememberHostValue(int entry, float value) {
    if (hostView_ && entry >= 0 && entry < config_.visibleParameterCount && !std::isnan(value))
        hostView_[entry].store(clampUnit(value), std::memory_order_relaxed);
}

void Synth::setParameterValue(int index, float value) {
    if (!opened_ || index < 0 || std::isnan(value)) return;
    value = clampUnit(value);
    int instrument = index / config_.parameterStride;
    if (instrument >= getNumInstruments()) instrument = getNumInstruments() - 1;
    if (instrument < 0) instrument = 0;
    const int e = index % config_.parameterStride;
    if (e >= config_.parameterTableSize || e == kChangeSignalEntry) return;
    const ParameterEntry_c* entry = parameterTable_.entry(e);
    if (entry == nullptr || entry->locked || !entry->isBound()) return;
    const int target = entry->instrumentBinding < 0 ? instrument : entry->instrumentBinding;
    if (deferFromAudioThread(e, entry->module, target, value, Road::kHost)) return;
    apiCallDepth_.fetch_add(1);
    if (applyParameterChange(e, entry->module, target, entry->parameterNumber, value, nullptr)) {
        if (entry->callback != nullptr) entry->callback(entry->callbackObject, e);
        queueAudioCommand('Y', target, e, nullptr, nullptr, CmdBuffer_c::Append);  // controller feedback
    } else {
        deferChange(e, target, value, Road::kHost, false);
    }
    apiCallDepth_.fetch_sub(1);
}

float Synth::getParameterValue(int entry) {
    const ParameterLookup_c p = lookupParameter(entry);
    return p.isBound() ? p.module->getNormalized(p.instrument, p.parameterNumber) : 0.0f;
}

void Synth::setModuleParameterNormalized(int entry, Part_c* module, int instrument, int parameterNumber, float value) {
    if (!opened_ || module == nullptr || parameterNumber < 0 || std::isnan(value)) return;
    value = clampUnit(value);
    if (deferFromAudioThread(entry, module, instrument, value, Road::kController)) return;
    // A controller moved what the host shows: it hears of it at its next call.
    if (entry >= 0 && entry < config_.visibleParameterCount) hostViewStale_.store(true);
    apiCallDepth_.fetch_add(1);
    if (!applyParameterChange(entry, module, instrument, parameterNumber, value, nullptr))
        deferChange(entry, instrument, value, Road::kController, false);
    apiCallDepth_.fetch_sub(1);
}

void Synth::setParameterFromText(int entry, const char* text) {
    if (!opened_ || text == nullptr) return;
    const ParameterLookup_c p = lookupParameter(entry);
    if (!p.isBound()) return;
    apiCallDepth_.fetch_add(1);
    applyParameterChange(entry, p.module, p.instrument, p.parameterNumber, 0.0f, text);
    if (hostId_ == 5) refreshHostDisplay();
    apiCallDepth_.fetch_sub(1);
}

void Synth::setParameterAutomated(int entry, float value) {
    if (entry < 0 || entry >= config_.parameterTableSize || !parameterTable_.exists()) return;
    const ParameterLookup_c p = lookupParameter(entry);
    const int instrument = p.isBound() ? p.instrument : getCurrentInstrument();
    const int hostIndex = instrument * config_.parameterStride + entry;
    if (entry < config_.visibleParameterCount) {
        setParameter(hostIndex, value);
        notifyAutomate(hostIndex, value);
    } else {
        setParameterValue(hostIndex, value);
    }
    // An edit of another instrument's entry makes that instrument current (not for the settings).
    const ParameterEntry_c* e = parameterTable_.entry(entry);
    if (e != nullptr && p.module != &getSynGlo() && p.module != &sysGlo_ && e->instrumentBinding >= 0 &&
        e->instrumentBinding != getCurrentInstrument() && e->switchInstrument)
        setCurrentInstrument(e->instrumentBinding);
}

void Synth::nudgeParameter(int entry, int direction) {
    const ParameterLookup_c p = lookupParameter(entry);
    if (!p.isBound()) return;
    const float value = getParameterValue(entry) + p.module->getStep(p.parameterNumber, direction);
    setParameterAutomated(entry, clampUnit(value));
}

void Synth::beginParameterEdit(int entry) {
    if (entry < 0 || entry >= config_.visibleParameterCount) return;
    notifyEdit(true, getCurrentInstrument() * config_.parameterStride + entry);
}

void Synth::endParameterEdit(int entry) {
    if (entry < 0 || entry >= config_.visibleParameterCount) return;
    notifyEdit(false, getCurrentInstrument() * config_.parameterStride + entry);
}

void Synth::notifyControllerAssignment(int entry) {
    if (entry == kControllerModeEntry || entry < 0 || entry >= config_.parameterTableSize) return;
    offerControllerLearnTarget(getCurrentInstrument(), entry);
}

void Synth::refreshEditorParameter(int entry, bool withLinks) {
    if (entry < 0) return;
    refreshEditorEntry(entry);
    if (!withLinks) return;
    for (int k = 0; k < ParameterTable_c::kMaxLinks; ++k) {
        const int linked = parameterTable_.link(entry, k);
        if (linked < 0) break;
        refreshEditorEntry(linked);
    }
}

void Synth::automateChangeSignal(float value) {
    // What the host sees of an edit (setParameter, then audioMasterAutomate); setParameter ignores
    // this entry, so only the host's automation record changes.
    setParameter(kChangeSignalEntry, value);
    notifyAutomate(kChangeSignalEntry, value);
}

void Synth::signalPresetFileChange() {
    automateChangeSignal(1.0f);
    automateChangeSignal(static_cast<float>(randomInt()) * (1.0f / 32767.0f));
}

// ---------------------------------------------------------------------------------------------
// Instruments

void Synth::announceInstrumentChanged(int instrument) {
    if (getInstrument(instrument) == nullptr) return;
    apiCallDepth_.fetch_add(1);
    announceSetLoaded(instrument);
    onModuleParameterChanged(instrument, &getSynGlo(), -1);
    onModuleParameterChanged(instrument, &getSynGloIns(), -1);
    for (int g = kFirstSoundGroup; g < getModuleGroupCount(); ++g) {
        ModuleGroup_c* group = getModuleGroup(g);
        if (group->getKind() != ModuleGroup_c::kPerSoundSlot || group->getCount() == 0) continue;
        onModuleParameterChanged(instrument, group->getModule(0), -1);
    }
    apiCallDepth_.fetch_sub(1);
    refreshEditor();
}

void Synth::initInstruments(int first, int end) {
    if (first < 0) first = 0;
    if (end > getNumInstruments()) end = getNumInstruments();
    for (int i = first; i < end; ++i) initInstrumentDefaults(i);
    getSynGlo().setMaximum(0, SynGlo_c::kEditIns, getNumInstruments() > 0 ? getNumInstruments() - 1 : 0);
}
