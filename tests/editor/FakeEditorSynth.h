// A synth as the editor sees it, for the control tests: 110 entries with ranges, defaults, curves,
// steps and display texts like the instrument's (knobs 0..127, the filter type and glide mode
// enumerations, the bend in semitones, the matrix depths -1..1, the main volume in dB, the preset
// paths as texts, the unbound entries). It keeps raw integer values, normalizes them as the
// parameters do, and writes every call the editor makes into a log, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/EditorSynth.h"

class FakeEditorSynth : public EditorSynth_c {
public:
    static constexpr int kEntries = 110;

    FakeEditorSynth();

    // --- test side ---
    std::vector<std::string> log;     // "set 11 0.5000", "nudge 8 +1", "text 91 ...", "touch 8", "action 16 -1 0"
    std::vector<std::int64_t> actionTimes;  // clock() at each handleEditorAction
    std::function<std::int64_t()> clock = [] { return std::int64_t(0); };
    int raw(int entry) const { return entries_[entry].value; }
    void setRaw(int entry, int value);
    // Entries changed since the last call (what the editor's update queue would hold).
    std::vector<int> takeChanged();
    const std::string& storedText(int entry) const { return entries_[entry].text; }

    // --- EditorSynth_c ---
    bool resourcesReady() override { return true; }
    EntryDescription_c describeEntry(int entry) override;
    float getParameterValue(int entry) override;
    int getParameterInteger(int entry) override;
    std::string getParameterText(int entry) override;
    void setParameterAutomated(int entry, float value) override;
    void nudgeParameter(int entry, int direction) override;
    void setParameterFromText(int entry, const char* text) override;
    void beginParameterEdit(int entry) override;
    void endParameterEdit(int entry) override;
    void notifyControllerAssignment(int entry) override;
    bool handleEditorAction(int action, int a, int b, void* data) override;
    void processIdleCommands() override {}
    std::vector<std::string> presetListNames(bool) override { return {}; }
    const void* dialogOwner() override { return this; }
    bool requestWindowSize(int, int) override { return false; }

private:
    struct Entry {
        EntryDescription_c d;
        int value = 0;
        std::vector<std::string> names;  // enumerations
        std::string text;                // text entries
    };
    void define(int entry, int min, int max, int def, float curve = 0.f, int decimals = 0, int kind = 1);
    void defineEnum(int entry, std::vector<std::string> names, int def = 0);
    bool valid(int entry) const { return entry >= 0 && entry < kEntries && entries_[entry].d.bound; }
    float normalizedFor(const Entry& e, int v) const;
    void changed(int entry);

    std::vector<Entry> entries_;
    std::vector<int> changed_;
};
