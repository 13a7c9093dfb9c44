// Synth: the controller assignment table and the NRPN decoder on the synth's side — incoming
// controllers, learn targets, controller feedback, the factory table at resume and ECS files.
#include <cmath>

#include "framework/Parameter.h"
#include "framework/Part.h"
#include "shell/Synth.h"

// ---------------------------------------------------------------------------------------------
// The table's view of the synth (ControllerHost_c)

// The module parameter behind an entry, for the instrument the entry follows: a bound entry keeps its
// own instrument, the others take the assignment's (clamped into the instruments that exist).
bool Synth::controllerTarget(int instrument, int entry, Part_c*& module, int& target, int& parameterNumber) const {
    if (entry < 0 || entry >= config_.parameterTableSize) return false;
    const ParameterEntry_c* e = parameterTable_.entry(entry);
    if (e == nullptr || !e->isBound()) return false;
    module = e->module;
    parameterNumber = e->parameterNumber;
    target = e->instrumentBinding >= 0 ? e->instrumentBinding : instrument;
    if (target >= getNumInstruments()) target = getNumInstruments() - 1;
    if (target < 0) target = 0;
    return true;
}

ControllerHost_c::EntryState_c Synth::describeControllerEntry(int instrument, int entry) {
    EntryState_c state;
    Part_c* module = nullptr;
    int target = 0, number = -1;
    if (!opened_ || !controllerTarget(instrument, entry, module, target, number)) return state;
    const Parameter_c* p = module->getParameter(target, number);
    if (p == nullptr) p = module->getParameter(0, number);
    state.bound = true;
    state.value = module->getNormalized(target, number);
    state.range = p != nullptr ? p->getMax() - p->getMin() : 0;
    state.step = std::fabs(module->getStep(number, 1));
    return state;
}

void Synth::setControllerEntry(int instrument, int entry, float value) {
    Part_c* module = nullptr;
    int target = 0, number = -1;
    if (controllerTarget(instrument, entry, module, target, number))
        setModuleParameterNormalized(entry, module, target, number, value);
}

void Synth::sendControllerMessage(int channel, int controller, int value) {
    sendMidiController(channel, controller, value);
}

void Synth::controllerFileAction(Part_c* module, int action, const char* kindName, std::function<void()> finished) {
    moduleManager_.moduleFileAction(module, 0, action, kindName, std::move(finished));
}

// Answered on the idle side (processIdleCommands polls this synth's dialogs).
void Synth::askQuestion(const char* text, const char* title, std::function<void(bool)> answered) {
    platform::askYesNo(this, text, title, std::move(answered));
}

// ---------------------------------------------------------------------------------------------
// The synth's side

void Synth::handleControllerMessage(const std::uint8_t* bytes) {
    if (bytes == nullptr) return;
    const int channel = bytes[0] & 0x0F;
    int controller = bytes[1];
    int value = bytes[2];
    if (nrpn_.decode(channel, controller, value)) {
        // A completed NRPN goes no further; the preset and folder steps are the numbers known here.
        std::uint8_t code = 0;
        int delta = 0;
        if (NRPN_c::presetStep(controller, value, code, delta))
            stepPresetFromController(getCurrentInstrument(), code == 'N', delta);
        return;
    }
    if (controllerTable_.isActive()) controllerTable_.learnController(channel, controller, value);
    controllerTable_.applyControllerValue(channel, controller, value);
}

void Synth::offerControllerLearnTarget(int instrument, int entry) { controllerTable_.selectLearnTarget(instrument, entry); }

void Synth::sendAssignedControllers(int instrument, int entry) {
    if (entry < 0)
        controllerTable_.sendAllControllers();
    else
        controllerTable_.sendParameterAsController(instrument, entry);
}

Part_c* Synth::controllerAssignmentModule() { return controllerSet_ != nullptr ? &controllerTable_ : nullptr; }

void Synth::setupDefaultControllers() { controllerTable_.setupFactoryTable(nullptr, 0); }
