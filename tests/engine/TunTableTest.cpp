/*
 * Checks the tuning table code. tun::buildEqual fills kTableSize frequencies in equal temperament,
 * and tun::parseLine turns one "note N = cents" line into an index and a cents value.
 * tun::loadText and tun::loadFile apply every valid line over an existing table and return false
 * if any line was invalid. tun::analyze derives notes per octave and a semitone scale from a
 * table, and must give bounded values even for damaged tables. The loaders change only the notes
 * they list, so each test starts from a fresh equal table and compares against a copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/TunTable.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

// Each call builds a new table, so loading into one table never affects another test's table.
std::vector<float> equalTable() {
    std::vector<float> f(tun::kTableSize);
    tun::buildEqual(f.data());
    return f;
}

}  // namespace

TEST(TunTable, EqualTableHas440AtNote69) {
    const std::vector<float> f = equalTable();
    // Note 0 is 440 × 2^(-69/12) ≈ 8.1758 Hz and note 128 is 440 × 2^(59/12) ≈ 13289.75 Hz, so the
    // table holds at least 129 entries.
    EXPECT_NEAR(f[0], 8.175799f, 1e-5f);
    EXPECT_FLOAT_EQ(f[69], 440.0f);
    EXPECT_NEAR(f[60], 261.6256f, 1e-3f);
    EXPECT_NEAR(f[128], 13289.75f, 0.05f);
    const tun::Analysis a = tun::analyze(f.data());
    EXPECT_EQ(a.notesPerOctave, 12);
    // Twelve equal steps per octave give a semitone scale of 12/12 = 1.
    EXPECT_NEAR(a.semitoneScale, 1.0f, 1e-4f);
}

TEST(TunTable, LineReading) {
    using R = tun::LineResult;
    struct Case {
        const char* line;
        R result;
        int index;
        float cents;
    };
    const Case cases[] = {
        {"note 69 = 6900", R::Valid, 69, 6900.0f},
        {"NOTE 69=6900,0", R::Valid, 69, 6900.0f},
        {"\t  Note 6 9 = 69 00 . 5", R::Valid, 69, 6900.5f},  // blanks are skipped everywhere
        {"note 1=12.25", R::Valid, 1, 12.25f},
        {"note 200 = 0", R::Valid, 127, 0.0f},                 // index clamped
        {"note 99999999999999999999 = 5", R::Valid, 127, 5.0f},
        {"note 5 =", R::Valid, 5, 0.0f},                       // empty value: 0 cents
        {"note=300", R::Valid, 0, 300.0f},                     // no digits: index 0
        {"\xC3\xA9note 2=200\xA0", R::Valid, 2, 200.0f},      // bytes 128..255 count as blanks
        {"note 69 = 6900 cents", R::Invalid, 0, 0.0f},
        {"notes 69 = 6900", R::Invalid, 0, 0.0f},
        {"note 69", R::Invalid, 0, 0.0f},                      // no "=": invalid, nothing is read beyond
        {"note 69 ", R::Invalid, 0, 0.0f},
        {"note", R::Invalid, 0, 0.0f},
        {"note 69 = -100", R::Invalid, 0, 0.0f},
        {"note 69 = 6900.5.0", R::Invalid, 0, 0.0f},
        {"note 69 = 1e5", R::Invalid, 0, 0.0f},
        {"note 69 = 999999999999999999999999999999", R::Invalid, 0, 0.0f},  // frequency not finite
        {"[Tuning]", R::Ignored, 0, 0.0f},
        {"; note 69 = 1", R::Ignored, 0, 0.0f},
        {"not", R::Ignored, 0, 0.0f},
        {"", R::Ignored, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, so a Valid result that left either one unwritten fails the
        // comparison. For example, "note 5 =" must write its 0 cents itself.
        int index = -1;
        float cents = -1.0f;
        EXPECT_EQ(tun::parseLine(c.line, index, cents), c.result) << c.line;
        // Index and cents are compared only for Valid rows.
        if (c.result == R::Valid) {
            EXPECT_EQ(index, c.index) << c.line;
            EXPECT_FLOAT_EQ(cents, c.cents) << c.line;
        }
    }
}

TEST(TunTable, LoadChangesOnlyListedNotesAndReportsBadLines) {
    std::vector<float> f = equalTable();
    const std::vector<float> before = f;
    std::string text = "; a scale\r\n[Tuning]\r\n";
    // Each note n from 60 to 71 is set to n*100 + 50 cents, so note 69 gets 6950 cents. The CRLF
    // endings, the comment line and the section line must not make the load fail.
    for (int n = 60; n <= 71; ++n) text += "note " + std::to_string(n) + "=" + std::to_string(n * 100 + 50) + "\r\n";
    EXPECT_TRUE(tun::loadText(text.data(), text.size(), f.data()));
    for (int n = 0; n < tun::kTableSize; ++n) {
        if (n >= 60 && n <= 71) EXPECT_NEAR(f[n], before[n] * 1.0293022f, before[n] * 1e-5f) << n;  // a quarter tone up
        else EXPECT_EQ(f[n], before[n]) << n;
    }

    // The first line clamps to note 127 at 0 cents, which is 8.175799 Hz. The second line is
    // invalid, so loadText returns false, yet the third still sets note 4 to 6900 cents, which is
    // 440 Hz.
    const std::string bad = "note 200 = 0\nnote 3 = oops\nnote 4=6900\n";
    EXPECT_FALSE(tun::loadText(bad.data(), bad.size(), f.data()));
    EXPECT_NEAR(f[127], 8.175799f, 1e-5f);
    EXPECT_EQ(f[3], before[3]);
    EXPECT_FLOAT_EQ(f[4], 440.0f);  // valid lines after a bad one still apply
}

TEST(TunTable, LongLinesArriveInPiecesOf319Characters) {
    std::vector<float> f = equalTable();
    // The first piece is 319 blanks (ignored); the rest of the line is read as a line of its own.
    const std::string text = std::string(319, ' ') + "note 1=6900\n";
    EXPECT_TRUE(tun::loadText(text.data(), text.size(), f.data()));
    EXPECT_FLOAT_EQ(f[1], 440.0f);
    // Cut inside a note line: the second piece "900" is ignored, the first is read as "... = 6".
    std::vector<float> g = equalTable();
    // The 8 characters of "note 2 =", plus 310 blanks, plus "6" make exactly 319, so the first
    // piece ends right after the 6.
    const std::string cut = "note 2 =" + std::string(310, ' ') + "6" + "900\n";
    EXPECT_TRUE(tun::loadText(cut.data(), cut.size(), g.data()));
    EXPECT_NEAR(g[2], tun::centsToFrequency(6.0), 1e-4);
}

TEST(TunTable, FileReaderMatchesTheTextReaderAndRefusesNonFiles) {
    TempSettingsFolder folder;
    const std::string path = folder.root() + "/scale.tun";
    // The value "x" makes both loads fail. The run of 400 n characters arrives as pieces of 319
    // and 81. The last line has no line ending, yet it still sets note 0 to 100 cents.
    const std::string text = "[Tuning]\nnote 69 = 6950\nnote 70 = x\n" + std::string(400, 'n') + "\nnote 0=100";
    TempSettingsFolder::writeFile(path, text);
    std::vector<float> fromFile = equalTable();
    std::vector<float> fromText = equalTable();
    EXPECT_FALSE(tun::loadFile(path.c_str(), fromFile.data()));
    EXPECT_FALSE(tun::loadText(text.data(), text.size(), fromText.data()));
    // Both readers must leave identical tables, including every note that no valid line touched.
    EXPECT_EQ(fromFile, fromText);
    EXPECT_NEAR(fromFile[0], tun::centsToFrequency(100.0), 1e-5);

    const std::vector<float> before = equalTable();
    std::vector<float> f = equalTable();
    // A slash plus 318 characters gives a path of 319 characters.
    const std::string longPath = "/" + std::string(318, 'a');
    for (const char* p : {"", "12 Tone Equal", "/dev/zero", "/tmp", longPath.c_str()}) {
        EXPECT_FALSE(tun::loadFile(p, f.data())) << p;
    }
    EXPECT_FALSE(tun::loadFile(path.c_str(), nullptr));
    // None of the refused calls may have written into f.
    EXPECT_EQ(f, before);
}

TEST(TunTable, AnalysisOfOtherScales) {
    // 24 equal steps per octave around note 60.
    std::vector<float> f(tun::kTableSize);
    // Each step multiplies by 2^(1/24), so an octave spans 24 notes and a semitone spans two
    // steps, giving a semitone scale of 12/24 = 0.5.
    for (int n = 0; n < tun::kTableSize; ++n) f[n] = static_cast<float>(261.6256 * std::pow(2.0, (n - 60) / 24.0));
    tun::Analysis a = tun::analyze(f.data());
    EXPECT_EQ(a.notesPerOctave, 24);
    EXPECT_NEAR(a.semitoneScale, 0.5f, 1e-4f);

    // A stretched scale that is not uniform keeps semitoneScale 1.
    f = equalTable();
    // Raising one note by 5 % makes the steps uneven. The expected result is then a semitone scale
    // of exactly 1 with 12 notes per octave.
    f[50] *= 1.05f;
    a = tun::analyze(f.data());
    EXPECT_EQ(a.semitoneScale, 1.0f);
    EXPECT_EQ(a.notesPerOctave, 12);

    // Damaged tables (zeros, not-a-number, negatives) give the plain defaults, never NaN.
    for (float bad : {0.0f, NAN, -1.0f}) {
        // A table filled with one bad value must still give a finite scale and a note count
        // between 1 and 66.
        std::vector<float> d(tun::kTableSize, bad);
        a = tun::analyze(d.data());
        EXPECT_FALSE(std::isnan(a.semitoneScale));
        EXPECT_GE(a.notesPerOctave, 1);
        EXPECT_LE(a.notesPerOctave, 66);
    }
}
