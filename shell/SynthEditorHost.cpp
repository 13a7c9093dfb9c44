/*
 * Forwards each editor request to the owning Synth while holding the synth's host-call lock, so
 * editor work never runs beside a host call on another thread. The describe and text methods
 * resolve an entry through lookupParameter for the current instrument. When that instrument has no
 * parameter object, they fall back to instrument 0's. An unbound entry gives a default
 * description, zero or an empty string. Preset names and the preset folder come from the current
 * instrument's lists.
 */
#include "shell/SynthEditorHost.h"

#include "framework/Parameter.h"
#include "framework/Part.h"
#include "presets/FileList.h"
#include "shell/Synth.h"

// Every operation holds the lock of host calls: the editor's work runs either inside a host call
// (effEditOpen, effEditIdle, keys: the lock is this thread's already) or on the editor's own pump
// thread for hosts that never idle, which then waits for the host call in progress.
#define HOST_CALL LockGuard_c hostCall(synth_.apiLock_)

bool SynthEditorHost_c::resourcesReady() {
    HOST_CALL;
    return synth_.isOpened() && synth_.parameterTable().exists();
}

EditorSynth_c::EntryDescription_c SynthEditorHost_c::describeEntry(int entry) {
    HOST_CALL;
    EntryDescription_c d;
    // lookupParameter binds the entry to the current instrument, or to the entry's own instrument
    // binding; an unbound entry returns the default description with bound left false.
    const ParameterLookup_c p = synth_.lookupParameter(entry);
    if (!p.isBound()) return d;
    const Parameter_c* parameter = p.module->getParameter(p.instrument, p.parameterNumber);
    // Same fallback as describeControllerEntry: a parameter that exists only once is read from
    // instrument 0.
    if (parameter == nullptr) parameter = p.module->getParameter(0, p.parameterNumber);
    if (parameter == nullptr) return d;
    d.bound = true;
    d.minimum = parameter->getMin();
    d.maximum = parameter->getMax();
    d.defaultValue = parameter->getDefault();
    d.curve = parameter->getCurve();
    d.decimals = parameter->getDecimals();
    d.kind = parameter->getKind();
    // Enumerations and switches keep their labels packed end to end in one string of fixed-width
    // fields; value v starts at (v - minimum) * width, so with width 4 and minimum 0, value 2
    // starts at character 8.
    if (d.kind == kParamEnum || d.kind == kParamSwitch) {
        d.list = parameter->getList();
        d.entryWidth = parameter->getDecimals();  // the width of one packed entry
    }
    return d;
}

float SynthEditorHost_c::getParameterValue(int entry) {
    HOST_CALL;
    return synth_.getParameterValue(entry);
}

int SynthEditorHost_c::getParameterInteger(int entry) {
    HOST_CALL;
    const ParameterLookup_c p = synth_.lookupParameter(entry);
    // Zero for an unbound entry as well, so callers cannot tell it from a real value of 0 without
    // describeEntry.
    return p.isBound() ? p.module->getValue(p.instrument, p.parameterNumber) : 0;
}

std::string SynthEditorHost_c::getParameterText(int entry) {
    HOST_CALL;
    const ParameterLookup_c p = synth_.lookupParameter(entry);
    if (!p.isBound()) return std::string();
    // The buffer is zero-filled, so the returned string stops at the first zero even if getDisplay
    // writes nothing.
    char text[Parameter_c::kTextBufferSize] = {};
    p.module->getDisplay(p.instrument, p.parameterNumber, text, Parameter_c::kMaxTextLength);
    return text;
}

std::string SynthEditorHost_c::getParameterUnit(int entry) {
    HOST_CALL;
    const ParameterLookup_c p = synth_.lookupParameter(entry);
    if (!p.isBound()) return std::string();
    const Parameter_c* parameter = p.module->getParameter(p.instrument, p.parameterNumber);
    if (parameter == nullptr) return std::string();
    char unit[Parameter_c::kTextBufferSize] = {};
    parameter->getUnit(unit, Parameter_c::kMaxTextLength);
    return unit;
}

void SynthEditorHost_c::setParameterAutomated(int entry, float value) {
    HOST_CALL;
    synth_.setParameterAutomated(entry, value);
}

void SynthEditorHost_c::nudgeParameter(int entry, int direction) {
    HOST_CALL;
    synth_.nudgeParameter(entry, direction);
}

void SynthEditorHost_c::setParameterFromText(int entry, const char* text) {
    HOST_CALL;
    synth_.setParameterFromText(entry, text);
}

void SynthEditorHost_c::beginParameterEdit(int entry) {
    HOST_CALL;
    synth_.beginParameterEdit(entry);
}

void SynthEditorHost_c::endParameterEdit(int entry) {
    HOST_CALL;
    synth_.endParameterEdit(entry);
}

void SynthEditorHost_c::notifyControllerAssignment(int entry) {
    HOST_CALL;
    synth_.notifyControllerAssignment(entry);
}

bool SynthEditorHost_c::handleEditorAction(int action, int a, int b, void* data) {
    HOST_CALL;
    return synth_.handleEditorAction(action, a, b, data);
}

void SynthEditorHost_c::processIdleCommands() {
    HOST_CALL;
    // The editor's idle pass runs as though it were a host call, under the lock already held here,
    // so deferred idle-side changes and dialog polling happen as they would during a host idle.
    synth_.runIdleAsHostCall(Synth::IdleSource::kEditorPass);
}

std::vector<std::string> SynthEditorHost_c::presetListNames(bool folders) {
    HOST_CALL;
    std::vector<std::string> names;
    PresetList_c& presets = synth_.presetList();
    const int instrument = synth_.getCurrentInstrument();
    // A missing list for the current instrument yields an empty vector rather than an error.
    const FileList_c* list = folders ? presets.folderList(instrument) : presets.fileList(instrument);
    if (list == nullptr) return names;
    for (int i = 0; i < list->getCount(); ++i) names.push_back(list->getEntryName(i));
    return names;
}

// Takes no lock: it only hands out the synth's address, the same owner that askQuestion passes to
// platform::askYesNo.
const void* SynthEditorHost_c::dialogOwner() { return &synth_; }

std::string SynthEditorHost_c::presetFolder() {
    HOST_CALL;
    return synth_.presetList().presetFolder(synth_.getCurrentInstrument());
}

bool SynthEditorHost_c::requestWindowSize(int width, int height) {
    HOST_CALL;
    return synth_.requestWindowSize(width, height);
}
