/*
 * Checks that a parameter's display text parses back to the value it came from, and that typed
 * texts give the right value or status. The round-trip test walks every parameter set of an
 * assembled rig: for each value from valuesToTry it sets the value, renders it with display,
 * parses the text and compares. The hand-written cases build standalone parameters through Param
 * and the small define functions, then check the status and that a failed parse leaves the output
 * untouched. A last test checks that apply writes values and texts but leaves the parameter alone
 * on error.
 */
#include "presets/DisplayTextParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ModuleGroup.h"
#include "engine/NoteFreqTable.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "ZelkaRig.h"

namespace {

using Parser = DisplayTextParser_c;

// The buffer is sized by the parameter's own text limit, so getDisplay cannot be handed less room
// than a display may need.
std::string display(Parameter_c& p) {
    char out[Parameter_c::kTextBufferSize];
    p.getDisplay(out, sizeof(out));
    return out;
}

// A parameter with its own definition record.
struct Param {
    // Declared before p, so the definition is built before the constructor hands its address to p
    // and is destroyed after p.
    ParameterDefinition_c definition;
    Parameter_c p;
    Param() { p.setDefinition(&definition); }
};

// Every parameter set of the assembled instrument: the synth settings, the instrument settings, the
// twenty sound groups and the tuning.
std::vector<ParaSet_c*> allSets(ZelkaRig& rig) {
    std::vector<ParaSet_c*> sets;
    for (int g = 0; g < rig.core.getModuleGroupCount(); ++g) sets.push_back(rig.groupSet(g));
    // The tuning table may be absent; its set is added only when the core returns one.
    if (NoteFreqTable_c* tuning = rig.core.getTuningTable()) sets.push_back(tuning->getParameterSet());
    return sets;
}

// The values tried for a parameter: every value of a small range, else the ends, the default, their
// neighbours and a spread of values in between.
std::vector<int> valuesToTry(const Parameter_c& p) {
    const int lo = p.getMin(), hi = p.getMax();
    std::vector<int> values;
    // The difference is taken in long long so that wide int ranges cannot overflow. Ranges of at
    // most 201 values are tried in full, e.g. envDepth's -100..100.
    if (static_cast<long long>(hi) - lo <= 200) {
        for (int v = lo; v <= hi; ++v) values.push_back(v);
        return values;
    }
    values = {lo, lo + 1, p.getDefault(), hi - 1, hi};
    const long long span = static_cast<long long>(hi) - lo;
    // The 64-bit product walks the range in uneven jumps and stays below hi. For aTime (1..10000,
    // span 9999), k = 1 gives 9999*7919/40 = 1979552, mod 9999 = 9749, so the value tried is 9750.
    for (int k = 1; k < 40; ++k) values.push_back(static_cast<int>(lo + span * k * 7919 / 40 % span));
    return values;
}

// value -> display text -> parse -> the same value, for every parameter of every module. Where the
// display cannot tell two values apart (a display cut after a few characters, levels below -10 dB
// shown without decimals), the parsed value must show the same text.
TEST(DisplayTextParser, EveryParameterOfEveryModuleRoundTrips) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    int checked = 0, exact = 0;
    for (ParaSet_c* set : allSets(rig)) {
        ASSERT_NE(set, nullptr);
        Parameter_c* params = set->getParameters(0);
        for (int i = 0; i < set->getCount(); ++i) {
            Parameter_c& p = params[i];
            const int kind = p.getKind();
            // Undefined and array parameters have no editable text and are skipped. The array case
            // is checked for kNotEditable in the hand-written cases.
            if (kind == kParamUndefined || kind == kParamArray) continue;
            char name[64];
            p.getName(name, sizeof(name));
            SCOPED_TRACE(std::string(name) + " (index " + std::to_string(i) + ")");
            // Text parameters round-trip through apply: the shown text written back must display
            // unchanged.
            if (kind == kParamText) {
                p.setString("Folder/Some Name.fxp");
                const std::string shown = display(p);
                ASSERT_EQ(Parser::apply(p, shown.c_str()), Parser::kOk);
                EXPECT_EQ(display(p), shown);
                ++checked;
                continue;
            }
            for (int v : valuesToTry(p)) {
                p.setValue(v);
                // The comparison uses what the parameter holds after setValue, not v itself.
                const int stored = p.getValue();
                const std::string shown = display(p);
                // A sentinel that no parse of a real display should produce.
                int parsed = 0x7fffffff;
                ASSERT_EQ(Parser::parse(p, shown.c_str(), parsed), Parser::kOk) << "text '" << shown << "'";
                ++checked;
                if (parsed == stored) {
                    ++exact;
                    continue;
                }
                // The parsed value may differ from the stored one only if it shows the very same
                // text. The stored value is then put back.
                p.setValue(parsed);
                EXPECT_EQ(display(p), shown) << "value " << stored << " parsed as " << parsed;
                p.setValue(stored);
            }
            // Each parameter goes back to its default before the next one is tried.
            p.restoreDefault();
        }
    }
    EXPECT_GT(checked, 3000);
    // At least nine in ten must parse exactly; with 3000 checks, more than 2700.
    EXPECT_GT(exact, checked * 9 / 10);  // only the few cut displays may differ
}

