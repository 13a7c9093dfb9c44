/*
 * Adapts the Synth it was built with to the ProgramHost_c interface, so the preset and chunk code
 * reach the synth only through these calls. Most operations forward to a synth method, under a
 * different name where the roles differ. Two read or write synth fields directly: openTime_ and
 * outputsConfigured_. The class keeps no state beside the reference.
 */
#include "shell/SynthProgramHost.h"

#include "framework/Part.h"
#include "shell/Synth.h"

bool SynthProgramHost_c::isOpened() const { return synth_.isOpened(); }

int SynthProgramHost_c::getHostId() const { return synth_.getHostId(); }

std::uint32_t SynthProgramHost_c::getOpenTime() const { return synth_.openTime_; }

// A resume or another load that already keeps the audio thread out stays in charge of releasing it.
bool SynthProgramHost_c::beginRenderBlock() { return synth_.blockRenderingUnlessBlocked(); }

void SynthProgramHost_c::endRenderBlock() { synth_.unblockRendering(); }

void SynthProgramHost_c::updateRunState() { synth_.updateRunState(); }

// Only clears the flag; nothing here configures the outputs again.
void SynthProgramHost_c::invalidateOutputs() { synth_.outputsConfigured_.store(false); }

// The synth's idle side polls for its own dialogs.
const void* SynthProgramHost_c::dialogOwner() const { return &synth_; }

bool SynthProgramHost_c::keepsHostState() const { return synth_.hostDeliveredState(); }

void SynthProgramHost_c::processIdleCommands() { synth_.processIdleCommands(); }

void SynthProgramHost_c::refreshHostDisplay() { synth_.refreshHostDisplay(); }

void SynthProgramHost_c::refreshProgramName() { synth_.refreshEditor(); }

void SynthProgramHost_c::onSoundLoaded(int instrument) { synth_.onSoundLoaded(instrument); }

void SynthProgramHost_c::applyFixedSettings(int instrument) { synth_.initInstrumentDefaults(instrument); }

SysGlo_c* SynthProgramHost_c::systemSettings() { return &synth_.systemSettings(); }

ParaSet_c* SynthProgramHost_c::controllerParameterSet() {
    // Returns null when the synth has no controller assignment module.
    Part_c* module = synth_.controllerAssignmentModule();
    return module != nullptr ? module->getParameterSet() : nullptr;
}

void SynthProgramHost_c::automateChangeSignal(float value) { synth_.automateChangeSignal(value); }
