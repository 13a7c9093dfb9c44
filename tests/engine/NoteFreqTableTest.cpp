/*
 * Tests `NoteFreqTable_c`, which holds a per-note frequency table that starts as 12-tone equal
 * temperament and can be loaded from a TUN file. The fixture defines the table's parameters into
 * the shared `ParaSet_c` in `SetUp`, so the tests can serialise the table, read it back through
 * `shared`, and apply it with `parameterChanged(0, -1)`. Loading reports the file path, the notes
 * per octave and a semitone scale derived from the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NoteFreqTable.h"
#include "engine/TunTable.h"
#include "tests/common/TempSettingsFolder.h"

namespace {

struct NoteFreqTableTest : ::testing::Test {
    // Fills `shared` with the set the table's parameters live in; the state tests read blocks
    // through it.
    void SetUp() override { table.defineSingleParameters(&shared); }
    void TearDown() override {}

    // Writes a tuning file into the temporary settings folder and returns its full path.
    std::string writeTun(const std::string& name, const std::string& text) {
        const std::string path = folder.root() + "/" + name;
        TempSettingsFolder::writeFile(path, text);
        return path;
    }
    std::string pathText() {
        char out[Parameter_c::kTextBufferSize];
        table.getString(0, NoteFreqTable_c::kPath, out);
        return out;
    }

    TempSettingsFolder folder;
    ParaSet_c* shared = nullptr;
    NoteFreqTable_c table;
};

// Note n sits at n * 50 cents, a half-semitone step, so an octave of 1200 cents spans 24 notes and
// note 69 sits at 3450 cents.
std::string twentyFourSteps() {
    std::string text = "[Tuning]\n";
    for (int n = 0; n < 128; ++n) text += "note " + std::to_string(n) + "=" + std::to_string(n * 50) + "\n";
    return text;
}

}  // namespace

TEST_F(NoteFreqTableTest, StartsAsEqualTemperament) {
    EXPECT_EQ(table.getModuleId(), 0x54554E30);  // "TUN0"
    ASSERT_NE(table.frequencies(), nullptr);
    EXPECT_FLOAT_EQ(table.frequencies()[69], 440.0f);
    EXPECT_EQ(pathText(), "12 Tone Equal");
    EXPECT_EQ(table.getNotesPerOctave(), 12);
    EXPECT_EQ(table.getSemitoneScale(), 1.0f);
    // Parameter names in index order; there must be as many as `kParameterCount`, and the last one
    // ends with a space.
    const char* names[] = {"Version", "On/Off", "Frequencies", "TUN-File Path", "Load Command "};
    for (int i = 0; i < NoteFreqTable_c::kParameterCount; ++i) {
        char name[24];
        table.getName(0, i, name);
        EXPECT_STREQ(name, names[i]);
    }
    char display[64];
    table.getDisplay(0, NoteFreqTable_c::kPath, display, sizeof display);
    EXPECT_STREQ(display, "12 Tone Equal");
}

TEST_F(NoteFreqTableTest, LoadCommandLoadsTheFileAndAnalysesTheScale) {
    const std::string path = writeTun("quarter.tun", twentyFourSteps());
    // The load command loads the file and stores its full path, while the display shows only the
    // file name.
    table.setString(0, NoteFreqTable_c::kLoadCommand, path.c_str());
    EXPECT_EQ(pathText(), path);
    EXPECT_EQ(table.getNotesPerOctave(), 24);
    // A 50-cent step against 100 for a semitone gives a scale of 0.5.
    EXPECT_NEAR(table.getSemitoneScale(), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(table.frequencies()[69], static_cast<float>(tun::centsToFrequency(3450.0)));
    char display[64];
    table.getDisplay(0, NoteFreqTable_c::kPath, display, sizeof display);
    EXPECT_STREQ(display, "quarter.tun");  // file name only

    // A built-in name is no file: nothing changes.
    const std::vector<float> before(table.frequencies(), table.frequencies() + tun::kTableSize);
    // Setting the path to the built-in name loads nothing, so the 24-step table stays as it was.
    table.setString(0, NoteFreqTable_c::kPath, "12 Tone Equal");
    EXPECT_EQ(std::vector<float>(table.frequencies(), table.frequencies() + tun::kTableSize), before);

    table.buildEqualTable(false);
    EXPECT_FLOAT_EQ(table.frequencies()[69], 440.0f);
    EXPECT_EQ(table.getNotesPerOctave(), 12);
    EXPECT_EQ(pathText(), "12 Tone Equal");
}

TEST_F(NoteFreqTableTest, RestoredStateTakesTheStoredArrayThenTheFileOverIt) {
    // The file sets only note 60, at 6050 cents.
    const std::string path = writeTun("part.tun", "note 60 = 6050\n");
    table.setString(0, NoteFreqTable_c::kPath, path.c_str());
    // Note 61 is changed by hand before the block is saved, so the restore can show which value
    // comes from where.
    table.getParameter(0, NoteFreqTable_c::kFrequencies)->setArrayValue(61, 300.0f);
    std::vector<std::int32_t> block(static_cast<std::size_t>(table.getParameterDataSize(0)) / 4);
    table.getParameterData(block.data(), 0);

    table.buildEqualTable(false);
    // Reading back the whole block, then `parameterChanged`, applies the stored array first and
    // then reloads the file over it.
    ASSERT_EQ(shared->readData(block.data(), static_cast<int>(block.size() * 4), 0), static_cast<int>(block.size() * 4));
    table.parameterChanged(0, -1);
    EXPECT_EQ(pathText(), path);
    EXPECT_FLOAT_EQ(table.frequencies()[61], 300.0f);  // from the stored array
    EXPECT_FLOAT_EQ(table.frequencies()[60], static_cast<float>(tun::centsToFrequency(6050.0)));  // from the file
}

TEST_F(NoteFreqTableTest, DamagedStoredTableIsRepairedWithEqualValues) {
    // A block that ends inside the array: reading resets the array to zeros and stops.
    std::vector<std::int32_t> block(static_cast<std::size_t>(table.getParameterDataSize(0)) / 4);
    table.getParameterData(block.data(), 0);
    // Only 6 words are given, so the read stops inside the array and leaves it all zeros.
    shared->readData(block.data(), 6 * 4, 0);
    EXPECT_EQ(table.frequencies()[69], 0.0f);
    table.getParameter(0, NoteFreqTable_c::kFrequencies)->setArrayValue(5, NAN);
    table.getParameter(0, NoteFreqTable_c::kFrequencies)->setArrayValue(7, -3.0f);
    // Zeros, NaN and negative entries are all expected to come back as equal temperament with 12
    // notes per octave.
    table.parameterChanged(0, -1);
    std::vector<float> equal(tun::kTableSize);
    tun::buildEqual(equal.data());
    for (int n = 0; n < tun::kTableSize; ++n) EXPECT_FLOAT_EQ(table.frequencies()[n], equal[n]) << n;
    EXPECT_EQ(table.getNotesPerOctave(), 12);
}
