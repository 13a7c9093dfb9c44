// Zelka_c: the instrument's 110 parameter table entries, the randomize action and the editor's
// modulation display range.
#include <cstring>

#include "engine/NoteFreqTable.h"
#include "framework/Support.h"
#include "modules/ZelkaAssembly.h"
#include "shell/Zelka.h"

namespace {

constexpr int kFollow = -1;  // the entry follows the current instrument
constexpr int kIns0 = 0;     // the entry always addresses instrument 0

// The modules an entry can name.
enum Source {
    // A kNone row leaves the module null, so its entry is defined unbound.
    kNone,
    kWave1,
    kWave2,
    kGlobals,
    kFilter,
    kAmpEnv,
    kFilterEnv,
    kLfo1,
    kLfo2,
    kLfo3,
    kGlide,
    kDistortion,
    kOsc1,
    kOsc2,
    kChorus,
    // From here on the sources are modules owned by the synth itself, not by the assembly.
    kSynthSettings,
    kInstrumentSettings,
    kTuning,
    kSystemSettings,
    kControllerAssignment,
};

// One row per table entry. parameterGroup indexes kRows by entry number and reads the name, so
// each row's index must equal its position. A name of "-" marks a hidden entry. binding is kFollow
// or kIns0, and locked is passed straight to defineEntry.
struct EntryRow {
    int index;
    const char* name;
    Source source;
    int parameter;
    int binding;
    bool locked;
};

// Visible entries 0..67 (the host sees these names) and the hidden ones ("-").
const EntryRow kRows[] = {
    {0, "Osc 1 Wave 1", kWave1, 1, kFollow, false},
    {1, "Osc 2 Wave 1", kWave2, 1, kFollow, false},
    {2, "Osc 1 Wave 2", kWave1, 3, kFollow, false},
    {3, "Osc 2 Wave 2", kWave2, 3, kFollow, false},
    {4, "Osc 1 Range 1", kWave1, 2, kFollow, false},
    {5, "Osc 2 Range 1", kWave2, 2, kFollow, false},
    {6, "Osc 1 Range 2", kWave1, 4, kFollow, false},
    {7, "Osc 2 Range 2", kWave2, 4, kFollow, false},
    {8, "Osc 1 Mix", kWave1, 5, kFollow, false},
    {9, "Osc 2 Mix", kWave2, 5, kFollow, false},
    {10, "Filter Type", kGlobals, 89, kFollow, false},
    {11, "Filter Cutoff", kFilter, 3, kFollow, false},
    {12, "Filter Resonance", kFilter, 4, kFollow, false},
    {13, "Filter Env-Depth", kGlobals, 81, kFollow, false},
    {14, "Filter FM-Depth", kGlobals, 102, kFollow, true},
    {15, "Filter FM Source", kGlobals, 101, kFollow, true},
    {16, "Amp-Env Attack", kAmpEnv, 1, kFollow, false},
    {17, "Fil-Env Attack", kFilterEnv, 1, kFollow, false},
    {18, "Amp-Env Decay", kAmpEnv, 2, kFollow, false},
    {19, "Fil-Env Decay", kFilterEnv, 2, kFollow, false},
    {20, "Amp-Env Sustain", kAmpEnv, 3, kFollow, false},
    {21, "Fil-Env Sustain", kFilterEnv, 3, kFollow, false},
    {22, "Amp-Env Fade", kAmpEnv, 4, kFollow, false},
    {23, "Fil-Env Fade", kFilterEnv, 4, kFollow, false},
    {24, "Amp-Env Release", kAmpEnv, 5, kFollow, false},
    {25, "Fil-Env Release", kFilterEnv, 5, kFollow, false},
    {26, "LFO 1 Attack", kLfo1, 7, kFollow, false},
    {27, "LFO 2 Attack", kLfo2, 7, kFollow, false},
    {28, "LFO 3 Attack", kLfo3, 7, kFollow, false},
    {29, "LFO 1 Wave", kLfo1, 2, kFollow, false},
    {30, "LFO 2 Wave", kLfo2, 2, kFollow, false},
    {31, "LFO 3 Wave", kLfo3, 2, kFollow, false},
    {32, "LFO 1 Frequency", kLfo1, 3, kFollow, false},
    {33, "LFO 2 Frequency", kLfo2, 3, kFollow, false},
    {34, "LFO 3 Frequency", kLfo3, 3, kFollow, false},
    {35, "LFO 1 Mono", kGlobals, 92, kFollow, true},
    {36, "LFO 2 Mono", kGlobals, 93, kFollow, true},
    {37, "LFO 3 Mono", kGlobals, 94, kFollow, true},
    {38, "LFO 1 Sync", kLfo1, 5, kFollow, false},
    {39, "LFO 2 Sync", kLfo2, 5, kFollow, false},
    {40, "LFO 3 Sync", kLfo3, 5, kFollow, false},
    {41, "Mod Amount 1", kGlobals, 28, kFollow, false},
    {42, "Mod Amount 2", kGlobals, 29, kFollow, false},
    {43, "Mod Amount 3", kGlobals, 30, kFollow, false},
    {44, "Mod Amount 4", kGlobals, 31, kFollow, false},
    {45, "Mod Amount 5", kGlobals, 32, kFollow, false},
    {46, "Mod Amount 6", kGlobals, 33, kFollow, false},
    {47, "Mod Amount 7", kGlobals, 34, kFollow, false},
    {48, "Main Volume", kGlobals, 2, kFollow, false},
    {49, "Velocity", kGlobals, 100, kFollow, false},
    {50, "Glide Time", kGlide, 3, kFollow, false},
    {51, "Glide Mode", kGlide, 1, kFollow, false},
    {52, "Glide Bend", kGlide, 2, kFollow, false},
    {53, "Glide Time/Rate", kGlide, 4, kFollow, true},
    {54, "Noise Level", kGlobals, 99, kFollow, true},
    {55, "Precision", kGlobals, 88, kFollow, true},
    {56, "Drive", kDistortion, 2, kFollow, true},
    {57, "Osc 1 Freerun", kOsc1, 6, kFollow, true},
    {58, "Osc 2 Freerun", kOsc2, 6, kFollow, true},
    {59, "Spread", kGlobals, 91, kFollow, true},
    {60, "Osc2 Ringmod", kGlobals, 97, kFollow, true},
    {61, "Detune", kGlobals, 86, kFollow, false},
    {62, "Osc Balance", kGlobals, 87, kFollow, false},
    {63, "Voices", kGlobals, 95, kFollow, false},
    {64, "Chorus Wet", kChorus, 6, kFollow, false},
    {65, "Chorus Time", kChorus, 2, kFollow, false},
    {66, "Chorus Rate", kChorus, 4, kFollow, false},
    {67, "-", kSynthSettings, 5, kIns0, false},  // the change signal: nobody sets it
    {68, "-", kNone, -1, kFollow, false},
    {69, "-", kNone, -1, kFollow, false},
    {70, "-", kControllerAssignment, 2, kIns0, false},
    {71, "-", kSynthSettings, 3, kIns0, false},
    {72, "-", kInstrumentSettings, 18, kFollow, false},
    {73, "-", kInstrumentSettings, 1, kFollow, false},
    {74, "-", kTuning, 3, kIns0, true},
    {75, "-", kTuning, 4, kIns0, false},
    {76, "-", kGlobals, 103, kFollow, false},
    {77, "-", kGlobals, 4, kFollow, false},
    {78, "-", kGlobals, 5, kFollow, false},
    {79, "-", kGlobals, 6, kFollow, false},
    {80, "-", kGlobals, 7, kFollow, false},
    {81, "-", kGlobals, 8, kFollow, false},
    {82, "-", kGlobals, 9, kFollow, false},
    {83, "-", kGlobals, 10, kFollow, false},
    {84, "-", kGlobals, 52, kFollow, false},
    {85, "-", kGlobals, 53, kFollow, false},
    {86, "-", kGlobals, 54, kFollow, false},
    {87, "-", kGlobals, 55, kFollow, false},
    {88, "-", kGlobals, 56, kFollow, false},
    {89, "-", kGlobals, 57, kFollow, false},
    {90, "-", kGlobals, 58, kFollow, false},
    {91, "-", kInstrumentSettings, 14, kFollow, false},
    {92, "-", kInstrumentSettings, 15, kFollow, false},
    {93, "-", kNone, -1, kFollow, false},
    {94, "-", kNone, -1, kFollow, false},
    {95, "-", kNone, -1, kFollow, false},
    {96, "-", kNone, -1, kFollow, false},
    {97, "-", kNone, -1, kFollow, false},
    {98, "-", kSystemSettings, 1, kIns0, false},
    {99, "-", kSystemSettings, 9, kIns0, true},
    {100, "-", kNone, -1, kFollow, false},
    {101, "-", kNone, -1, kFollow, false},
    {102, "-", kSynthSettings, 16, kIns0, false},
    {103, "-", kNone, -1, kFollow, false},
    {104, "-", kInstrumentSettings, 12, kFollow, false},
    {105, "-", kInstrumentSettings, 25, kFollow, false},
    {106, "-", kGlobals, 91, kFollow, true},
    {107, "-", kChorus, 6, kFollow, true},
    {108, "-", kSystemSettings, 7, kIns0, true},
    {109, "-", kSystemSettings, 7, kIns0, false},
};
// The count also bounds parameterGroup's lookup, so adding a row changes both the defined entries
// and the panel sections.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 110, "one row per table entry");

// The entries randomize touches, in the order it draws their values.
const int kRandomOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19, 20,
                            21, 22, 23, 24, 25, 26, 29, 32, 38, 27, 30, 33, 39, 28, 31, 34, 40, 41, 42,
                            43, 44, 61, 62};

