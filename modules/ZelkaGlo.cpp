/*
 * Defines the instrument globals' parameter set. On its first call, defineParameters builds the
 * matrix source and destination lists from the name tables, which carry alternative names. It then
 * either creates the shared ParaSet_c or takes the one it is given, and defines indexes 1..103 of
 * its definition array. modulationDisplayRange reads values through the same parameterSet, so it
 * gives 0 until defineParameters has run. filterTypeFor is a plain table lookup and needs no set.
 */
#include "modules/ZelkaGlo.h"

#include <new>

namespace {

// Matrix sources: the main name, then the names older programs may carry. Value = row - 1.
const char* const kSrcRows[][4] = {
    {"      - - -     ", "      - - -     ", "      - - -     ", nullptr},
    {"Note played(log)", "Note played (lg)", "Note played (lg)", nullptr},
    {"Note played(lin)", "Note played (ln)", "Note played (ln)", nullptr},
    {"Velocity        ", "Velocity        ", "Velocity        ", nullptr},
    {"Aftertouch      ", "Aftertouch(poly)", "Aftertouch(mono)", nullptr},
    {"Pitch Wheel     ", "Pitch Wheel     ", "Pitch Wheel     ", nullptr},
    {"Modulation Wheel", "Modulation Wheel", "Modulation Wheel", nullptr},
    {"BreathController", "BreathController", "BreathController", nullptr},
    {"Foot Controller ", "Foot Controller ", "Foot Controller ", nullptr},
    {"ExpressionContr ", "ExpressionContr ", "ExpressionContr ", nullptr},
    {"CC16 Controller ", "CC16 Controller ", "CC16 Controller ", nullptr},
    {"CC17 Controller ", "CC17 Controller ", "CC17 Controller ", nullptr},
    {"CC18 Controller ", "CC18 Controller ", "CC18 Controller ", nullptr},
    {"CC19 Controller ", "CC19 Controller ", "CC19 Controller ", nullptr},
    {"Amp Envelope    ", "Amp Envelope    ", "Amp Envelope    ", nullptr},
    {"Filter Envelope ", "Filter Envelope ", "Filter Envelope ", nullptr},
    {"LFO 1           ", "LFO 1           ", "LFO 1           ", nullptr},
    {"Constant        ", "Constant        ", "Constant        ", nullptr},
};

// Matrix destinations with their one older name. Value = row - 1.
const char* const kDstRows[][3] = {
    {"      - - -     ", "      - - -     ", nullptr},
    {"Osc 1 Amplitude ", "Amplitude Osc 1 ", nullptr},
    {"Osc 1 Pitch     ", "Pitch Osc 1     ", nullptr},
    {"Osc 1 Symmetry  ", "Symmetry Osc 1  ", nullptr},
    {"Osc 2 Amplitude ", "Amplitude Osc 2 ", nullptr},
    {"Osc 2 Pitch     ", "Pitch Osc 2     ", nullptr},
    {"Osc 2 Symmetry  ", "Symmetry Osc 2  ", nullptr},
    {"Filter Cutoff   ", "Cutoff Filter   ", nullptr},
    {"Filter Resonance", "Resonance Filter", nullptr},
    {"Main Amplitude  ", "Main Amplitude  ", nullptr},
    {"Main Pitch      ", "Main Pitch      ", nullptr},
    {"Matrix Depth 1  ", "ModulationDepth1", nullptr},
    {"Matrix Depth 2  ", "ModulationDepth2", nullptr},
    {"Matrix Depth 3  ", "ModulationDepth3", nullptr},
    {"LFO 1 Speed     ", "LFO 1 Speed     ", nullptr},
};

// Dividing the table size by the row size gives the number of rows.
constexpr int kSrcRowCount = static_cast<int>(sizeof kSrcRows / sizeof kSrcRows[0]);
constexpr int kDstRowCount = static_cast<int>(sizeof kDstRows / sizeof kDstRows[0]);
// Row r stands for value r - 1, so there is one extra row for "off". For example, 17 sources need
// 18 rows, the first of them for -1.
static_assert(kSrcRowCount == ZelkaGlo_c::kSourceCount + 1, "one row per source value from -1");
static_assert(kDstRowCount == ZelkaGlo_c::kDestinationCount + 1, "one row per destination value from -1");

// Thirteen 4-character entries are packed with no separator, one for each "Voices" value from 1 to
// 13.
const char kVoicesList[] = "mono  2   3   4   5   6   7   8   9  10  11  12  all";
const char* const kVoicesAlternatives[] = {" 1   2   3   4   5   6   7   8  xxxxxxxxxxxxxxxxall ", nullptr};
static_assert(sizeof kVoicesList - 1 == 13 * 4, "13 entries of 4 characters");

}  // namespace

