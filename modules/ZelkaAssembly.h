// Builds one complete instrument on a synth core: the two wave sets, the instrument with its chorus,
// the instrument globals, the eight voices with their modules, the module groups 2..21 in their
// stored order, the named buffers with their inputs and routes, and the control buffers of the
// voices. It also holds the instrument's reactions to its own parameters (filter type, pulse-width
// offset, mono LFO rates, ...) and the fixed settings applied after every load, so that the plug-in
// shell and the engine tests assemble and drive the instrument the same way.
//
// Threads: construction, assemble, setMaxBlockSize and the reactions run on the UI/host thread, the
// reactions inside the instrument's spare lock (as every parameter change of the sound); bindOutputs
// runs on the audio thread before the block renders (no allocation).
#pragma once

#include <cstdint>

#include "framework/InBuffer2.h"
#include "modules/WaveROM3C.h"
#include "modules/ZelkaGlo.h"
#include "modules/ZelkaInst.h"
#include "modules/ZelkaTone.h"

class SynthCore_c;

class ZelkaAssembly_c {
public:
    static constexpr int kVoices = 8;
    static constexpr int kBufferLength = 256;          // samples of every voice and instrument buffer
    static constexpr int kDefaultMaxBlock = 8192;       // initial capacity of "OutBuf" (host samples)
    static constexpr int kControlAreaFloats = ZelkaTone_c::kControlAreaFloats;  // each voice's control buffers

    // Module groups in registration order (0 and 1 are the synth's settings).
    enum Group {
        kGroupGlobals = 2,
        kGroupWaveSet1 = 3,
        kGroupWaveSet2 = 4,
        kGroupChorus = 5,
        kGroupChorusLfo = 6,  // 6..9
        kGroupLfo1 = 10,      // 10..12
        kGroupAmpEnv = 13,
        kGroupFilterEnv = 14,
        kGroupGlide = 15,
        kGroupOsc1 = 16,
        kGroupOsc2 = 17,
        kGroupDistortion = 18,
        kGroupFilter = 19,
        kGroupNoise = 20,
        kGroupRingMod = 21,
        kGroupCount = 22,
    };
    // The named buffers.
    enum Buffer { kRngBuf0 = 0, kRngBuf1, kFilBuf0, kFilBufx, kEffBuf0, kOutBuf, kBufferCount };

    ZelkaAssembly_c();
    ~ZelkaAssembly_c();
    ZelkaAssembly_c(const ZelkaAssembly_c&) = delete;
    ZelkaAssembly_c& operator=(const ZelkaAssembly_c&) = delete;

    // Builds everything on synth (instrument 0). Registers the synth's settings groups first when it
    // has none. False when the synth already holds other groups, a group could not be registered, or a
    // buffer could not be created. Once; the assembly must outlive the synth's use of its objects.
    // UI thread, before rendering is enabled.
    bool assemble(SynthCore_c& synth);
    bool isAssembled() const { return assembled; }

    // Points "OutBuf" at the host's two output arrays (the chorus adds into them). Audio thread.
    void bindOutputs(float* left, float* right);
    // "OutBuf" must hold a whole host block: a longer block size makes it grow. UI thread.
    void setMaxBlockSize(int samples);
    // The samples "OutBuf" spans: the most one render of the instrument may write. Any thread.
    int outputCapacity() const { return outCapacity; }

    // ---- Reactions of the instrument to its own parameters (parameter -1: every reaction). They
    // write the values directly, without change notifications. UI/host thread.
    // A parameter of one of the sound's modules changed: the globals' and the LFOs' reactions.
    void onSoundParameterChanged(Part_c* module, int parameter);
    // An instrument-globals parameter changed.
    void onGlobalsChanged(int parameter);
    // Parameter 3 ("Frequency") or 5 (note value) of LFO k (0..2) changed: mono rates and sync flags.
    void onLfoChanged(int lfo, int parameter);
    // After a tempo or sample-rate change: the shared rate of each mono LFO.
    void updateTempoSync();
    // The fixed settings after every sound or bank load.
    void applyFixedDefaults();
    // After a whole sound was loaded: the globals' and every LFO's reactions (parameter -1).
    void onSoundLoaded();

    // ---- Objects.
    SynthCore_c* getSynth() const { return synth; }
    ZelkaInst_c& getInstrument() { return instrument; }
    ZelkaGlo_c& getGlobals() { return globals; }
    ZelkaTone_c& getVoice(int i) { return voices[i < 0 ? 0 : (i >= kVoices ? kVoices - 1 : i)]; }
    WaveROM3C_c& getWaveSet(int i) { return i <= 0 ? waveSet1 : waveSet2; }
    InBuffer2_c& getBuffer(int b);
    // The set the instrument's sound uses (the instrument's index).
    int soundSet() const { return 0; }

private:
    bool registerGroups();
    bool createBuffers();
    void declareRoutes();
    // The shared rate of mono LFO k (0 while its switch is off) and its tempo-sync flag.
    void updateMonoLfo(int k, bool switchChanged);

    SynthCore_c* synth = nullptr;
    bool assembled = false;
    WaveROM3C_c waveSet1{1};
    WaveROM3C_c waveSet2{1};
    ZelkaInst_c instrument;
    InBuffer2_c outBuf;
    ZelkaGlo_c globals;
    ZelkaTone_c voices[kVoices];
    InBuffer2_c rngBuf0;
    InBuffer2_c rngBuf1;
    InBuffer2_c filBuf0;
    InBuffer2_c filBufx;
    InBuffer2_c effBuf0;
    alignas(64) float controlAreas[kVoices][kControlAreaFloats] = {};
    int outCapacity = kDefaultMaxBlock;
};
