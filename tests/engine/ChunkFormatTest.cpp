#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "engine/SynGlo.h"
#include "modules/FilterSV3.h"
#include "modules/OscDigital3.h"
#include "modules/ZelkaGlo.h"
#include "presets/ChunkReader.h"

namespace {

// Every settable parameter of the sound (groups 2..21) gets a random value, settled as a load settles
// it (the modules' and the instrument's reactions, the fixed settings); a few settings change too.
void randomize(ProgramRig& rig, unsigned seed) {
    std::mt19937 random(seed);
    for (int g = ZelkaAssembly_c::kGroupGlobals; g < ZelkaAssembly_c::kGroupCount; ++g) {
        ParaSet_c* set = rig.groupSet(g);
        for (int i = 0; i < set->getCount(); ++i) {
            const Parameter_c* p = set->getParameter(0, i);
            if (p->getKind() == kParamText || p->getKind() == kParamUndefined || p->getKind() == kParamArray) continue;
            set->setValue(0, i, p->getMin() + static_cast<int>(random() % static_cast<unsigned>(p->getMax() - p->getMin() + 1)));
        }
    }
    rig.groupSet(ZelkaAssembly_c::kGroupGlobals)->setString(0, ZelkaGlo_c::kPrgName, "Warm Pad");
    // Twice: the chorus derives its LFO rates from its speed spread before the fixed settings put the
    // spread back to 30, so a random spread settles only on the second load.
    rig.load(rig.sound(), true);
    rig.load(rig.sound(), true);
    rig.core.getSynGlo().getParameterSet()->setValue(0, SynGlo_c::kGloTune, 4321);
    rig.instrumentSettings()->setValue(0, SynGloIns_c::kTranspose, -5);
}

// Every parameter of every group, as display-independent text.
std::vector<std::string> everything(ProgramRig& rig) {
    std::vector<std::string> all;
    for (int g = 0; g < rig.core.getModuleGroupCount(); ++g) {
        const ParaSet_c* set = rig.groupSet(g);
        for (int i = 0; i < set->getCount(); ++i) {
            std::string text;
            set->getStringObject(0, i, text);
            all.push_back(std::to_string(g) + "/" + std::to_string(i) + "=" + std::to_string(set->getValue(0, i)) + " " + text);
        }
    }
    return all;
}

// The parameters that differ (empty when the two instruments hold the same values).
std::vector<std::string> differences(ProgramRig& x, ProgramRig& y) {
    const std::vector<std::string> a = everything(x), b = everything(y);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(a[i] + " | " + b[i]);
    if (a.size() != b.size()) out.push_back("counts differ");
    return out;
}

struct Record {
    std::int32_t tag;
    int size, index;
};

std::vector<Record> records(const std::vector<unsigned char>& bytes) {
    std::vector<Record> out;
    ChunkReader_c reader(bytes.data(), static_cast<int>(bytes.size()));
    ChunkRecord_c r;
    while (reader.next(r)) out.push_back({r.tag, r.size, r.index});
    return out;
}

// The stored size that reads back as size: the inverse of the record size scrambling, written from
// the bit table (result bit k comes from bit from[k]).
std::int32_t scramble(std::int32_t size) {
    const int to[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18};
    const int from[16] = {17, 9, 4, 7, 0, 15, 1, 14, 18, 16, 5, 3, 8, 2, 6, 10};
    const auto r = static_cast<std::uint32_t>(size);
    std::uint32_t x = r & ~0x7C7FFu;
    for (int k = 0; k < 16; ++k) x |= ((r >> to[k]) & 1u) << from[k];
    return static_cast<std::int32_t>(x ^ 0x61E9u);
}

// Bytes of the records [first, end) of a chunk.
std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, std::size_t first, std::size_t end) {
    const std::vector<Record> rs = records(bytes);
    std::size_t from = 0;
    for (std::size_t i = 0; i < first; ++i) from += static_cast<std::size_t>(rs[i].size);
    std::size_t to = from;
    for (std::size_t i = first; i < end && i < rs.size(); ++i) to += static_cast<std::size_t>(rs[i].size);
    return std::vector<unsigned char>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

void append(std::vector<unsigned char>& out, const std::vector<unsigned char>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

TEST(ChunkFormat, BankRoundTripRestoresEveryParameterAndIsByteIdentical) {
    ProgramRig a;
    ASSERT_TRUE(a.assembled);
    randomize(a, 7);
    const std::vector<unsigned char> saved = a.bank();
    ASSERT_GT(saved.size(), 1000u);

    ProgramRig b;
    EXPECT_EQ(b.load(saved, false), static_cast<int>(saved.size()));
    EXPECT_TRUE(b.host.messages.empty());
    EXPECT_EQ(differences(b, a), std::vector<std::string>());
    char name[64];
    b.groupSet(ZelkaAssembly_c::kGroupGlobals)->getString(0, ZelkaGlo_c::kPrgName, name, sizeof name);
    EXPECT_STREQ(name, "Warm Pad");
    EXPECT_EQ(b.bank(), saved);
    // The loaded settings took effect.
    EXPECT_FLOAT_EQ(b.core.getGlobalTuneFactor(), 4321.0f / 4400.0f);
    EXPECT_EQ(b.zelka->getInstrument().getTranspose(), -5);

    // The bank layout: SYG0, SYG1 (index 0), TUN0 (index 0), then one PROG record holding the sound.
    const std::vector<Record> rs = records(saved);
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].tag, tag("SYG0"));
    EXPECT_EQ(rs[1].tag, tag("SYG1"));
    EXPECT_EQ(rs[2].tag, tag("TUN0"));
    EXPECT_EQ(rs[3].tag, tag("PROG"));
    EXPECT_EQ(rs[3].index, 0);
    EXPECT_EQ(static_cast<std::size_t>(rs[3].size), a.sound().size() + 12);
}