ZelkaGlo_c::ZelkaGlo_c() = default;

ZelkaGlo_c::~ZelkaGlo_c() = default;

std::int32_t ZelkaGlo_c::getModuleId() { return kModuleId; }

int ZelkaGlo_c::filterTypeFor(int filType) {
    // For example, Fil Type 2 (BP12) gives kTypes[2] = 5, and -1 or 4 falls back to 1.
    static const int kTypes[4] = {1, 2, 5, 3};  // LP12, LP24, BP12, HP12
    return filType >= 0 && filType < 4 ? kTypes[filType] : 1;
}

int ZelkaGlo_c::modulationDisplayRange(int set, int slot) {
    // Before defineParameters has set parameterSet, or for a set index the set rejects, no range
    // is shown.
    if (parameterSet == nullptr || !parameterSet->isValidSet(set)) return 0;
    // The step limit ends any chain that loops. For example, a slot 0 whose destination is "Matrix
    // Depth 1" points back to itself and gives 0. A chain that ends on a pitch gives 48: slot 3
    // set to Matrix Depth 2 (11) leads to slot 1, and slot 1 set to Main Pitch (9) gives 48.
    for (int step = 0; step < 5; ++step) {
        // The check sits inside the loop because each step replaces slot.
        if (slot < 0 || slot >= kMatrixSlots) return 0;
        const int d = parameterSet->getValue(set, kModDest + slot);
        if (d == kDstOsc1Pitch || d == kDstOsc2Pitch || d == kDstMainPitch) return 48;
        // Off (-1) and every destination that is neither a pitch nor a depth ends the chain with
        // 0.
        if (d < kDstDepth1 || d >= kDstDepth1 + kDepthDestinations) return 0;
        slot = d - kDstDepth1;
    }
    return 0;
}

