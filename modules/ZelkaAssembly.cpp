/*
 * Builds one instrument inside a SynthCore_c, then keeps derived settings in step with its
 * parameters. assemble runs once and in a fixed order. First the voices are wired and module
 * groups are registered, with numbers counted up from kGroupGlobals. Then the two wave sets are
 * initialised, the shared buffers are created and attached to every voice, routes are declared in
 * the patch bay and fixed defaults are written. Afterwards the reaction methods map changes in the
 * globals and the three voice LFO groups onto the LFO sync, the filter type, the oscillators'
 * pulse width and the polyphony, always in the current sound set.
 */
#include "modules/ZelkaAssembly.h"

#include "engine/ModuleGroup.h"
#include "engine/SynGlo.h"
#include "engine/SynGloIns.h"
#include "engine/SynthCore.h"
#include "framework/AudioPatchBay.h"
#include "framework/DenormalPattern.h"
#include "framework/ParaSet.h"

namespace {

constexpr int kKind = ModuleGroup_c::kPerSoundSlot;

}  // namespace

ZelkaAssembly_c::ZelkaAssembly_c() = default;

ZelkaAssembly_c::~ZelkaAssembly_c() = default;

InBuffer2_c& ZelkaAssembly_c::getBuffer(int b) {
    // Any id other than the five owned buffers yields outBuf.
    switch (b) {
        case kRngBuf0: return rngBuf0;
        case kRngBuf1: return rngBuf1;
        case kFilBuf0: return filBuf0;
        case kFilBufx: return filBufx;
        case kEffBuf0: return effBuf0;
        default: return outBuf;
    }
}

bool ZelkaAssembly_c::assemble(SynthCore_c& core) {
    // assemble works only once: a second call, or a call after synth was set, changes nothing and
    // returns false.
    if (assembled || synth != nullptr) return false;
    // Settings groups are registered only into an empty core. Afterwards exactly kGroupGlobals
    // groups must exist, so the first registration below gets that number.
    if (core.getModuleGroupCount() == 0 && !core.registerSettingsGroups()) return false;
    if (core.getModuleGroupCount() != kGroupGlobals) return false;
    // From here on, a failing step leaves synth set, so any later call to assemble returns false.
    synth = &core;
    core.setInstrument(0, &instrument);

    // The voices: control buffers, wave sets, then the synth, the globals and the voice number.
    for (int v = 0; v < kVoices; ++v) {
        // Each voice has its own control area but shares the two wave sets and the instrument's
        // filter queue; v is its voice number.
        voices[v].setControlBuffers(controlAreas[v]);
        voices[v].setWaveSets(&waveSet1, &waveSet2);
        voices[v].setFilterQueue(&instrument.getFilterQueue());
        voices[v].connect(&core, &globals, v);
        core.setVoice(v, &voices[v]);
    }
    // A rate the synth already knows reaches the voices and the instrument as the later broadcasts would.
    const float rate = core.getModulesSampleRate();
    if (rate > 0.0f) {
        for (ZelkaTone_c& voice : voices) voice.setSampleRate(rate);
        instrument.setSampleRate(rate);
    }
    // registerGroups dereferences synth, so it must follow the assignment above.
    if (!registerGroups()) return false;
    // The first wave set builds the process-wide store if needed; the second shares it.
    waveSet1.initWaveSet(true);
    waveSet2.initWaveSet(false);

    if (!createBuffers()) return false;
    declareRoutes();

    instrument.setup(&core, 0, kVoices, false);
    instrument.setVoices(voices, kVoices);
    // The chorus's modulation runs from its note start on.
    instrument.getChorus().noteOn(soundSet(), Note_c(60, 100), false, false);

    // Defaults are written first. Then the globals and each voice LFO are evaluated with -1
    // (everything), so the sync rates, filter type and pulse width follow the sound set. assembled
    // is set only when every step has succeeded.
    applyFixedDefaults();
    onGlobalsChanged(-1);
    onLfoChanged(0, -1);
    onLfoChanged(1, -1);
    onLfoChanged(2, -1);
    assembled = true;
    return true;
}