TEST(ChunkFormat, PresetChunkOfAFreshInstrumentListsTheSoundGroupsInOrder) {
    ProgramRig rig;
    const std::vector<unsigned char> sound = rig.sound();
    ASSERT_GE(sound.size(), 4u);
    EXPECT_EQ(sound[0], 0x32);  // "SYG2" read backwards
    EXPECT_EQ(sound[1], 0x47);
    EXPECT_EQ(sound[2], 0x59);
    EXPECT_EQ(sound[3], 0x53);
    const struct { const char* code; int instance; } expected[] = {
        {"SYG2", 0}, {"TM01", 0}, {"TM01", 1}, {"VCH0", 0}, {"ML02", 3}, {"ML02", 4}, {"ML02", 5},
        {"ML02", 6}, {"ML01", 0}, {"ML01", 1}, {"ML01", 2}, {"ME03", 0}, {"ME03", 1}, {"MRG0", 0},
        {"GOD2", 0}, {"GOD2", 1}, {"VD01", 0}, {"VFS0", 0}, {"GCN1", 1}, {"VRM1", 1},
    };
    const std::vector<Record> rs = records(sound);
    ASSERT_EQ(rs.size(), 20u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        EXPECT_EQ(rs[i].tag, tag(expected[i].code)) << i;
        EXPECT_EQ(rs[i].index, expected[i].instance) << i;
        total += static_cast<std::size_t>(rs[i].size);
    }
    EXPECT_EQ(total, sound.size());
}

TEST(ChunkFormat, AnUnknownBankRecordStopsTheLoadWithTheBankMessage) {
    ProgramRig a;
    randomize(a, 11);
    const std::vector<unsigned char> saved = a.bank();
    std::vector<unsigned char> damaged = slice(saved, 0, 2);  // SYG0, SYG1
    appendWord(damaged, tag("XYZW"));
    appendWord(damaged, 24);
    appendWord(damaged, 0);
    for (int i = 0; i < 3; ++i) appendWord(damaged, 0);
    append(damaged, slice(saved, 2, 4));  // TUN0 and the sound follow

    ProgramRig b;
    ProgramRig fresh;
    EXPECT_EQ(b.load(damaged, false), static_cast<int>(damaged.size()));
    ASSERT_EQ(b.host.messages.size(), 1u);
    EXPECT_EQ(b.host.messages[0].caption, "Bank Load Error");
    EXPECT_EQ(b.host.messages[0].text, "format mismatch XYZW Order 0 Size 24");
    // The settings before the faulty record were loaded; the sound after it keeps its defaults.
    EXPECT_EQ(b.core.getSynGlo().getValue(0, SynGlo_c::kGloTune), 4321);
    EXPECT_EQ(b.instrumentSettings()->getValue(0, SynGloIns_c::kTranspose), -5);
    for (int g = ZelkaAssembly_c::kGroupGlobals; g < ZelkaAssembly_c::kGroupCount; ++g) {
        ParaSet_c* set = b.groupSet(g);
        for (int i = 0; i < set->getCount(); ++i)
            EXPECT_EQ(set->getValue(0, i), fresh.groupSet(g)->getValue(0, i)) << g << "/" << i;
    }
    EXPECT_GT(b.play(), 0.001f);
}

