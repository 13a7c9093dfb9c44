#include "shell/Zelka.h"

#include <new>

#include "engine/Instrument.h"
#include "modules/ZelkaAssembly.h"

SynthConfig_c Zelka_c::configuration() { return SynthConfig_c{}; }

Zelka_c::Zelka_c() : Synth(configuration()) {}

Zelka_c::~Zelka_c() { stopIdleTimer(); }

bool Zelka_c::openInstrument() {
    if (!assembly_ || !assembly_->isAssembled()) {
        if (!assembly_) assembly_.reset(new (std::nothrow) ZelkaAssembly_c());
        if (!assembly_) return false;
        // A failed assembly may have registered some of its modules with the synth: it is kept (never
        // freed under the synth's groups), and the plug-in stays unopened.
        if (!assembly_->assemble(*this)) return false;
        assembly_->setMaxBlockSize(getMaxBlockSize());
        // The voices' modules stay registered with the synth, so the assembly stays even if this fails.
        if (!defineParameterTable()) return false;
        setCurrentInstrument(0);
        initInstruments(0, getNumInstruments());
        announceInstrumentChanged(assembly_->soundSet());
    } else if (!defineParameterTable()) {
        return false;  // opened again after close: the table was released with it
    }
    return assembly_ != nullptr;
}

void Zelka_c::releaseInstrument() {}

void Zelka_c::renderInstruments(int frames, bool lastPart) {
    for (int i = 0; i < getNumInstruments(); ++i)
        if (Instrument_c* instrument = getInstrument(i)) instrument->processBlockPart(frames, lastPart);
}

int Zelka_c::maxRenderFrames() const { return assembly_ ? assembly_->outputCapacity() : kDefaultRenderFrames; }

void Zelka_c::bindOutputBuffers() {
    if (assembly_) assembly_->bindOutputs(boundOutput(0), boundOutput(1));
}

void Zelka_c::onBlockSizeChanged(int size) {
    if (!assembly_) return;
    // The instrument's output buffer grows with the host's block: keep the render out meanwhile.
    blockRendering();
    assembly_->setMaxBlockSize(size);
    unblockRendering();
}

void Zelka_c::setupDefaultControllers() {
    controllerTable().setupFactoryTable(ECS2_c::kFactoryPairs, ECS2_c::kFactoryPairCount);
}

void Zelka_c::updateTempoSync() {
    if (assembly_) assembly_->updateTempoSync();
}

void Zelka_c::onModuleParameterChanged(int instrument, Part_c* module, int parameter) {
    SynthCore_c::onModuleParameterChanged(instrument, module, parameter);
    if (assembly_) assembly_->onSoundParameterChanged(module, parameter);
}

// After a sound was loaded the modules already know that every parameter changed; the instrument's
// derived values (globals, mono LFO rates and sync flags) follow here.
void Zelka_c::onSoundLoaded(int) {
    if (assembly_) assembly_->onSoundLoaded();
}

