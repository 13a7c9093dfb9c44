/*
 * Builds and checks the per-instrument settings. The constructor clamps the program and output
 * counts and writes the "Output Selection" names into outputList_. defineParameters then defines
 * setCount sets of kCount values, one per instrument, and takes its program and output ranges from
 * those counts. acceptsNote tests a note against the channel, key and velocity zone of one set.
 */
#include "engine/SynGloIns.h"

namespace {

constexpr int kVersionTimes100 = 200;

constexpr const char* kChokeList = " - me prvnxt 1  2  3  4  5  6  7  8  9 ";
constexpr const char* kChokeAlternative = "0  X  P  N  1  2  3  4  5xx6xx7xx8xx9xx";
// Ends with nullptr to mark the end of the alternatives passed with the "Choke" list.
constexpr const char* const kChokeAlternatives[] = {kChokeAlternative, nullptr};
constexpr const char* kBendDownList =
    "link  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20  21  22  23  24 ";

// Two decimal digits of n (0..99) at out.
void twoDigits(char* out, int n) {
    // The % 10 on the tens keeps the digit within '0'..'9' for larger n: 123 gives "23".
    out[0] = static_cast<char>('0' + (n / 10) % 10);
    out[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

// Programs is kept at least 1, so the "Program" range 0..programs_-1 is never inverted; negative
// output counts become 0.
SynGloIns_c::SynGloIns_c(int programs, int stereoOutputs, int monoOutputs)
    : programs_(programs < 1 ? 1 : programs),
      stereo_(stereoOutputs < 0 ? 0 : stereoOutputs),
      mono_(monoOutputs < 0 ? 0 : monoOutputs) {
    // The "Output Selection" list: S01.. for the stereo outputs, then M01.. for the mono outputs.
    if (stereo_ + mono_ > kMaxOutputEntries) {
        // Example with 40 stereo and 30 mono: the sum 70 is over 64, so stereo stays 40 and mono
        // becomes 24. With 70 stereo and 5 mono, stereo becomes 64 and mono 0.
        stereo_ = stereo_ > kMaxOutputEntries ? kMaxOutputEntries : stereo_;
        mono_ = kMaxOutputEntries - stereo_;
    }
    // Each entry is a letter and two digits with no separator, so 2 stereo and 1 mono give
    // "S01S02M01". At most 64 entries fill 192 characters, which leaves the last byte of
    // outputList_ for the terminator.
    char* out = outputList_;
    for (int i = 0; i < stereo_; ++i, out += 3) {
        out[0] = 'S';
        twoDigits(out + 1, i + 1);
    }
    for (int i = 0; i < mono_; ++i, out += 3) {
        out[0] = 'M';
        twoDigits(out + 1, i + 1);
    }
    *out = '\0';
}

void SynGloIns_c::defineParameters(ParaSet_c** shared, int setCount) {
    Parameter_c* p = beginDefinition(shared, setCount, kCount, kVersionTimes100);
    if (p == nullptr) return;
    const int outputs = stereo_ + mono_;
    // The highest output index is kept at 0 when both counts are 0, so the range never becomes
    // 0..-1.
    const int lastOutput = outputs > 0 ? outputs - 1 : 0;
    p[kProgram].define("Program", "", 0.0f, 0, programs_ - 1, 0, 0, 0);
    p[kUnused].defineSwitch("Unused", 1);
    p[kUnusedOutput].define("unused ", "", 0.0f, 0, lastOutput, 0, 0, 0);
    p[kMute].defineSwitch("Mute", 0);
    p[kSolo].defineSwitch("Solo", 0);
    p[kNotesOn].define("NotesOn", "", 0.0f, 0, 8, 0, 0, 0);
    p[kChoke].defineEnum("Choke", "", 0, 12, 3, 0, kChokeList, kChokeAlternatives);
    // 16 is kAllChannels, which acceptsNote treats as matching any channel.
    p[kChannel].defineChannel("InsChIdx", 0, 16, 16);
    p[kUnnamedNumber].define("", "", 0.0f, -99999999, 99999999, 0, 0, 0);
    p[kEdited].defineSwitch("Edited", 0);
    p[kLegato].defineSwitch("Legato", 0);
    p[kPitchBendUp].define("Pitch Bend Up Amount", "semitones", 0.0f, 0, 24, 0, 2, 0);
    p[kUnusedText].defineString("Unused", false, false, "");
    p[kPresetLoadPath].defineString("Preset Load Path", false, false, "");
    p[kPresetSavePath].defineString("Preset Save Path", false, false, "");
    p[kGlobalDisplay].defineString("Global Display", false, false, "");
    p[kTrigger].defineNote("Trigger", 0, 127, 0, 36);
    p[kBank].define("Bank", "", 0.0f, 0, 127, 0, 0, 0);
    p[kNoteLow].defineNote("Note Lo", 0, 127, 0, 0);
    p[kNoteHigh].defineNote("Note Lo", 0, 127, 0, 127);
    p[kVelocityLow].define("Velo Lo", "", 0.0f, 1, 127, 0, 1, 0);
    p[kVelocityHigh].define("Velo Hi", "", 0.0f, 1, 127, 0, 127, 0);
    p[kTranspose].define("Note Fade", "", 0.0f, -24, 24, 0, 0, 0);
    p[kVelocityFade].define("Velo Fade", "", 0.0f, -127, 127, 0, 0, 0);
    p[kPitchBendDown].defineEnum("Pitch Bend Down Amount", "semitones", -1, 24, 4, -1, kBendDownList, nullptr);
    p[kReceiveModWheel].defineSwitch("Receive Mod Wheel", 1);
    p[kReceivePitchwheel].defineSwitch("Receive Pitchwheel", 1);
    p[kReceiveAftertouch].defineSwitch("Receive Aftertouch", 1);
    p[kReceiveSustain].defineSwitch("Receive SustainPed", 1);
    p[kMasterVol].defineDb("Master Vol", -24, 6, 0, true);
    // The range 0..lastOutput indexes the entries of outputList_, three characters each.
    p[kOutputSelection].defineEnum("Output Selection", "", 0, lastOutput, 3, 0, outputList_, nullptr);
    p[kMidiModWheel].define("MIDI Mod Wheel", "", 0.0f, 0, 127, 0, 0, 0);
    endDefinition();
}

bool SynGloIns_c::acceptsNote(int set, int note, int velocity, int channel) {
    // Before defineParameters has made the shared set there are no zone values to check, so every
    // note passes.
    if (parameterSet == nullptr) return true;
    const int wanted = getValue(set, kChannel);
    if (wanted != kAllChannels && wanted != channel) return false;
    // Both zone bounds are inclusive: with 36 and 48 as the key bounds, notes 36 and 48 pass and
    // 49 does not.
    if (note < getValue(set, kNoteLow) || note > getValue(set, kNoteHigh)) return false;
    return velocity >= getValue(set, kVelocityLow) && velocity <= getValue(set, kVelocityHigh);
}