TEST(ChunkFormat, ASoundWithoutItsFilterBlockLeavesTheFilterAtItsDefaults) {
    ProgramRig a;
    randomize(a, 3);
    const std::vector<unsigned char> sound = a.sound();
    const std::vector<Record> rs = records(sound);
    std::vector<unsigned char> without;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        if (rs[i].tag != tag("VFS0")) append(without, slice(sound, i, i + 1));
    }
    ASSERT_LT(without.size(), sound.size());

    ProgramRig b;
    ProgramRig fresh;
    randomize(b, 5);  // a different sound before, so the defaults must come from the load
    EXPECT_EQ(b.load(without, true), static_cast<int>(without.size()));
    ParaSet_c* filter = b.groupSet(ZelkaAssembly_c::kGroupFilter);
    for (int i = 0; i < filter->getCount(); ++i) {
        if (i == FilterSV3_c::kType) continue;  // follows "Fil Type" of the instrument globals
        EXPECT_EQ(filter->getValue(0, i), fresh.groupSet(ZelkaAssembly_c::kGroupFilter)->getValue(0, i)) << i;
    }
    ParaSet_c* osc = b.groupSet(ZelkaAssembly_c::kGroupOsc2);
    for (int i = 0; i < osc->getCount(); ++i)
        EXPECT_EQ(osc->getValue(0, i), a.groupSet(ZelkaAssembly_c::kGroupOsc2)->getValue(0, i)) << i;
    EXPECT_TRUE(b.core.idle.empty());
}

TEST(ChunkFormat, AScrambledProgRecordLoadsLikeAPlainOne) {
    // The unscrambling itself on single bits: a permuted bit moves, bits 11..13 and 19.. stay.
    const struct { std::uint32_t stored, real; } bits[] = {
        {0x61E9u ^ (1u << 17), 1u}, {0x61E9u ^ (1u << 10), 1u << 18}, {0x61E9u ^ (1u << 0), 1u << 4},
        {0x61E9u ^ (1u << 12), 1u << 12}, {0x61E9u ^ (1u << 20), 1u << 20}, {0x61E9u, 0u},
    };
    for (const auto& b : bits)
        EXPECT_EQ(static_cast<std::uint32_t>(ChunkReader_c::unscrambleSize(static_cast<std::int32_t>(b.stored))), b.real)
            << std::hex << b.stored;

    ProgramRig a;
    randomize(a, 21);
    std::vector<unsigned char> saved = a.bank();
    const std::vector<Record> rs = records(saved);
    const std::size_t prog = static_cast<std::size_t>(rs[0].size + rs[1].size + rs[2].size);
    ChunkReader_c::putWord(saved.data() + prog, 4, scramble(rs[3].size));
    ChunkReader_c::putWord(saved.data() + prog, 8, ~0);
    ASSERT_NE(wordAt(saved, prog + 4), rs[3].size);

    ProgramRig b;
    b.load(saved, false);
    EXPECT_TRUE(b.host.messages.empty());
    EXPECT_EQ(differences(b, a), std::vector<std::string>());
}