struct TextCase {
    const char* what;
    void (*define)(Parameter_c&);
    const char* text;
    Parser::Status status;
    // Compared only for kOk. On any other status the output must keep its seed, 12345.
    int value;  // when status is kOk
};

// The cases show the scale: "0.250" reads as 250 and "10.001" as 10001, above the maximum 10000.
// "0.000" is below the minimum 1.
void aTime(Parameter_c& p) { p.define("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0); }
void cutoff(Parameter_c& p) { p.define("Cutoff", "", 4.0f, 40, 20000, 0, 20000, 0); }
void envDepth(Parameter_c& p) { p.define("EnvDepth0", "", 0.0f, -100, 100, 2, 0, 0); }
void percentMix(Parameter_c& p) { p.define("Ringmod mix", "%", 0.0f, 0, 100, 2, 0, 0); }
void modAmount(Parameter_c& p) { p.define("Mod.Amount", "", 0.0f, -10000, 10000, 4, 0, 5); }
void lfoDecay(Parameter_c& p) {
    p.define("Decay", "sec", 4.0f, 0, 10001, 3, 10001, 4);
    p.setInfiniteAtMax(true);
}
// The cases show steps of 0.2 dB: "-6.0 dB" is -30, "3.2" is 16 and "1.0 dB" is 5. "-oo" maps to
// -91, the only value under -18 dB.
void mainVol(Parameter_c& p) { p.defineDb("Main Vol.", -18, 9, -30, true); }
void note(Parameter_c& p) { p.defineNote("Scal.Centr", 24, 108, 0, 60); }
// At 100 per semitone, A3 is 6900 and "A3 50c" 6950. Without cents, as in the note case, A3 is 69.
void centsNote(Parameter_c& p) { p.defineNote("Pitch", 0, 12800, 2, 6000); }
// The channel is shown one above its value: "01" is 0, "16" is 15, and "all" is 16.
void channel(Parameter_c& p) { p.defineChannel("InsChIdx", 0, 16, 16); }
void onOff(Parameter_c& p) { p.defineSwitch("Sync", 0); }
// Entries sit in fixed six-character slots: "Square" is the fourth slot, value 3. "riang" lies
// inside "Triang" but is no whole slot, so it is refused.
void wave(Parameter_c& p) { p.defineEnum("Waveform", "", 0, 5, 6, 1, "Sine  TriangSawtooSquareNoise Sam&Ho", nullptr); }
const char* const kVoicesAlternatives[] = {" 1   2   3   4   5   6   7   8  xxxxxxxxxxxxxxxxall ", nullptr};
void voices(Parameter_c& p) {
    // The alternatives give a second name per value, so "1" yields 1, as "mono" does.
    p.defineEnum("Voices", "", 1, 13, 4, 13, "mono  2   3   4   5   6   7   8   9  10  11  12  all", kVoicesAlternatives);
    p.setInfiniteAtMax(true);
}
void noteValue(Parameter_c& p) {
    // Five-character slots counted from the minimum -13: " Off " is -13 and " 1/1T" is slot 15, so
    // -13 + 15 = 2. Blanks around the typed text are ignored.
    p.defineEnum("Frequency", "Notes", -13, 2, 5, 7, " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2*",
                 nullptr);
}
void array(Parameter_c& p) { p.defineArray("Frequencies", 4); }

TEST(DisplayTextParser, TextsAsADesignerWritesThem) {
    const TextCase cases[] = {
        {"seconds", aTime, "0.250", Parser::kOk, 250},
        {"seconds, short form and unit", aTime, "1.5 sec", Parser::kOk, 1500},
        {"unit without blank, any case", aTime, "2SEC", Parser::kOk, 2000},
        {"trailing zeros", aTime, "0.50000", Parser::kOk, 500},
        {"too precise", aTime, "0.0015", Parser::kTooPrecise, 0},
        {"below the range", aTime, "0.000", Parser::kOutOfRange, 0},
        {"above the range", aTime, "10.001", Parser::kOutOfRange, 0},
        {"a second point", aTime, "1.5.2", Parser::kNotANumber, 0},
        {"words", aTime, "fast", Parser::kNotANumber, 0},
        {"empty", aTime, "   ", Parser::kEmpty, 0},
        {"integer cutoff", cutoff, "1200", Parser::kOk, 1200},
        {"a unit the parameter does not have", cutoff, "1200 Hz", Parser::kWrongUnit, 0},
        {"negative fraction", envDepth, "-0.45", Parser::kOk, -45},
        {"explicit plus", envDepth, "+0.3", Parser::kOk, 30},
        {"percent shown as the raw integer", percentMix, "35 %", Parser::kOk, 35},
        {"percent as a fraction is not its form", percentMix, "0.35", Parser::kTooPrecise, 0},
        {"all four decimals of a cut display", modAmount, "0.0208", Parser::kOk, 208},
        {"cut display", modAmount, "-1.000", Parser::kOk, -10000},
        {"infinite maximum", lfoDecay, "oo", Parser::kOk, 10001},
        {"level", mainVol, "-6.0 dB", Parser::kOk, -30},
        {"level, positive", mainVol, "3.2", Parser::kOk, 16},
        {"level below -10 dB as shown", mainVol, "-12", Parser::kOk, -60},
        {"level between the steps", mainVol, "-6.1", Parser::kTooPrecise, 0},
        {"minus infinity", mainVol, "-oo", Parser::kOk, -91},
        {"the step under -18 dB is only -oo", mainVol, "-18.2", Parser::kOutOfRange, 0},
        {"note", note, "C3", Parser::kOk, 60},
        {"sharp", note, "F#4", Parser::kOk, 78},
        {"flat", note, "Bb2", Parser::kOk, 58},
        {"lower case", note, "a3", Parser::kOk, 69},
        {"note below the range", note, "B-1", Parser::kOutOfRange, 0},
        {"no octave", note, "C", Parser::kNotANumber, 0},
        {"note with cents", centsNote, "A3 50c", Parser::kOk, 6950},
        {"note with too many cents", centsNote, "A3 150c", Parser::kOutOfRange, 0},
        {"channel", channel, "01", Parser::kOk, 0},
        {"channel 16", channel, "16", Parser::kOk, 15},
        {"any channel", channel, "all", Parser::kOk, 16},
        {"switch", onOff, "On", Parser::kOk, 1},
        {"switch, any case", onOff, "off", Parser::kOk, 0},
        {"switch, other words", onOff, "yes", Parser::kUnknownEntry, 0},
        {"entry", wave, "Square", Parser::kOk, 3},
        {"entry, other case", wave, "sam&ho", Parser::kOk, 5},
        {"entry text inside another entry", wave, "riang", Parser::kUnknownEntry, 0},
        {"padded entry", voices, "mono", Parser::kOk, 1},
        {"entry that means infinity", voices, "oo", Parser::kOk, 13},
        {"alternative name", voices, "1", Parser::kOk, 1},
        {"entry with blanks around", noteValue, " 1/1T ", Parser::kOk, 2},
        {"entry below zero", noteValue, "Off", Parser::kOk, -13},
        {"array", array, "1", Parser::kNotEditable, 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        Param x;
        c.define(x.p);
        int value = 12345;
        // The second parse only builds the failure message through describe. On kOk it writes the
        // same value again.
        EXPECT_EQ(Parser::parse(x.p, c.text, value), c.status) << Parser::describe(Parser::parse(x.p, c.text, value));
        if (c.status == Parser::kOk) EXPECT_EQ(value, c.value);
        else EXPECT_EQ(value, 12345);
    }
}

TEST(DisplayTextParser, ApplySetsValuesAndTextsAndLeavesErrorsAlone) {
    Param level;
    mainVol(level.p);
    // 1.0 dB is five 0.2 dB steps. The out-of-range apply that follows must keep that 5.
    EXPECT_EQ(Parser::apply(level.p, "1.0 dB"), Parser::kOk);
    EXPECT_EQ(level.p.getValue(), 5);
    EXPECT_EQ(Parser::apply(level.p, "99 dB"), Parser::kOutOfRange);
    EXPECT_EQ(level.p.getValue(), 5);

    Param name;
    name.p.defineString("PrgName", false, false, nullptr);
    EXPECT_EQ(Parser::apply(name.p, "Round Bass"), Parser::kOk);
    EXPECT_STREQ(name.p.getText(), "Round Bass");
    // An empty text is a valid name and clears the stored text.
    EXPECT_EQ(Parser::apply(name.p, ""), Parser::kOk);
    EXPECT_STREQ(name.p.getText(), "");

    // A parameter never given a definition cannot be edited. A null text counts as empty, not as
    // an error of the parameter.
    Parameter_c undefined;
    EXPECT_EQ(Parser::apply(undefined, "1"), Parser::kNotEditable);
    EXPECT_EQ(Parser::apply(level.p, nullptr), Parser::kEmpty);
}

}  // namespace
