/*
 * Unit tests for Parameter_c covering display texts, definition clamping, the normalized mapping,
 * enumeration lookup, range narrowing and text and array storage. Each test builds a Param, which
 * binds a Parameter_c to a definition record it owns, then applies a define helper and checks
 * getters or display text. Table-driven tests make a fresh Param per row, so no value or private
 * definition carries over between rows. A Parameter_c must have a definition before define takes
 * effect; the bare parameter in EnumWithoutListOrTooWideStaysUndefined stays undefined.
 */
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// A parameter with its own definition record, as set 0 of a parameter set has them.
struct Param {
    // Kept beside the parameter so its definition pointer stays valid as long as the Param, and so
    // tests can read fields such as scale, min and flags directly.
    ParameterDefinition_c definition;
    Parameter_c p;
    // Binding happens in the constructor so every define helper finds a definition already in
    // place.
    Param() { p.setDefinition(&definition); }
    std::string display() {
        // Sixty-four bytes covers every expected text here; getDisplay cuts to the size it is
        // given, as CutToBufferAndIndependentOfLocale checks with four bytes.
        char out[64];
        p.getDisplay(out, sizeof(out));
        return out;
    }
};

// Six entries of six characters each, padded with spaces; entry i starts at offset 6 * i, so value
// 2 reads Sawtoo and value 0 keeps its two trailing spaces.
const char* const kWaveList = "Sine  TriangSawtooSquareNoise Sam&Ho";

using Definer = std::function<void(Parameter_c&)>;

// One table row: a label printed on failure, the helper that defines the parameter, the raw value
// to set and the exact text expected.
struct DisplayCase {
    const char* what;
    Definer define;
    int value;
    const char* expected;
};