TEST(ChunkFormat, AForeignBlockInASoundQueuesTheLoadErrorAndKeepsTheRestAtDefaults) {
    ProgramRig a;
    randomize(a, 9);
    const std::vector<unsigned char> sound = a.sound();
    std::vector<unsigned char> damaged = slice(sound, 0, 3);  // SYG2, TM01 0, TM01 1
    appendWord(damaged, tag("XYZW"));
    appendWord(damaged, 16);
    appendWord(damaged, 2);
    appendWord(damaged, 0);
    append(damaged, slice(sound, 3, 20));

    ProgramRig b;
    ProgramRig fresh;
    EXPECT_EQ(b.load(damaged, true), static_cast<int>(damaged.size()));
    ASSERT_EQ(b.core.idle.size(), 1u);
    EXPECT_EQ(b.core.idle[0].code, 'P');
    EXPECT_EQ(b.core.idle[0].text, "format mismatch XYZW Order 2");
    EXPECT_EQ(b.core.idle[0].caption, "Load Error");
    EXPECT_TRUE(b.host.messages.empty());  // shown later, on the idle side
    // The globals before the foreign block are loaded, the chorus after it is at its defaults.
    char name[64];
    b.groupSet(ZelkaAssembly_c::kGroupGlobals)->getString(0, ZelkaGlo_c::kPrgName, name, sizeof name);
    EXPECT_STREQ(name, "Warm Pad");
    ParaSet_c* lfo = b.groupSet(ZelkaAssembly_c::kGroupLfo1);
    for (int i = 0; i < lfo->getCount(); ++i)
        EXPECT_EQ(lfo->getValue(0, i), fresh.groupSet(ZelkaAssembly_c::kGroupLfo1)->getValue(0, i)) << i;
    // The holder keeps the whole data until the next capture.
    ASSERT_NE(b.chunk.holders().get(0, 0), nullptr);
    EXPECT_EQ(b.chunk.holders().get(0, 0)->getSize(), static_cast<int>(damaged.size()));
}

TEST(ChunkFormat, DamagedChunksNeverCrashAndTheInstrumentKeepsPlaying) {
    ProgramRig a;
    randomize(a, 13);
    const std::vector<unsigned char> bank = a.bank();
    const std::vector<unsigned char> sound = a.sound();
    const std::size_t firstSize = static_cast<std::size_t>(wordAt(bank, 4));

    std::vector<std::vector<unsigned char>> cases;
    // Truncated anywhere: inside a header, inside a block, inside the PROG record.
    for (std::size_t n : {std::size_t{1}, std::size_t{11}, std::size_t{12}, firstSize - 1, firstSize + 5,
                          bank.size() / 2, bank.size() - 1})
        cases.emplace_back(bank.begin(), bank.begin() + static_cast<long>(n));
    // Record sizes that cannot be: 0, 4, 11, negative, beyond the data, scrambled beyond the data.
    for (std::int32_t size : {0, 4, 11, -12, 1 << 30, static_cast<std::int32_t>(bank.size() + 4)}) {
        std::vector<unsigned char> bad = bank;
        ChunkReader_c::putWord(bad.data() + firstSize, 4, size);
        cases.push_back(bad);
    }
    {
        std::vector<unsigned char> bad = bank;
        ChunkReader_c::putWord(bad.data() + firstSize, 4, scramble(1 << 20));
        ChunkReader_c::putWord(bad.data() + firstSize, 8, ~0);
        cases.push_back(bad);
    }
    // A PROG record whose sound holds a block of size 0 and one running past the record.
    for (std::int32_t size : {0, 4, 11, 1 << 24}) {
        std::vector<unsigned char> bad = bank;
        const std::size_t prog = bank.size() - sound.size() - 12;
        ChunkReader_c::putWord(bad.data() + prog + 12 + 300, 4, size);  // inside the sound, maybe mid-block
        ChunkReader_c::putWord(bad.data() + prog + 12, 4, size);       // the first block of the sound
        cases.push_back(bad);
    }
    cases.push_back({});

    ProgramRig b;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        for (bool preset : {false, true}) {
            const int result = b.load(cases[c], preset);
            if (cases[c].empty()) {
                EXPECT_LE(result, 0) << c;
            }
            EXPECT_GE(b.play(60 + static_cast<int>(c % 12)), 0.0f) << "case " << c << " preset " << preset;
        }
    }
    // Good chunks still load completely afterwards, and the default sound plays.
    b.load(bank, false);
    EXPECT_EQ(differences(b, a), std::vector<std::string>());
    ProgramRig fresh;
    b.load(fresh.sound(), true);
    EXPECT_GT(b.play(), 0.001f);
}