// modulationDisplayRange answers only for this first entry. Slots 0..2 then look up entries
// 84..86.
constexpr int kModDestFirstEntry = 84;  // "Mod.Dest." of matrix slot 1

}  // namespace

// Maps each row's Source to a module and defines the entry. Per-voice sources bind to voice 0's
// modules. The first failing defineEntry returns false, which leaves the earlier entries defined
// and adds no links.
bool Zelka_c::defineParameterTable() {
    // Without an assembly nothing can be bound, and openInstrument then leaves the plug-in
    // unopened.
    if (!assembly_) return false;
    ZelkaAssembly_c& a = *assembly_;
    ZelkaTone_c& voice = a.getVoice(0);
    for (const EntryRow& row : kRows) {
        Part_c* module = nullptr;
        switch (row.source) {
            case kNone: break;
            case kWave1: module = &a.getWaveSet(0); break;
            case kWave2: module = &a.getWaveSet(1); break;
            case kGlobals: module = &a.getGlobals(); break;
            case kFilter: module = &voice.filterModule(); break;
            case kAmpEnv: module = &voice.ampEnvelope(); break;
            case kFilterEnv: module = &voice.filterEnvelope(); break;
            case kLfo1: module = &voice.lfo(0); break;
            case kLfo2: module = &voice.lfo(1); break;
            case kLfo3: module = &voice.lfo(2); break;
            case kGlide: module = &voice.glideModule(); break;
            case kDistortion: module = &voice.distortion(); break;
            case kOsc1: module = &voice.oscillator(0); break;
            case kOsc2: module = &voice.oscillator(1); break;
            case kChorus: module = &a.getInstrument().getChorus(); break;
            case kSynthSettings: module = &getSynGlo(); break;
            case kInstrumentSettings: module = &getSynGloIns(); break;
            // The tuning table and the controller assignment arrive as pointers. When either is
            // null, its entry is defined unbound, exactly like a kNone row.
            case kTuning: module = getTuningTable(); break;
            case kSystemSettings: module = &systemSettings(); break;
            // The controller assignment's "Mode" is bound when the assignment joins the synth.
            case kControllerAssignment: module = controllerAssignmentModule(); break;
        }
        // A null module gets parameter -1 whatever the row holds, so kNone rows and missing
        // modules end up the same.
        if (!defineEntry(row.index, row.name, 0, row.binding, 0, module, module != nullptr ? row.parameter : -1,
                         row.locked))
            return false;
    }
    // The links are added only after all 110 entries were defined.
    addParameterLink(75, 74);   // a TUN file loaded by command shows its path
    addParameterLink(109, 108); // the default preset path shows in both its controls
    return true;
}

