// Small stand-ins for the instrument and voice tests: a synth core with one instrument and eight fake
// voices, an instrument that logs its chunks, events and ticks, and a global module holding just the
// modulation-matrix parameters (sources 4.., amounts 28.., destinations 52..).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Instrument.h"
#include "engine/SynthCore.h"
#include "engine/Tone.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"

// Records what the instrument engine does so tests can check it. FakeTone_c counts rendered
// samples, render calls and note-offs. LoggingInstrument_c logs each chunk, each handled MIDI
// event and each tick, and MatrixGlobal_c defines a 76-entry parameter set. SynthRig builds one
// core with the instrument in slot 0 and eight FakeTone_c voices, in a fixed order: settings
// groups registered, global parameters defined, instrument and voices attached and connected, then
// setup and a 44.1 kHz sample rate. Tests feed MIDI either queued at a sample offset through midi
// or handled at once through now, and read note states back through stateOf.
class FakeTone_c : public Tone_c {
public:
    using Tone_c::noteOn;
    bool render(int samples) override {
        rendered += samples;
        ++renderCalls;
        // Returning true reports the voice as finished; FinishedVoiceIsFreed sets it on every
        // voice and expects the note's slot to be freed after one block.
        return finishNext;
    }
    void noteOff(int set, Note_c n) override {
        Tone_c::noteOff(set, n);
        ++noteOffs;
    }
    int rendered = 0;
    int renderCalls = 0;
    int noteOffs = 0;
    bool finishNext = false;
};

class LoggingInstrument_c : public Instrument_c {
public:
    void renderChunk(int samples) override {
        log.push_back("chunk " + std::to_string(samples));
        Instrument_c::renderChunk(samples);
    }
    void handleMidi(const std::uint8_t* bytes, bool fromHost) override {
        // The log tags an event by its second data byte, so tests give each message a distinct
        // data2 and read back the block position at which it was handled.
        log.push_back("event " + std::to_string(bytes[2]) + " at " + std::to_string(blockPosition));
        Instrument_c::handleMidi(bytes, fromHost);
    }
    // Replaces the base tick. Because absolute only moves after each whole block, absolute +
    // blockPosition is the sample position counted from the rig's first block.
    void tick() override { ticks.push_back(absolute + blockPosition); }
    void processBlock(int samples) override {
        Instrument_c::processBlock(samples);
        absolute += samples;
    }
    std::vector<std::string> log;
    std::vector<long> ticks;
    long absolute = 0;
};

class MatrixGlobal_c : public Part_c {
public:
    // The loops define indices 1..75: three unused entries, then 24 sources, 24 amounts and 24
    // destinations.
    static constexpr int kCount = 76;
    std::int32_t getModuleId() override { return makeModuleId("SYG2"); }
    void defineParameters(ParaSet_c** shared, int setCount) override {
        Parameter_c* p = beginDefinition(shared, setCount, kCount, 200);
        if (p == nullptr) return;
        for (int i = 1; i < 4; ++i) p[i].define("Unused", "", 0.0f, 0, 100, 0, 0, 0);
        for (int i = 4; i < 28; ++i) p[i].define("Mod.Source", "", 0.0f, -1, 16, 0, -1, 0);
        for (int i = 28; i < 52; ++i) p[i].define("Mod.Amount", "", 0.0f, -10000, 10000, 4, 0, 0);
        for (int i = 52; i < 76; ++i) p[i].define("Mod.Dest.", "", 0.0f, -1, 13, 0, -1, 0);
        endDefinition();
    }
};

// One instrument, eight fake voices, the settings defined.
struct SynthRig {
    SynthRig() : core(SynthCoreConfig_c{}) {
        core.registerSettingsGroups();
        global.defineParameters(&globalSet, 1);
        core.setInstrument(0, &instrument);
        for (int v = 0; v < 8; ++v) {
            core.setVoice(v, &voices[v]);
            voices[v].connect(&core, &global, v, nullptr, nullptr, 0, 0);
        }
        instrument.setup(&core, 0, 8, false);
        instrument.setSampleRate(44100.0f);
        for (FakeTone_c& v : voices) v.setSampleRate(44100.0f);
    }
    void midi(int offset, int status, int d1, int d2) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1),
                                       static_cast<std::uint8_t>(d2)};
        instrument.queueMidi(offset, bytes);
    }
    void now(int status, int d1, int d2) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1),
                                       static_cast<std::uint8_t>(d2)};
        instrument.handleMidi(bytes, false);
    }
    // Scans slot by slot and returns the state of the first non-free slot playing the note, or
    // kFree when none plays it.
    int stateOf(int note) {
        PolyNoteTable_c& table = core.getNoteTable();
        for (int v = 0; v < table.size(); ++v) {
            if (table.getState(v) != PolyNoteTable_c::kFree && table.getNote(v).note == note) return table.getState(v);
        }
        return PolyNoteTable_c::kFree;
    }

    // The core is declared last so that it goes first, before the objects it lends.
    MatrixGlobal_c global;
    ParaSet_c* globalSet = nullptr;
    LoggingInstrument_c instrument;
    FakeTone_c voices[8];
    SynthCore_c core;
};