void ZelkaGlo_c::defineParameters(ParaSet_c** shared, int setCount) {
    if (shared == nullptr) return;
    // The lists are built only while they are empty, so later calls with another shared set reuse
    // them.
    if (sources.getCount() == 0) {
        // Each entry points to one row of names; that row ends with its own nullptr, and this
        // array ends with a nullptr after the last row.
        const char* const* rows[kSrcRowCount + 1];
        for (int i = 0; i < kSrcRowCount; ++i) rows[i] = kSrcRows[i];
        rows[kSrcRowCount] = nullptr;
        sources.build(rows);
    }
    if (destinations.getCount() == 0) {
        const char* const* rows[kDstRowCount + 1];
        for (int i = 0; i < kDstRowCount; ++i) rows[i] = kDstRows[i];
        rows[kDstRowCount] = nullptr;
        destinations.build(rows);
    }

    // As the module base does, except that slot 0 keeps no definition (no "Version" here).
    if (*shared == nullptr) {
        *shared = new (std::nothrow) ParaSet_c(getModuleId(), setCount, kParameterCount);
        parameterSet = *shared;
        // The module owns the set only when it created it here.
        ownsParameterSet = parameterSet != nullptr;
    } else {
        // A set handed in by another module is used without taking ownership.
        parameterSet = *shared;
    }
    // A set that is already defined is left exactly as it is.
    if (parameterSet == nullptr || parameterSet->isDefined()) return;
    Parameter_c* p = parameterSet->getParameters(0);
    // A set with fewer than kParameterCount parameters is left without definitions.
    if (p == nullptr || parameterSet->getCount() < kParameterCount) return;

    p[kPrgName].defineString("PrgName", false, false, nullptr);
    p[kMainVol].defineDb("Main Vol.", -18, 9, -30, true);
    p[kScaleCentre].defineNote("Scal.Centr", 24, 108, 0, 60);
    // Every one of the 24 stored slots gets the same three names. Source and destination take
    // 16-character entries from value -1 (off), and off is the default.
    for (int s = 0; s < kMatrixSlots; ++s) {
        p[kModSource + s].defineEnum("Mod.Source", "", kSrcOff, kSrcConstant, 16, kSrcOff, sources.getList(),
                                     sources.getAlternatives());
        p[kModAmount + s].define("Mod.Amount", "", 0.0f, -10000, 10000, 4, 0, 5);
        p[kModDest + s].defineEnum("Mod.Dest.", "", kDstOff, kDstLfo1Speed, 16, kDstOff, destinations.getList(),
                                   destinations.getAlternatives());
    }
    p[kDMVol].defineSwitch("DMVol", 1);
    p[kDMVel].defineSwitch("DMVel", 1);
    p[kDMWh].defineSwitch("DMWh ", 1);
    p[kPresetSavePath].defineString("Preset Save Path", false, false, nullptr);
    p[kPresetLoadPath].defineString("Preset Load Path", false, false, nullptr);
    p[kEnvDepth].define("EnvDepth0", "", 0.0f, -100, 100, 2, 0, 0);
    p[kPEToOsc0].defineSwitch("PE to Osc 0 On", 0);
    p[kPEToOsc1].defineSwitch("PE to Osc 1 On", 0);
    p[kGlideRetrigAmp].defineSwitch("Glide Retrig AmpEnv", 0);
    p[kGlideRetrigFil].defineSwitch("Glide Retrig FilEnv", 0);
    p[kDetune].define("Detune", "cent", 5.0f, 0, 1000, 1, 0, 0);
    p[kOscBal].define("Osc Bal", "", 0.0f, 0, 100, 2, 50, 0);
    p[kExactness].define("Exactness", "%", 0.0f, 90, 100, 2, 100, 0);
    // The four 4-character entries give values 0..3, which filterTypeFor maps to the filter's
    // type.
    p[kFilType].defineEnum("Fil Type", "", 0, 3, 4, 0, "LP12LP24BP12HP12", nullptr);
    p[kFilInv].defineSwitch("Fil Inv", 0);
    p[kSpread].define("Spread", "cent", 4.0f, 0, 5000, 2, 0, 0);
    p[kLfo0Mono].defineSwitch("LFO 0 Mono ", 0);
    p[kLfo1Mono].defineSwitch("LFO 1 Mono ", 0);
    p[kLfo2Mono].defineSwitch("LFO 2 Mono ", 0);
    // Values run from 1 to 13 and default to 13, the last entry of kVoicesList.
    p[kVoices].defineEnum("Voices", "", 1, 13, 4, 13, kVoicesList, kVoicesAlternatives);
    p[kVoices].setInfiniteAtMax(true);
    p[kLfoSelect].defineEnum("LFO Select", "", 0, 2, 5, 0, "LFO 1LFO 2LFO 3", nullptr);
    p[kRingmodMix].define("Ringmod mix", "%", 0.0f, 0, 100, 2, 0, 0);
    p[kRingModOOL].defineSwitch("RingMod OOL", 0);
    p[kNoiseMix].define("Noise mix", "%", 0.0f, 0, 100, 2, 0, 0);
    p[kVelVol].define("Vel->Vol", "%", 0.0f, 0, 100, 2, 90, 0);
    // The voice finds the entry "Noise" by name through findEnumIndex, so the entry text matters.
    p[kFilterFmSource].defineEnum("Filter FM Source", "", 0, 2, 5, 0, "Osc 1Osc 2Noise", nullptr);
    p[kFilterFmDepth].define("Filter FM Depth", "%", 0.0f, 0, 100, 2, 0, 0);
    p[kOscPwOffset].defineSwitch("Osc PW Offset", 1);
    endDefinition();
}