// Only the instrument equal to the assembly's sound set gets the fixed defaults; any other index
// does nothing.
void Zelka_c::initInstrumentDefaults(int instrument) {
    if (assembly_ && instrument == assembly_->soundSet()) assembly_->applyFixedDefaults();
}

// Action 50 randomizes the sound, refreshes the editor and reports the action as handled. Every
// other action goes to Synth.
bool Zelka_c::handleEditorAction(int action, int instrument, int value, void* data) {
    if (action == kRandomizeAction) {
        randomize(instrument);
        refreshEditor();
        return true;
    }
    return Synth::handleEditorAction(action, instrument, value, data);
}

// Generation Range is a percent scaled by 0.01, so 30 gives a range of 0.3. The move branch is
// taken when the first draw g is at least 0.3 × 0.666 ≈ 0.2; otherwise the entry takes a fresh
// value. With the range at 0, every entry takes the move branch with a zero step, so nothing
// changes, though the instrument is still announced.
void Zelka_c::randomize(int instrument) {
    if (!assembly_ || !isOpened()) return;
    // Any negative index means the current instrument, not only -1.
    if (instrument < 0) instrument = getCurrentInstrument();
    if (getInstrument(instrument) == nullptr) return;
    const float range = static_cast<float>(getSynGlo().getValue(0, SynGlo_c::kGenerationRange)) * 0.01f;
    auto draw = [] { return static_cast<float>(randomInt()) * (1.0f / 32767.0f); };
    // The spare lock is held over every set. The loop has no return, so a break still reaches
    // leave.
    Lock_c& spare = getInstrument(instrument)->getSpareLock();
    spare.enter();
    for (int e : kRandomOrder) {
        const ParameterLookup_c p = lookupParameter(e);
        // This is break, not continue. The first entry in kRandomOrder that is unbound or resolves
        // to another instrument ends the walk, and the later entries stay untouched.
        if (!p.isBound() || p.instrument != instrument) break;
        const float g = draw();
        float h = p.module->getNormalized(instrument, p.parameterNumber);
        if (g >= range * 0.666f) {
            // Most draws move the value by at most the range, towards one end or the other.
            const float l = draw();
            // The step is a share of the distance to the chosen end. With h 0.5, range 0.3 and l
            // 0.75, h becomes 0.5 + 0.25 × 0.6 × 0.5 = 0.575. With l 0.25 it becomes 0.425
            // instead.
            h = l >= 0.5f ? h + (l - 0.5f) * range * 2.0f * (1.0f - h) : h - (0.5f - l) * range * 2.0f * h;
        } else {
            h = draw();
        }
        // The value is clamped before the comparison, so only a normalized position in 0..1 is
        // ever set.
        h = h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : h;
        // An unchanged position is not set again: setting rounds, and the value must not creep.
        if (h != p.module->getNormalized(instrument, p.parameterNumber)) p.module->setNormalized(instrument, p.parameterNumber, h);
    }
    spare.leave();
    // The whole instrument is announced once, after the lock is released, rather than once per
    // entry.
    announceInstrumentChanged(instrument);
}