// With 2 decimals the raw value 200 displays as 2.00; the fixed point is only in the text, the
// stored value stays an integer.
void versionDef(Parameter_c& p) { p.define("Version", "", 0.0f, 200, 9900, 2, 200, 0); }
// Curve 4 over 1..10000 with 3 decimals, so 1 shows as 0.001 and 10000 as 10.000;
// CurveMapsBothWays reuses it.
void aTimeDef(Parameter_c& p) { p.define("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0); }
void threeDecimalsDef(Parameter_c& p) { p.define("x", "", 0.0f, -10000, 10000, 3, 0, 0); }
void percentDef(Parameter_c& p) { p.define("Mix", "%", 0.0f, 0, 100, 2, 0, 0); }
void modAmountDef(Parameter_c& p) { p.define("Mod.Amount", "", 0.0f, -20000, 20000, 4, 0, 5); }
void voicesDef(Parameter_c& p) {
    // Entries are four characters wide starting at value 1, so 1 reads mono; at the maximum 13 the
    // infinite flag replaces the entry with oo.
    p.defineEnum("Voices", "", 1, 13, 4, 8, "mono2   3   4   5   6   7   8   9   10  11  12  13  ", nullptr);
    p.setInfiniteAtMax(true);
}
void waveDef(Parameter_c& p) { p.defineEnum("Waveform", "", 0, 5, 6, 1, kWaveList, nullptr); }
void switchDef(Parameter_c& p) { p.defineSwitch("Sync", 0); }
// The expected texts show 5 steps per dB, so -18..9 dB becomes -90..45, and the minus-infinity
// flag adds one more step at -91.
void mainVolDef(Parameter_c& p) { p.defineDb("Main Vol.", -18, 9, -30, true); }
// One hundred steps per semitone with note 60 as C3: 6050 is C3 plus 50 cents and 6900 is A3 with
// 00c.
void centsNoteDef(Parameter_c& p) { p.defineNote("Pitch", 0, 12800, 2, 6000); }
// The value one past the last note, 128, displays as all.
void noteDef(Parameter_c& p) { p.defineNote("Scal.Centr", 0, 128, 0, 60); }
// Channels display one-based with two digits, 0 as 01, and the top value 16 as all.
void channelDef(Parameter_c& p) { p.defineChannel("Channel", 0, 16, 0); }
void infiniteNumberDef(Parameter_c& p) {
    // One decimal over 0..1000: 999 shows 99.9, while 1000 shows oo because of the infinite flag.
    p.define("Hold", "sec", 0.0f, 0, 1000, 1, 0, 0);
    p.setInfiniteAtMax(true);
}
void plainIntDef(Parameter_c& p) { p.define("Transp", "", 0.0f, -48, 48, 0, 0, 0); }

TEST(ParameterDisplay, TextsByKind) {
    const DisplayCase cases[] = {
        {"version", versionDef, 200, "2.00"},
        {"A Time min", aTimeDef, 1, "0.001"},
        {"A Time max", aTimeDef, 10000, "10.000"},
        {"3 decimals", threeDecimalsDef, 1500, "1.500"},
        {"3 decimals small negative", threeDecimalsDef, -5, "-0.005"},
        {"3 decimals negative", threeDecimalsDef, -1500, "-1.500"},
        {"3 decimals whole negative", threeDecimalsDef, -1000, "-1.000"},
        {"percent with 2 decimals shows the raw integer", percentDef, 90, "90"},
        {"maxChars cut", modAmountDef, 12345, "1.234"},
        {"maxChars cut, negative form one longer", modAmountDef, -12345, "-1.234"},
        {"no decimals", plainIntDef, -7, "-7"},
        {"infinite at max", infiniteNumberDef, 1000, "oo"},
        {"below infinity", infiniteNumberDef, 999, "99.9"},
        {"enum entry", waveDef, 2, "Sawtoo"},
        {"enum entry keeps trailing spaces", waveDef, 0, "Sine  "},
        {"voices mono", voicesDef, 1, "mono"},
        {"voices infinite", voicesDef, 13, "oo"},
        {"switch off", switchDef, 0, "Off"},
        {"switch on keeps its space", switchDef, 1, "On "},
        {"level minus infinity", mainVolDef, -91, "-oo"},
        {"level -6 dB", mainVolDef, -30, "-6.0"},
        {"level -0.2 dB", mainVolDef, -1, "-0.2"},
        {"level below -9.8 dB has no decimal", mainVolDef, -50, "-10"},
        {"level -9.8 dB", mainVolDef, -49, "-9.8"},
        {"level 0 dB", mainVolDef, 0, "0.0"},
        {"level max", mainVolDef, 45, "9.0"},
        {"note with cents", centsNoteDef, 6050, "C3 50c"},
        {"note with cents A3", centsNoteDef, 6950, "A3 50c"},
        {"note with zero cents", centsNoteDef, 6900, "A3 00c"},
        {"note C3", noteDef, 60, "C3"},
        {"note lowest", noteDef, 0, "C-2"},
        {"note highest", noteDef, 127, "G8"},
        {"note sharp", noteDef, 61, "C#3"},
        {"note all", noteDef, 128, "all"},
        {"channel 1", channelDef, 0, "01"},
        {"channel 10", channelDef, 9, "10"},
        {"channel all", channelDef, 16, "all"},
    };
    // A fresh Param per row, so each row starts from its own definition record and that
    // definition's default.
    for (const DisplayCase& c : cases) {
        Param x;
        c.define(x.p);
        x.p.setValue(c.value);
        EXPECT_EQ(x.display(), c.expected) << c.what;
    }
}

// With fileNameOnly the text after the last slash, backslash or colon is shown; with noExtension
// only the part after the last dot is dropped, so just.scale.tun shows just.scale and noext is
// unchanged.
TEST(ParameterDisplay, TextShowsFileNameAndHidesExtension) {
    struct Case {
        bool fileNameOnly, noExtension;
        const char* text;
        const char* expected;
    } const cases[] = {
        {false, false, "C:\\Tunings/just.tun", "C:\\Tunings/just.tun"},
        {true, false, "C:\\Tunings/sub\\just.tun", "just.tun"},
        {true, false, "disk:just.tun", "just.tun"},
        {true, true, "C:\\Tunings\\just.scale.tun", "just.scale"},
        {true, true, "noext", "noext"},
        {true, false, "", ""},
    };
    for (const Case& c : cases) {
        Param x;
        x.p.defineString("TUN-File Path", c.fileNameOnly, c.noExtension, nullptr);
        x.p.setString(c.text);
        EXPECT_EQ(x.display(), c.expected) << c.text;
    }
}

// A four-byte buffer holds three characters plus the terminator, so -1.500 is cut to -1.
TEST(ParameterDisplay, CutToBufferAndIndependentOfLocale) {
    Param x;
    threeDecimalsDef(x.p);
    x.p.setValue(-1500);
    char small[4];
    x.p.getDisplay(small, sizeof(small));
    EXPECT_STREQ(small, "-1.");
    // A locale with a decimal comma must not change the texts.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale may return storage that the next call overwrites, so the current name is copied
    // before switching.
    const std::string saved = previous != nullptr ? previous : "C";
    // The locale check runs only when one of these decimal-comma locales is installed; otherwise
    // just the buffer cut is tested.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr) {
        EXPECT_EQ(x.display(), "-1.500");
    }
    // Restores the saved locale so later tests in the same process format numbers as before.
    std::setlocale(LC_ALL, saved.c_str());
}

// A default of 500 above the maximum 100 clamps both value and default to 100, and -5 clamps to 0.
// Nine decimals are limited to 8, giving scale 10^8, so 123456789 reads back as 1.23456789.
TEST(ParameterDefine, DefaultIsClampedAndDecimalsLimited) {
    Param x;
    x.p.define("x", "", 0.0f, 0, 100, 2, 500, 0);
    EXPECT_EQ(x.p.getValue(), 100);
    EXPECT_EQ(x.p.getDefault(), 100);
    x.p.define("x", "", 0.0f, 0, 100, 2, -5, 0);
    EXPECT_EQ(x.p.getValue(), 0);
    x.p.define("x", "", 0.0f, 0, 1000000000, 9, 123456789, 0);
    EXPECT_EQ(x.p.getDecimals(), 8);
    EXPECT_EQ(x.definition.scale, 100000000);
    EXPECT_FLOAT_EQ(x.p.getFloat(), 1.23456789f);
}

// The expected gains follow 2^(value / 30), six dB per doubling: -30 gives 0.5, 30 gives 2, 45
// gives 2.8284, while -91 with the minus-infinity flag gives exactly 0.
TEST(ParameterDefine, LevelRangeGainAndFlags) {
    Param x;
    mainVolDef(x.p);
    EXPECT_EQ(x.p.getMin(), -91);
    EXPECT_EQ(x.p.getMax(), 45);
    EXPECT_EQ(x.p.getValue(), -30);
    EXPECT_TRUE(x.definition.flags.test(kParamFlagMinusInfinity));
    struct Case {
        int value;
        float gain;
    } const cases[] = {{-91, 0.0f}, {0, 1.0f}, {30, 2.0f}, {-30, 0.5f}, {45, 2.8284f}};
    for (const Case& c : cases) {
        x.p.setValue(c.value);
        EXPECT_NEAR(x.p.getGain(), c.gain, 1e-3f) << c.value;
    }
    x.p.setValue(-91);
    EXPECT_TRUE(x.p.isAtInfinity());
    // Without the minus-infinity flag the minimum is an ordinary level.
    Param y;
    // Without the flag the range stops at -18 * 5 = -90, which yields gain 2^(-90 / 30) = 0.125
    // and is not at infinity.
    y.p.defineDb("Gain", -18, 9, 0, false);
    EXPECT_EQ(y.p.getMin(), -90);
    y.p.setValue(-90);
    EXPECT_NEAR(y.p.getGain(), 0.125f, 1e-4f);
    EXPECT_FALSE(y.p.isAtInfinity());
    // Other kinds have no gain.
    Param z;
    versionDef(z.p);
    // A plain number parameter reports a gain of 0.
    EXPECT_EQ(z.p.getGain(), 0.0f);
}

// A missing list or an entry width of 32 both leave the kind undefined.
TEST(ParameterDefine, EnumWithoutListOrTooWideStaysUndefined) {
    Param x;
    x.p.defineEnum("E", "", 0, 3, 6, 0, nullptr, nullptr);
    EXPECT_EQ(x.p.getKind(), kParamUndefined);
    x.p.defineEnum("E", "", 0, 3, 32, 0, kWaveList, nullptr);
    EXPECT_EQ(x.p.getKind(), kParamUndefined);
    // An undefined parameter ignores setters and answers neutrally.
    x.p.setValue(3);
    x.p.setString("Square");
    EXPECT_EQ(x.p.getValue(), 0);
    // Undefined parameters answer with the middle position 0.5 as normalized default and an empty
    // display.
    EXPECT_EQ(x.p.getDefaultNormalized(), 0.5f);
    EXPECT_EQ(x.display(), "");
    // Never bound to a definition, so both setValue and define have no effect on it.
    Parameter_c bare;
    bare.setValue(5);
    EXPECT_EQ(bare.getValue(), 0);
    bare.define("x", "", 0.0f, 0, 10, 0, 5, 0);
    EXPECT_EQ(bare.getKind(), kParamUndefined);
}

// Per the row comments, a position x over -100..100 becomes t = -100 + 200 * x + 0.1, negative t
// is lowered by another 0.2, and the result is truncated toward zero: 0.49 gives -1.9, then -2.1,
// so -2. Out-of-range positions clamp and NaN gives the minimum.
TEST(ParameterNormalized, SetNormalizedRounding) {
    struct Case {
        float x;
        int expected;
    } const cases[] = {
        {0.5f, 0},      // t = 0.1
        {0.4975f, 0},   // t = -0.4, then -0.6
        {0.49f, -2},    // t = -1.9, then -2.1
        {0.505f, 1},    // t = 1.1
        {0.0f, -100}, {1.0f, 100}, {-3.0f, -100}, {7.0f, 100},
        {std::numeric_limits<float>::quiet_NaN(), -100},
    };
    for (const Case& c : cases) {
        Param x;
        x.p.define("x", "", 0.0f, -100, 100, 0, 0, 0);
        x.p.setNormalized(c.x);
        EXPECT_EQ(x.p.getValue(), c.expected) << c.x;
    }
}

TEST(ParameterNormalized, CurveMapsBothWays) {
    Param x;
    aTimeDef(x.p);
    // (e^(4 * 0.5) - 1) / (e^4 - 1) = 0.1192; 9999 * 0.1192 + 1.1 truncates to 1193.
    x.p.setNormalized(0.5f);
    EXPECT_EQ(x.p.getValue(), 1193);
    EXPECT_NEAR(x.p.getNormalized(), 0.5f, 1e-4f);
    EXPECT_NEAR(x.p.getFloat(), 1.193f, 1e-6f);
    // Stored values come back through their own normalized positions.
    for (int v : {1, 2, 10, 500, 5000, 9999, 10000}) {
        x.p.setValue(v);
        const float n = x.p.getNormalized();
        x.p.setNormalized(n);
        EXPECT_EQ(x.p.getValue(), v) << v;
    }
    // A curve within +-0.01 is linear.
    Param y;
    // A curve of 0.009 lies within the linear band, so 25 of 0..100 sits at exactly 0.25.
    y.p.define("y", "", 0.009f, 0, 100, 0, 0, 0);
    y.p.setValue(25);
    EXPECT_FLOAT_EQ(y.p.getNormalized(), 0.25f);
    // A negative curve bends the other way.
    Param z;
    // (e^(-2) - 1) / (e^(-4) - 1) = 0.8808, so the midpoint lands at 8808 instead of 1193.
    z.p.define("z", "", -4.0f, 0, 10000, 0, 0, 0);
    z.p.setNormalized(0.5f);
    EXPECT_EQ(z.p.getValue(), 8808);
}

// The default 25 of 0..100 sits at 0.25. A step up is slightly over 1/100 and a step down is its
// negative; getStep only reports and leaves the value at 40.
TEST(ParameterNormalized, DefaultPositionAndStep) {
    Param x;
    x.p.define("x", "", 0.0f, 0, 100, 0, 25, 0);
    EXPECT_FLOAT_EQ(x.p.getDefaultNormalized(), 0.25f);
    EXPECT_NEAR(x.p.getStep(1), 0.01001f, 1e-7f);
    EXPECT_NEAR(x.p.getStep(0), -0.01001f, 1e-7f);
    x.p.setValue(40);
    x.p.getStep(1);
    EXPECT_EQ(x.p.getValue(), 40);
    // A range of one value has default position 0.5, current position 0, and ignores
    // setNormalized.
    Param single;
    single.p.define("s", "", 0.0f, 5, 5, 0, 5, 0);
    EXPECT_EQ(single.p.getDefaultNormalized(), 0.5f);
    EXPECT_EQ(single.p.getNormalized(), 0.0f);
    single.p.setNormalized(0.7f);
    EXPECT_EQ(single.p.getValue(), 5);
}

// Without alternatives, a name that is unknown or found off an entry start falls back to the
// default 1; with alternatives an unknown name keeps the current value.
TEST(ParameterEnum, SelectByName) {
    // "Sqr" stands off an entry start in the first alternative list and at one in the second.
    const char* const alternatives[] = {"Sin   Tri   Saw    Sqr  Noi   S&H   ", "Sinus Sqr   ", nullptr};
    struct Case {
        const char* what;
        bool withAlternatives;
        const char* name;
        int expected;  // value after the call, starting from value 4
    } const cases[] = {
        {"main entry", false, "Square", 3},
        {"first entry by its full text", false, "Sine  ", 0},
        {"last entry", false, "Sam&Ho", 5},
        {"unaligned occurrence gives the default", false, "riang", 1},
        {"unknown gives the default", false, "Pulse", 1},
        {"alternative list", true, "Saw   ", 2},
        {"second alternative list", true, "Sinus ", 0},
        {"a list whose first occurrence is off an entry start is passed over", true, "Sqr  ", 1},
        {"unknown keeps the value with alternatives", true, "Pulse", 4},
    };
    for (const Case& c : cases) {
        Param x;
        x.p.defineEnum("Waveform", "", 0, 5, 6, 1, kWaveList, c.withAlternatives ? alternatives : nullptr);
        // Starting at 4, away from the default 1, shows whether a lookup set a value, fell back to
        // the default or kept the value.
        x.p.setValue(4);
        x.p.setString(c.name);
        EXPECT_EQ(x.p.getValue(), c.expected) << c.what;
    }
}

TEST(ParameterEnum, FirstOccurrenceDecidesAndMinimumOffsets) {
    // "aa" occurs first at offset 1 (inside "xaa ") and only later at an entry start.
    Param x;
    // Entries are four wide: xaa and aa followed by two spaces. setString decides on the first
    // occurrence of aa, at offset 1, so it falls back to the default 0.
    x.p.defineEnum("E", "", 0, 1, 4, 0, "xaa aa  ", nullptr);
    x.p.setValue(1);
    x.p.setString("aa");
    EXPECT_EQ(x.p.getValue(), 0);
    EXPECT_EQ(x.p.findEnumIndex("aa"), 0);
    EXPECT_EQ(x.p.findEnumIndex("aa  "), 1);

    Param y;
    // findEnumIndex reports the minimum plus the entry position, so 1/4 at position 3 gives -13 +
    // 3 = -10; /4 occurs only off an entry start and yields 0.
    y.p.defineEnum("Frequency", "", -13, -10, 4, -12, "Off 1/1 1/2 1/4 ", nullptr);
    y.p.setString("1/2 ");
    EXPECT_EQ(y.p.getValue(), -11);
    EXPECT_EQ(y.p.findEnumIndex("1/4"), -10);
    EXPECT_EQ(y.p.findEnumIndex("/4"), 0);
    char entry[32];
    y.p.getEntryText(entry, sizeof(entry));
    EXPECT_STREQ(entry, "1/2 ");
}

// The list has two entries but the range allows ten; values past the list's end give empty texts.
TEST(ParameterEnum, ShortListNeverReadsPastItsEnd) {
    Param x;
    x.p.defineEnum("E", "", 0, 9, 4, 0, "One Two ", nullptr);
    x.p.setValue(7);
    EXPECT_EQ(x.display(), "");
    char entry[32];
    x.p.getEntryText(entry, sizeof(entry));
    EXPECT_STREQ(entry, "");
    x.p.setValue(1);
    EXPECT_EQ(x.display(), "Two ");
}

// setMinimum and setMaximum narrow the range in a private copy of the definition, leaving the
// shared record and its other users unchanged.
TEST(ParameterRange, SetMaximumAndMinimumMakePrivateCopies) {
    Param x;
    x.p.defineEnum("Frequency", "", -13, -10, 4, -13, "Off 1/1 1/2 1/4 ", nullptr);
    Parameter_c other;  // another set's parameter sharing the definition
    other.setDefinition(&x.definition);
    other.setValue(-13);

    // Narrowing to -12 clamps value and default to -12, and the enumeration list shifts with it so
    // -12 shows 1/1 and -10 still shows 1/4.
    x.p.setMinimum(-12);
    EXPECT_TRUE(x.p.hasPrivateDefinition());
    EXPECT_EQ(x.p.getMin(), -12);
    EXPECT_EQ(x.p.getValue(), -12);
    EXPECT_EQ(x.p.getDefault(), -12);
    EXPECT_EQ(x.display(), "1/1 ");
    x.p.setValue(-10);
    EXPECT_EQ(x.display(), "1/4 ");
    // The shared definition and its other users are unchanged.
    EXPECT_EQ(x.definition.min, -13);
    EXPECT_FALSE(other.hasPrivateDefinition());
    char out[16];
    other.getDisplay(out, sizeof(out));
    EXPECT_STREQ(out, "Off ");
    // Names are now looked up in the narrowed list.
    x.p.setString("1/2 ");
    EXPECT_EQ(x.p.getValue(), -11);
    // Widening an enumeration, the same minimum, or one above the maximum: nothing.
    x.p.setMinimum(-13);
    x.p.setMinimum(-12);
    x.p.setMinimum(5);
    EXPECT_EQ(x.p.getMin(), -12);

    Param y;
    y.p.define("y", "", 0.0f, 0, 100, 0, 80, 0);
    y.p.setValue(90);
    y.p.setMaximum(-1);  // below min: nothing
    EXPECT_FALSE(y.p.hasPrivateDefinition());
    // Lowering the maximum to 50 clamps both value 90 and default 80 to 50 while the shared
    // maximum stays 100.
    y.p.setMaximum(50);
    EXPECT_EQ(y.p.getMax(), 50);
    EXPECT_EQ(y.p.getValue(), 50);
    EXPECT_EQ(y.p.getDefault(), 50);
    EXPECT_EQ(y.definition.max, 100);
    y.p.setMinimum(-20);  // numbers may widen downwards
    EXPECT_EQ(y.p.getMin(), -20);
    // After release the parameter has no definition at all.
    y.p.releaseDefinition();
    EXPECT_EQ(y.p.getDefinition(), nullptr);
}

// A string parameter restores its default text even after an empty string was set; text longer
// than its storage is kept to 319 characters.
TEST(ParameterStorage, TextAndArrayResetAndLimits) {
    Param t;
    t.p.defineString("Path", false, false, "12 Tone Equal");
    EXPECT_STREQ(t.p.getText(), "12 Tone Equal");
    t.p.setString("other");
    t.p.restoreDefault();
    EXPECT_STREQ(t.p.getText(), "12 Tone Equal");
    t.p.setString("");
    t.p.restoreDefault();
    EXPECT_STREQ(t.p.getText(), "12 Tone Equal");
    const std::string longText(500, 'x');
    t.p.setString(longText.c_str());
    EXPECT_EQ(std::string(t.p.getText()).size(), 319u);

    Param n;
    // With a null default, restoreDefault leaves an empty text.
    n.p.defineString("Name", false, false, nullptr);
    n.p.setString("abc");
    n.p.restoreDefault();
    EXPECT_STREQ(n.p.getText(), "");

    Param a;
    a.p.defineArray("Frequencies", 129);
    EXPECT_EQ(a.p.getArrayCount(), 129);
    struct Case {
        int index;
        int element;
    } const cases[] = {{0, 0}, {64, 64}, {128, 128}, {-5, 0}, {129, 128}, {100000, 128}};
    for (const Case& c : cases) {
        a.p.setArrayValue(c.index, 1000.0f + c.index);
        EXPECT_EQ(a.p.getArrayValue(c.element), 1000.0f + c.index) << c.index;
    }
    // Restoring the default zeroes the array elements.
    a.p.restoreDefault();
    EXPECT_EQ(a.p.getArrayValue(64), 0.0f);
    EXPECT_EQ(a.p.getValue(), 0);
}

// assignFrom gives the copy its own definition when the source has a private one, and its own text
// storage, so later edits to the source do not show through.
TEST(ParameterStorage, AssignFromDuplicatesTextsAndPrivateDefinitions) {
    Param x;
    x.p.defineEnum("E", "", 0, 3, 4, 0, "Off 1/1 1/2 1/4 ", nullptr);
    x.p.setMinimum(1);
    Parameter_c copy;
    copy.assignFrom(x.p);
    EXPECT_TRUE(copy.hasPrivateDefinition());
    EXPECT_NE(copy.getDefinition(), x.p.getDefinition());
    EXPECT_EQ(copy.getMin(), 1);

    Param t;
    t.p.defineString("Name", false, false, nullptr);
    t.p.setString("first");
    Parameter_c textCopy;
    textCopy.assignFrom(t.p);
    t.p.setString("second");
    EXPECT_STREQ(textCopy.getText(), "first");
}

}  // namespace