bool ZelkaAssembly_c::registerGroups() {
    SynthCore_c& core = *synth;
    ZelkaTone_c& first = voices[0];
    Chorus1_c& chorus = instrument.getChorus();
    struct Entry {
        Part_c* module;
        int instance;
        int instances;
    };
    // Array order fixes the group numbers, because each registration must return the next number
    // from kGroupGlobals. Globals, the wave sets, the chorus and its four LFOs come first; voice
    // 0's modules follow, each registered with kVoices instances.
    const Entry entries[] = {
        {&globals, 0, 1},
        {&waveSet1, 0, 1},
        {&waveSet2, 1, 1},
        {&chorus, 0, 1},
        {chorus.getLfo(0), 3, 1},
        {chorus.getLfo(1), 4, 1},
        {chorus.getLfo(2), 5, 1},
        {chorus.getLfo(3), 6, 1},
        {&first.lfo(0), 0, kVoices},
        {&first.lfo(1), 1, kVoices},
        {&first.lfo(2), 2, kVoices},
        {&first.ampEnvelope(), 0, kVoices},
        {&first.filterEnvelope(), 1, kVoices},
        {&first.glideModule(), 0, kVoices},
        {&first.oscillator(0), 0, kVoices},
        {&first.oscillator(1), 1, kVoices},
        {&first.distortion(), 0, kVoices},
        {&first.filterModule(), 0, kVoices},
        {&first.noiseModule(), 1, kVoices},
        {&first.ringModulator(), 1, kVoices},
    };
    int expected = kGroupGlobals;
    for (const Entry& e : entries) {
        // Any other returned number, including a failure value, stops the assembly.
        if (core.registerModuleGroup(e.module, e.instance, e.instances, kKind) != expected) return false;
        ++expected;
    }
    // Voices 1 and up join the groups created from voice 0. The list must repeat voice 0's order
    // from lfo(0) on, because group numbers count up from kGroupLfo1.
    for (int v = 1; v < kVoices; ++v) {
        ZelkaTone_c& voice = voices[v];
        Part_c* const modules[] = {&voice.lfo(0),         &voice.lfo(1),           &voice.lfo(2),
                                   &voice.ampEnvelope(),  &voice.filterEnvelope(), &voice.glideModule(),
                                   &voice.oscillator(0),  &voice.oscillator(1),    &voice.distortion(),
                                   &voice.filterModule(), &voice.noiseModule(),    &voice.ringModulator()};
        int group = kGroupLfo1;
        for (Part_c* m : modules) {
            if (!core.addGroupModule(group++, m)) return false;
        }
    }
    return true;
}

bool ZelkaAssembly_c::createBuffers() {
    const float* pattern = denormalPattern();
    // The voice's buffers are prepared before each voice, "EffBuf0" once per chunk (it sums the voices).
    rngBuf0.create("RngBuf0", kBufferLength, 1, pattern, true, false);
    rngBuf1.create("RngBuf1", kBufferLength, 1, pattern, true, false);
    filBuf0.create("FilBuf0", kBufferLength, 1, pattern, true, false);
    filBufx.create("FilBufx", kBufferLength, 1, pattern, true, false);
    effBuf0.create("EffBuf0", kBufferLength, 1, pattern, false, true);
    // "OutBuf" uses the host's arrays; it must span a whole host block, so it is longer than the others.
    outBuf.createExternal("OutBuf", outCapacity, 2, pattern);
    // Only the owned buffers join the instrument's prepared list; OutBuf, which sits on the host's
    // arrays, is only checked for validity.
    InBuffer2_c* const owned[] = {&rngBuf0, &rngBuf1, &filBuf0, &filBufx, &effBuf0};
    for (InBuffer2_c* b : owned) {
        if (!b->isValid()) return false;
        instrument.addPreparedBuffer(b);
    }
    if (!outBuf.isValid()) return false;

    // Every voice reads the same buffers: the ring modulator reads both ring buffers, the
    // distortion reads FilBuf0, and the filter reads FilBuf0 and FilBufx.
    for (ZelkaTone_c& voice : voices) {
        voice.ringModulator().setInput(&rngBuf0);
        voice.ringModulator().setInputRight(&rngBuf1);
        voice.distortion().setInput(&filBuf0);
        voice.filterModule().setInput(&filBuf0);
        voice.filterModule().setInputRight(&filBufx);
    }
    instrument.getChorus().setInput(&effBuf0);
    instrument.getVoiceBank().setBuffers(&filBuf0, &filBufx, &rngBuf0, &rngBuf1, &effBuf0);
    instrument.setOutputBuffer(&outBuf);
    return true;
}

