// The complete instrument on a synth core, as the plug-in assembles it, with helpers to play notes,
// set parameters and render the final stereo output.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ModuleGroup.h"
#include "engine/PolyNoteTable.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "modules/ZelkaAssembly.h"

struct ZelkaRig {
    explicit ZelkaRig(float rate = 44100.0f) : core(SynthCoreConfig_c{}), zelka(new ZelkaAssembly_c) {
        // As the plug-in starts: open (assembly), the host's rate, then resume.
        assembled = zelka->assemble(core);
        core.setModulesSampleRate(rate);
        core.resumeModules();
    }

    ZelkaInst_c& instrument() { return zelka->getInstrument(); }
    ZelkaTone_c& voice(int v) { return zelka->getVoice(v); }
    // The parameter set of a module group (set 0 is the instrument's sound).
    ParaSet_c* groupSet(int group) {
        ModuleGroup_c* g = core.getModuleGroup(group);
        return g != nullptr ? g->getParameterSet() : nullptr;
    }
    // A parameter change as the host makes it: the value, then the module's and the instrument's reactions.
    void setValue(int group, int index, int value) {
        ModuleGroup_c* g = core.getModuleGroup(group);
        g->getModule(0)->setValue(0, index, value);
        react(group, index);
    }
    void setGlobal(int index, int value) { setValue(ZelkaAssembly_c::kGroupGlobals, index, value); }
    void react(int group, int index) { zelka->onSoundParameterChanged(core.getModuleGroup(group)->getModule(0), index); }

    void midi(int offset, int status, int d1, int d2) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1),
                                       static_cast<std::uint8_t>(d2)};
        instrument().queueMidi(offset, bytes);
    }
    void noteOn(int note, int velocity = 100, int offset = 0) { midi(offset, 0x90, note, velocity); }
    void noteOff(int note, int offset = 0) { midi(offset, 0x80, note, 0); }

    // Renders n samples in host blocks of `block`; the outputs start each block at 0.
    void render(int n, int block = 256) {
        const std::size_t start = left.size();
        left.resize(start + static_cast<std::size_t>(n), 0.0f);
        right.resize(start + static_cast<std::size_t>(n), 0.0f);
        for (int done = 0; done < n;) {
            const int b = n - done < block ? n - done : block;
            zelka->bindOutputs(&left[start + static_cast<std::size_t>(done)], &right[start + static_cast<std::size_t>(done)]);
            instrument().processBlock(b);
            done += b;
        }
    }
    // Prepares the named buffers as the instrument does before a voice, then renders the voice alone.
    bool renderVoice(int v, int n) {
        for (int b = ZelkaAssembly_c::kRngBuf0; b <= ZelkaAssembly_c::kEffBuf0; ++b) zelka->getBuffer(b).prepareBlock(n);
        return voice(v).render(n);
    }
    // The voice that plays note (any state but free), or -1.
    int voiceOf(int note) {
        PolyNoteTable_c& table = core.getNoteTable();
        for (int v = 0; v < table.size(); ++v) {
            if (table.getState(v) != PolyNoteTable_c::kFree && table.getNote(v).note == note) return v;
        }
        return -1;
    }
    static float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
        float m = 0.0f;
        for (std::size_t i = from; i < x.size() && i < to; ++i) m = std::fabs(x[i]) > m ? std::fabs(x[i]) : m;
        return m;
    }

    SynthCore_c core;
    std::unique_ptr<ZelkaAssembly_c> zelka;
    bool assembled = false;
    std::vector<float> left, right;
};