// Data that is not this instrument's (damaged from its first record on, another plug-in's, text)
// changes nothing: the sound and the settings the user had stay, setChunk answers 0 and the message
// says so. A host's copy with a byte or two more still loads whole.
TEST(ChunkFormat, DataThatIsNotAChunkOfThisInstrumentIsRefusedAndChangesNothing) {
    ProgramRig a;
    randomize(a, 17);
    const std::vector<unsigned char> bank = a.bank();
    const std::vector<unsigned char> sound = a.sound();
    std::vector<unsigned char> foreign;  // whole records, but none of ours first
    appendWord(foreign, tag("XYZW"));
    appendWord(foreign, 16);
    appendWord(foreign, 0);
    appendWord(foreign, 0);
    append(foreign, sound);
    const std::string text = "<?xml version=\"1.0\"?><state plugin=\"other\"/>";
    const struct {
        const char* name;
        std::vector<unsigned char> data;
    } cases[] = {
        {"a bank cut inside its first record", std::vector<unsigned char>(bank.begin(), bank.begin() + 20)},
        {"a sound cut inside its first record", std::vector<unsigned char>(sound.begin(), sound.begin() + 20)},
        {"another plug-in's records", foreign},
        {"text", std::vector<unsigned char>(text.begin(), text.end())},
    };
    for (const auto& c : cases) {
        for (bool preset : {false, true}) {
            ProgramRig b;
            randomize(b, 17);
            b.host.messages.clear();
            EXPECT_EQ(b.load(c.data, preset), 0) << c.name << " preset " << preset;
            EXPECT_EQ(differences(b, a), std::vector<std::string>()) << c.name << " preset " << preset;
            ASSERT_EQ(b.host.messages.size(), 1u) << c.name;
            EXPECT_EQ(b.host.messages[0].caption, preset ? "Load Error" : "Bank Load Error") << c.name;
        }
    }
    // Its own chunks load as they did, also with the padding a base64 round trip can leave.
    for (int extra : {0, 1, 2}) {
        std::vector<unsigned char> padded = bank;
        padded.resize(bank.size() + static_cast<std::size_t>(extra), 0);
        ProgramRig b;
        EXPECT_EQ(b.load(padded, false), static_cast<int>(padded.size())) << extra;
        EXPECT_EQ(differences(b, a), std::vector<std::string>()) << extra;
        EXPECT_TRUE(b.host.messages.empty()) << extra;
    }
    ProgramRig b;
    EXPECT_TRUE(b.chunk.canLoad(sound.data(), static_cast<int>(sound.size()), true));
}

TEST(ChunkFormat, AHostProgramChangeRightAfterAChunkLoadIsIgnored) {
    ProgramRig rig;
    TempFolder folder;
    const std::vector<unsigned char> sound = rig.sound();
    for (const char* name : {"a.fxp", "b.fxp", "c.fxp", "d.fxp", "e.fxp", "f.fxp"})
        ASSERT_GT(rig.presets.savePresetFile(0, folder.path(name)), 0);
    rig.presets.openPresetFolder(folder.root(), false);
    ASSERT_EQ(rig.presets.fileList(0)->getCount(), 6);
    ASSERT_EQ(rig.presets.getCurrentProgram(), 0);

    rig.load(sound, true);
    rig.chunk.applyHostProgramChange(5);
    EXPECT_EQ(rig.presets.getCurrentProgram(), 0);
    EXPECT_EQ(rig.instrumentSettings()->getValue(0, SynGloIns_c::kProgram), 0);

    // Without a chunk load just before, the same change selects and loads the sixth file.
    ProgramRig other;
    other.presets.openPresetFolder(folder.root(), false);
    other.chunk.applyHostProgramChange(5);
    EXPECT_EQ(other.presets.getCurrentProgram(), 5);
    EXPECT_EQ(other.loadPath(), folder.path("f.fxp"));
}

TEST(ChunkFormat, SetProgramNameStoresTheSoundName) {
    ProgramRig rig;
    rig.chunk.setProgramName("Lead 7");
    char name[64];
    rig.groupSet(ZelkaAssembly_c::kGroupGlobals)->getString(0, ZelkaGlo_c::kPrgName, name, sizeof name);
    EXPECT_STREQ(name, "Lead 7");
}

TEST(ChunkFormat, ABankTooLargeForTheChunkBufferGivesNoChunk) {
    ProgramRig rig;
    std::vector<unsigned char> out(100);
    EXPECT_EQ(rig.chunk.writeBankChunk(out.data(), static_cast<int>(out.size()), 0, 0, 0, -1, true, true, true), 0);
}