void ZelkaAssembly_c::declareRoutes() {
    AudioPatchBay_c* bay = synth->getAudioPatchBay();
    // Without a patch bay, no routes are declared.
    if (bay == nullptr) return;
    const int ool = ZelkaGlo_c::kRingModOOL;
    const int fm = ZelkaGlo_c::kFilterFmSource;
    // The chain runs as follows: oscillators feed FilBuf0 and their ring buffers, noise feeds
    // FilBuf0 and FilBufx, the ring modulator and distortion feed FilBuf0, the filter feeds
    // EffBuf0 and the chorus feeds OutBuf. The oscillator and noise routes name a globals
    // parameter and a value (ring-mod OOL or FM source); the last four name none.
    bay->routeAlways("Osc 0", kGroupOsc1, &filBuf0, nullptr, &globals, ool, 0);
    bay->routeAlways("Osc 0", kGroupOsc1, &rngBuf0, nullptr, &globals, ool, 1);
    bay->routeAlways("Osc 1", kGroupOsc2, &filBuf0, nullptr, &globals, ool, 0);
    bay->routeAlways("Osc 1", kGroupOsc2, &rngBuf1, nullptr, &globals, ool, 1);
    bay->routeAlways("Noise", kGroupNoise, &filBuf0, nullptr, &globals, fm, ZelkaGlo_c::kFmOsc1);
    bay->routeAlways("Noise", kGroupNoise, &filBuf0, nullptr, &globals, fm, ZelkaGlo_c::kFmOsc2);
    bay->routeAlways("Noise", kGroupNoise, &filBufx, nullptr, &globals, fm, ZelkaGlo_c::kFmNoise);
    bay->routeAlways("RingM", kGroupRingMod, &filBuf0, nullptr, nullptr, -1, 0);
    bay->routeAlways("Dist", kGroupDistortion, &filBuf0, nullptr, nullptr, -1, 0);
    bay->routeAlways("Fil 0", kGroupFilter, &effBuf0, nullptr, nullptr, -1, 0);
    bay->routeAlways("Eff 0", kGroupChorus, &outBuf, nullptr, nullptr, -1, 0);
}

void ZelkaAssembly_c::bindOutputs(float* left, float* right) {
    // Points OutBuf's two channels at the host's left and right arrays.
    float* const channels[2] = {left, right};
    outBuf.setExternalChannels(channels);
}

void ZelkaAssembly_c::setMaxBlockSize(int samples) {
    // Capacity only grows. Before createBuffers runs, the new size is just stored and used when
    // OutBuf is created.
    if (samples <= outCapacity) return;
    outCapacity = samples;
    if (outBuf.isValid()) outBuf.resize(samples);
}

// ---- Reactions.

void ZelkaAssembly_c::onSoundParameterChanged(Part_c* module, int parameter) {
    if (synth == nullptr || module == nullptr) return;
    // Only the globals and the three voice LFO groups react. The LFO number is the group's offset
    // from kGroupLfo1; every other group, the chorus LFOs included, is ignored.
    const int group = synth->findGroupOfModule(module);
    if (group == kGroupGlobals) onGlobalsChanged(parameter);
    else if (group >= kGroupLfo1 && group < kGroupLfo1 + 3) onLfoChanged(group - kGroupLfo1, parameter);
}

void ZelkaAssembly_c::onGlobalsChanged(int n) {
    ParaSet_c* g = globals.getParameterSet();
    if (synth == nullptr || g == nullptr) return;
    const int set = soundSet();
    // n < 0 runs every reaction, as after assembly or a sound load.
    const bool all = n < 0;
    // FilInv acts as a button. While it is set, the depth x is written back at normalized 0.5 -
    // 0.5x (0.4 gives 0.3) and the switch is cleared, so the flip happens once.
    if ((all || n == ZelkaGlo_c::kFilInv) && g->getBool(set, ZelkaGlo_c::kFilInv)) {
        // One-shot: the filter envelope depth changes sign.
        g->setNormalized(set, ZelkaGlo_c::kEnvDepth, 0.5f - 0.5f * g->getFloat(set, ZelkaGlo_c::kEnvDepth));
        g->setValue(set, ZelkaGlo_c::kFilInv, 0);
    }
    // A cleared DMVol zeroes velocity-to-volume and then sets DMVol, so this too runs only once
    // per sound set.
    if ((all || n == ZelkaGlo_c::kDMVol) && !g->getBool(set, ZelkaGlo_c::kDMVol)) {
        g->setNormalized(set, ZelkaGlo_c::kVelVol, 0.0f);
        g->setValue(set, ZelkaGlo_c::kDMVol, 1);
    }
    for (int k = 0; k < 3; ++k) {
        // A change of a mono switch also resets that LFO's sync phase to 0.
        if (all || n == ZelkaGlo_c::kLfo0Mono + k) updateMonoLfo(k, true);
    }
    if (all || n == ZelkaGlo_c::kFilType) {
        FilterSV3_c& filter = voices[0].filterModule();
        if (ParaSet_c* f = filter.getParameterSet()) {
            // The globals' filter type is mapped through filterTypeFor into voice 0's filter
            // parameter set, then announced through moduleParameterChanged.
            f->setValue(set, FilterSV3_c::kType, ZelkaGlo_c::filterTypeFor(g->getValue(set, ZelkaGlo_c::kFilType)));
            synth->moduleParameterChanged(&filter, set, FilterSV3_c::kType);
        }
    }
    if (all || n == ZelkaGlo_c::kOscPwOffset) {
        // The pulse width is 49 with the offset switch on and 50 otherwise; it is written into
        // both oscillators' parameter sets.
        const int width = g->getBool(set, ZelkaGlo_c::kOscPwOffset) ? 49 : 50;
        for (int i = 0; i < 2; ++i) {
            if (ParaSet_c* o = voices[0].oscillator(i).getParameterSet()) o->setValue(set, OscDigital3_c::kPulseWidth, width);
        }
    }
    // "Voices" is stored and shown; the polyphony stays at the number of voices.
    if (all || n == ZelkaGlo_c::kVoices) instrument.setPolyphony(kVoices);
}