// Returns 0 in four cases: there is no assembly, the slot is outside 0..2, firstEntry is not 84,
// or the entry is not bound to the globals' Mod.Dest. of that slot. For example, firstEntry 84
// with slot 2 checks entry 86.
int Zelka_c::modulationDisplayRange(int firstEntry, int slot) {
    if (!assembly_ || slot < 0 || slot >= 3) return 0;
    const ParameterLookup_c p = lookupParameter(firstEntry + slot);
    ZelkaGlo_c& globals = assembly_->getGlobals();
    // The table's destination entries are the globals' "Mod.Dest." of the same slots.
    if (p.module != &globals || p.parameterNumber != ZelkaGlo_c::kModDest + slot ||
        firstEntry != kModDestFirstEntry)
        return 0;
    // Asks with the instrument the lookup resolved, not with the current instrument.
    return globals.modulationDisplayRange(p.instrument, slot);
}

// The sections of the panel, by the entries' names (their first words).
void Zelka_c::parameterGroup(int entry, std::string& symbol, std::string& name) const {
    // Sections are matched by name prefix.
    struct Group {
        const char* prefix;
        const char* symbol;
        const char* name;
    };
    static const Group groups[] = {
        {"Osc 1", "osc1", "Oscillator 1"},         {"Osc 2", "osc2", "Oscillator 2"},
        {"Filter", "filter", "Filter"},            {"Fil-Env", "filter_env", "Filter Envelope"},
        {"Amp-Env", "amp_env", "Amplifier Envelope"}, {"Main Volume", "amp", "Amplifier"},
        {"Velocity", "amp", "Amplifier"},          {"LFO 1", "lfo1", "LFO 1"},
        {"LFO 2", "lfo2", "LFO 2"},                {"LFO 3", "lfo3", "LFO 3"},
        {"Mod Amount", "matrix", "Modulation Matrix"}, {"Glide", "glide", "Glide"},
        {"Chorus", "chorus", "Chorus"},
    };
    const char* entryName = entry >= 0 && entry < static_cast<int>(sizeof kRows / sizeof kRows[0]) ? kRows[entry].name : "";
    for (const Group& g : groups) {
        // The first prefix that matches wins. "Fil-Env Attack" does not match "Filter" because the
        // sixth character differs. "Osc2 Ringmod" and "Osc Balance" match neither "Osc 1" nor "Osc
        // 2", so Synth decides their section.
        if (std::strncmp(entryName, g.prefix, std::strlen(g.prefix)) == 0) {
            symbol = g.symbol;
            name = g.name;
            return;
        }
    }
    // Hidden "-" entries and out-of-range entries, whose name is the empty string, match no prefix
    // and always land here.
    Synth::parameterGroup(entry, symbol, name);
}
