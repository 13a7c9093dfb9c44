// The complete instrument with the program, bank and preset-file machinery as the plug-in wires it:
// a synth core that records its idle commands, the assembled instrument, the system settings, a host
// that applies the instrument's reactions and fixed settings after a load and records its messages,
// the chunk format and the preset lists. Plus a temporary folder for preset files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/TempSettingsFolder.h"
#include "engine/ModuleGroup.h"
#include "engine/PolyNoteTable.h"
#include "engine/SynGloIns.h"
#include "engine/SynthCore.h"
#include "framework/ParaSet.h"
#include "modules/ZelkaAssembly.h"
#include "presets/ChunkFormat.h"
#include "presets/PresetList.h"
#include "presets/ProgramHost.h"
#include "settings/SysGlo.h"
#include "tests/common/TempFolder.h"

struct IdleCommand {
    int code;
    int a, b;
    std::string text, caption;
};

class RecordingCore_c : public SynthCore_c {
public:
    RecordingCore_c() : SynthCore_c(SynthCoreConfig_c{}) {}
    bool queueIdleCommand(std::uint8_t code, int a, int b, void* text, void* text2, int) override {
        idle.push_back({code, a, b, text != nullptr ? static_cast<const char*>(text) : "",
                        text2 != nullptr ? static_cast<const char*>(text2) : ""});
        if (code == 'P') delete[] static_cast<char*>(text);  // as the idle side does after showing it
        return true;
    }
    void refreshEditor() override { ++editorRefreshes; }
    std::vector<IdleCommand> idle;
    int editorRefreshes = 0;
};

struct Message {
    std::string caption, text;
};

class RigHost_c : public ProgramHost_c {
public:
    int getHostId() const override { return hostId; }
    bool beginRenderBlock() override {
        ++renderBlocks;
        return true;
    }
    void processIdleCommands() override { ++idleDrains; }
    void refreshHostDisplay() override { ++hostRefreshes; }
    void showMessage(const char* caption, const char* text) override { messages.push_back({caption, text}); }
    void onSoundLoaded(int) override {
        zelka->onSoundLoaded();
    }
    void applyFixedSettings(int) override { zelka->applyFixedDefaults(); }
    SysGlo_c* systemSettings() override { return system; }
    std::string pluginFolder() const override { return folder; }
    void automateChangeSignal(float value) override { changeSignals.push_back(value); }

    ZelkaAssembly_c* zelka = nullptr;
    SysGlo_c* system = nullptr;
    std::string folder = "/nonexistent";
    int hostId = 20;
    int renderBlocks = 0;
    int idleDrains = 0;
    int hostRefreshes = 0;
    std::vector<Message> messages;
    std::vector<float> changeSignals;
};

struct ProgramRig {
    ProgramRig() : zelka(new ZelkaAssembly_c), chunk(core, host), presets(chunk) {
        assembled = zelka->assemble(core);
        core.setModulesSampleRate(44100.0f);
        core.resumeModules();
        system.defineSingleParameters(&systemSet);
        host.zelka = zelka.get();
        host.system = &system;
    }

    ParaSet_c* groupSet(int group) { return core.getModuleGroup(group)->getParameterSet(); }
    ParaSet_c* instrumentSettings() { return core.getSynGloIns().getParameterSet(); }
    std::string loadPath() {
        std::string s;
        instrumentSettings()->getStringObject(0, SynGloIns_c::kPresetLoadPath, s);
        return s;
    }

    std::vector<unsigned char> bank() {
        void* data = nullptr;
        const int n = chunk.getChunk(&data, false);
        const auto* p = static_cast<const unsigned char*>(data);
        return n > 0 ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
    }
    std::vector<unsigned char> sound() {
        void* data = nullptr;
        const int n = chunk.getChunk(&data, true);
        const auto* p = static_cast<const unsigned char*>(data);
        return n > 0 ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
    }
    // The data is copied to an exact-size buffer, so a read past its end is a read past the block.
    int load(const std::vector<unsigned char>& bytes, bool isPreset) {
        std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), exact.get());
        return chunk.setChunk(bytes.empty() ? nullptr : exact.get(), static_cast<int>(bytes.size()), isPreset);
    }

    // Plays a note for a few blocks: the peak of the output (0 when the instrument is silent).
    float play(int note = 69) {
        std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(note), 100};
        zelka->getInstrument().queueMidi(0, on);
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            zelka->bindOutputs(left.data(), right.data());
            zelka->getInstrument().processBlock(256);
            for (int i = 0; i < 256; ++i) {
                if (!std::isfinite(left[static_cast<std::size_t>(i)])) return -1.0f;
                peak = std::fabs(left[static_cast<std::size_t>(i)]) > peak ? std::fabs(left[static_cast<std::size_t>(i)]) : peak;
            }
        }
        const std::uint8_t off[3] = {0x80, static_cast<std::uint8_t>(note), 0};
        zelka->getInstrument().queueMidi(0, off);
        zelka->getInstrument().processBlock(256);
        return peak;
    }

    // Declared so that the chunk machinery goes before the instrument and the core it uses. The
    // system settings are written to a settings store of the rig's own.
    TempSettingsFolder settingsFolder;
    RecordingCore_c core;
    std::unique_ptr<ZelkaAssembly_c> zelka;
    SysGlo_c system;
    ParaSet_c* systemSet = nullptr;
    RigHost_c host;
    ChunkFormat_c chunk;
    PresetList_c presets;
    bool assembled = false;
};

// Little-endian words for hand-made chunks.
inline void appendWord(std::vector<unsigned char>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}
inline std::int32_t wordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
}
inline std::int32_t tag(const char* code) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}