void ZelkaAssembly_c::onLfoChanged(int k, int n) {
    if (synth == nullptr || k < 0 || k > 2) return;
    // Only frequency or note-value changes, or -1, go on; any other LFO parameter returns here.
    if (n >= 0 && n != LFOSimp_c::kFrequency && n != LFOSimp_c::kNoteValue) return;
    updateMonoLfo(k, false);
    LFO_c& lfo = voices[0].lfo(k);
    if (lfo.getParameterSet() != nullptr) {
        // Sync is enabled when the note value is -12 or more; applyFixedDefaults makes -12 the
        // third LFO's minimum.
        instrument.setSyncEnabled(k, lfo.getValue(soundSet(), LFOSimp_c::kNoteValue) >= -12);
    }
}

void ZelkaAssembly_c::updateTempoSync() {
    for (int k = 0; k < 3; ++k) updateMonoLfo(k, false);
}

void ZelkaAssembly_c::updateMonoLfo(int k, bool switchChanged) {
    ParaSet_c* g = globals.getParameterSet();
    if (g == nullptr) return;
    const int set = soundSet();
    const bool mono = g->getBool(set, ZelkaGlo_c::kLfo0Mono + k);
    // getFrequency is in periods per control step of 8 samples.
    const double rate = mono ? static_cast<double>(voices[0].lfo(k).getFrequency(set)) * 0.125 : 0.0;
    if (switchChanged) instrument.setSyncPhase(k, 0.0);
    instrument.setSyncRate(k, rate);
}

void ZelkaAssembly_c::applyFixedDefaults() {
    if (synth == nullptr) return;
    // The fixed values go into the current sound set: all channels, output selection 0, unmuted,
    // not soloed, mono switches off, chorus on with both spreads at 30, and hard distortion.
    const int set = soundSet();
    voices[0].lfo(2).setMinimum(set, LFOSimp_c::kNoteValue, -12);
    if (ParaSet_c* s = synth->getSynGloIns().getParameterSet()) {
        s->setValue(set, SynGloIns_c::kChannel, SynGloIns_c::kAllChannels);
        s->setValue(set, SynGloIns_c::kOutputSelection, 0);
        s->setValue(set, SynGloIns_c::kMute, 0);
        s->setValue(set, SynGloIns_c::kSolo, 0);
    }
    if (ParaSet_c* g = globals.getParameterSet()) {
        for (int k = 0; k < 3; ++k) g->setValue(set, ZelkaGlo_c::kLfo0Mono + k, 0);
    }
    if (ParaSet_c* c = instrument.getChorus().getParameterSet()) {
        c->setValue(set, Chorus1_c::kOffOn, 1);
        c->setValue(set, Chorus1_c::kTimeSpread, 30);
        c->setValue(set, Chorus1_c::kSpeedSpread, 30);
        c->setValue(set, Chorus1_c::kMode, 1);
        c->setValue(set, Chorus1_c::kInvert, 0);
    }
    if (ParaSet_c* d = voices[0].distortion().getParameterSet()) d->setValue(set, DistSimp1_c::kType, DistSimp1_c::kHard);
    // Set 0's edit-instrument maximum becomes 0.
    synth->getSynGlo().setMaximum(0, SynGlo_c::kEditIns, 0);
}

void ZelkaAssembly_c::onSoundLoaded() {
    // A loaded sound replaces the parameters, so every reaction runs again, as at the end of
    // assemble.
    onGlobalsChanged(-1);
    for (int k = 0; k < 3; ++k) onLfoChanged(k, -1);
}
