/*
 * Defines the synth-wide settings as one parameter set. The constructor keeps the output count
 * that bounds the two output-count values. defineSingleParameters then fills every index of
 * SynGlo_c::Index in a single pass between beginDefinition and endDefinition.
 */
#include "engine/SynGlo.h"

namespace {

// Passed to beginDefinition as the definition version in hundredths, so 200 stands for 2.00.
constexpr int kVersionTimes100 = 200;

// Entries of the knob mode list of other products: circular, linear and their relative mode.
constexpr const char* kKnobModeList = "CircularLinear  Relative";
// Choices for the bend-down amount, each padded to four characters: the first entry is "link" and
// stands for -1, then 0 to 24 semitones.
constexpr const char* kBendDownList =
    "link  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23  24 ";

}  // namespace

// Clamped to at least 1, so the "Stereo Outs" and "Mono Outs" ranges never end below 1.
SynGlo_c::SynGlo_c(int outputs) : outputs_(outputs < 1 ? 1 : outputs) {}

// The set count is ignored: this module always has exactly one set, whatever the group asks for.
void SynGlo_c::defineParameters(ParaSet_c** shared, int /*setCount*/) { defineSingleParameters(shared); }

void SynGlo_c::defineSingleParameters(ParaSet_c** shared) {
    // A null result means no parameter set was made, and then nothing is defined.
    Parameter_c* p = beginDefinition(shared, 1, kCount, kVersionTimes100);
    if (p == nullptr) return;
    p[kEditIns].define("Edit Ins", "", 0.0f, 0, 64, 0, 0, 0);
    p[kUndoRedo].defineSwitch("Undo/Redo", 0);
    // SynthCore_c reads this value in 0.1 Hz for A, so these bounds are 415.3 to 466.2 Hz and 4400
    // is 440.0 Hz.
    p[kGloTune].define("Glo Tune", "", 0.0f, 4153, 4662, 1, 4400, 0);
    p[kCCAssignActive].defineSwitch("CCAssignActive", 0);
    p[kSavedOrLoaded].defineSwitch("Saved or Loaded Presets", 0);
    p[kCpuLoad].define("CPU Load", "%", 0.0f, 0, 1000, 1, 0, 0);
    p[kSRFactor].define("SRFactor", "", 0.0f, 10, 100, 2, 100, 0);
    p[kVelCurve].define("VelCurve", "", 0.0f, 0, 9, 0, 5, 0);
    p[kAutomatik1].defineSwitch("Automatik 1", 0);
    p[kKeyboard].define("keyboard", "", 0.0f, 0, 1000000, 0, 0, 0);
    // Both output counts are bounded by outputs_, the clamped constructor argument.
    p[kStereoOuts].define("Stereo Outs", "", 0.0f, 0, outputs_, 0, 1, 0);
    p[kMonoOuts].define("Mono Outs", "", 0.0f, 0, outputs_, 0, 0, 0);
    p[kPanLevelTune].defineEnum("", "", 0, 2, 5, 0, "Pan  LevelTune ", nullptr);
    p[kKnobMode].defineEnum("", "", 0, 2, 8, 0, kKnobModeList, nullptr);
    p[kUnnamedSwitch].defineSwitch("", 0);
    p[kGenerationRange].define("Generation Range", "%", 4.0f, 0, 100, 2, 5, 0);
    p[kEcsSavePath].defineString("ECS Save Path", false, false, "");
    p[kEcsLoadPath].defineString("ECS Load Path", false, false, "");
    p[kVersionString].defineString("Version string to display", false, false, "");
    p[kSystemErrorCode].define("System Error Code", "", 0.0f, 0, 65535, 0, 0, 0);
    p[kSynthEdited].defineSwitch("SynthEdited", 0);
    p[kChoke].defineSwitch("Choke", 1);
    p[kSampleDisplay].defineEnum("Sample Display", "", 0, 1, 4, 0, "Off Norm", nullptr);
    p[kKitNameDisplay].defineString("Kit Name Display", true, true, "");
    p[kEditPage].define("Edit Page", "", 0.0f, 0, 99, 0, 0, 0);
    p[kProgram].define("Program", "", 0.0f, 0, 127, 0, 0, 0);
    p[kBank].define("Bank", "", 0.0f, 0, 127, 0, 0, 0);
    p[kMasterVol].defineDb("Master Vol", -24, 6, 0, true);
    p[kMultiSave].defineString("Multi Save", false, false, "");
    p[kMultiLoad].defineString("Multi Load", false, false, "");
    p[kPitchBendUp].define("Pitch Bend Up Amount", "semitones", 0.0f, 0, 24, 0, 2, 0);
    // -1 is the "link" entry of kBendDownList, which SynGloIns_c names kBendLink; 0 to 24 are
    // semitones.
    p[kPitchBendDown].defineEnum("Pitch Bend Down Amount", "semitones", -1, 24, 4, -1, kBendDownList, nullptr);
    // SynthCore_c::applySynthSettings queues a send of every assigned controller when this value
    // steps from 0 to 1.
    p[kMidiCCMode].defineEnum("MIDI CC Mode", "", 0, 1, 12, 1, "receive onlyreceive+send", nullptr);
    endDefinition();
}
