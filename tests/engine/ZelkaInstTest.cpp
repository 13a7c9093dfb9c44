/*
 * Tests the whole assembled instrument through ZelkaRig, from the group layout after assembly to
 * the rendered stereo output. The sound checks cover a note's pitch, voice allocation and
 * stealing, sample-accurate event offsets, random and extreme sounds, reactions of global
 * switches, detune, and host block handling. Pitch is measured by fundamental, which takes the
 * strongest spectrum bin of a slice and refines it by a parabola through log magnitudes. The slice
 * starts after the attack. Each test builds its own rig. The only state shared between tests is
 * the AVX permission, which the grouping test sets back to allowed at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FrequencyAnalysis.h"
#include "ZelkaRig.h"
#include "modules/EnvADSFR.h"
#include "modules/FilterSV3.h"
#include "modules/FilterSV3Kernel.h"
#include "platform/Cpu.h"

namespace {

// The frequency of the strongest bin of x (Blackman-Harris window, parabolic interpolation).
double fundamental(const std::vector<float>& x, double rate) {
    const std::vector<double> mag = spectrum::blackmanHarris(x);
    // The search starts at bin 2 and stops one before the last bin, so that k - 1 and k + 1 always
    // exist. Bin 0 (DC) is never picked.
    std::size_t k = 1;
    for (std::size_t i = 2; i + 1 < mag.size(); ++i) {
        if (mag[i] > mag[k]) k = i;
    }
    // Log magnitudes make a windowed sine peak close to a parabola. The 1e-30 keeps the log finite
    // for an empty bin.
    const double a = std::log(mag[k - 1] + 1e-30), b = std::log(mag[k] + 1e-30), c = std::log(mag[k + 1] + 1e-30);
    // Vertex of the parabola through (k-1, a), (k, b), (k+1, c). For a true maximum it lies within
    // half a bin of k.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    // Converts the bin position to Hz. For example, 16384 samples at 44100 Hz give bins 2.69 Hz
    // wide, so 440 Hz sits at about bin 163.47: k = 163 and shift ≈ 0.47.
    return (static_cast<double>(k) + shift) * rate / static_cast<double>(x.size());
}

std::vector<float> slice(const std::vector<float>& x, std::size_t from, std::size_t n) {
    // from + n must not pass x.size(). The offsets are cast to long for iterator arithmetic.
    return std::vector<float>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(from + n));
}

}  // namespace

TEST(ZelkaInstrument, AssemblesTheGroupsInStoredOrder) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    // Expected layout per group: four-character type code, instance, and module count. The count
    // is 8 for the per-voice groups and 1 for the shared ones.
    const struct { const char* code; int instance, count; } groups[] = {
        {"SYG0", 0, 1}, {"SYG1", 0, 1}, {"SYG2", 0, 1}, {"TM01", 0, 1}, {"TM01", 1, 1}, {"VCH0", 0, 1},
        {"ML02", 3, 1}, {"ML02", 4, 1}, {"ML02", 5, 1}, {"ML02", 6, 1}, {"ML01", 0, 8}, {"ML01", 1, 8},
        {"ML01", 2, 8}, {"ME03", 0, 8}, {"ME03", 1, 8}, {"MRG0", 0, 8}, {"GOD2", 0, 8}, {"GOD2", 1, 8},
        {"VD01", 0, 8}, {"VFS0", 0, 8}, {"GCN1", 1, 8}, {"VRM1", 1, 8},
    };
    ASSERT_EQ(rig.core.getModuleGroupCount(), 22);
    for (int g = 0; g < 22; ++g) {
        const ModuleGroup_c* group = rig.core.getModuleGroup(g);
        // Packs the four characters with the first one in the highest byte, so "SYG0" becomes 'S'
        // << 24 | 'Y' << 16 | 'G' << 8 | '0'.
        const std::int32_t code = (groups[g].code[0] << 24) | (groups[g].code[1] << 16) | (groups[g].code[2] << 8) |
                                  groups[g].code[3];
        EXPECT_EQ(group->getTypeCode(), code) << g;
        EXPECT_EQ(group->getInstance(), groups[g].instance) << g;
        EXPECT_EQ(group->getCount(), groups[g].count) << g;
        EXPECT_TRUE(group->isActive()) << g;
        EXPECT_EQ(group->getParameterSet()->getInstance(), groups[g].instance) << g;
    }
    // Voice v's modules are instance v of the per-voice groups.
    EXPECT_EQ(rig.core.getModuleGroup(ZelkaAssembly_c::kGroupFilter)->getModule(5), &rig.voice(5).filterModule());
    // kGroupLfo1 + 2 is the third LFO group, so its module 7 must be voice 7's lfo(2).
    EXPECT_EQ(rig.core.getModuleGroup(ZelkaAssembly_c::kGroupLfo1 + 2)->getModule(7), &rig.voice(7).lfo(2));
}

TEST(ZelkaInstrument, ANotePlaysAtItsPitchAndStopsAfterItsRelease) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    rig.setValue(ZelkaAssembly_c::kGroupChorus, Chorus1_c::kWet, 0);  // the chorus's pitch sway would blur the measure
    rig.noteOn(69, 127);
    // The first 4096 samples hold the attack and are skipped. The next 16384 are measured.
    rig.render(4096 + 16384);
    // The first note of a fresh rig takes voice 0.
    ASSERT_EQ(rig.voiceOf(69), 0);
    const std::vector<float> tone = slice(rig.left, 4096, 16384);
    EXPECT_GT(ZelkaRig::peak(tone), 0.05f);
    // A tolerance of 0.3 Hz is about a ninth of a bin, which only the interpolation in fundamental
    // reaches.
    EXPECT_NEAR(fundamental(tone, 44100.0), 440.0, 0.3);
    EXPECT_NEAR(fundamental(slice(rig.right, 4096, 16384), 44100.0), 440.0, 0.3);

    // A tenth of a second after the note off (release 1 ms, chorus tail 10 ms) all is quiet.
    rig.noteOff(69);
    // 4410 samples are 0.1 s at 44100 Hz.
    rig.render(4410);
    EXPECT_EQ(rig.voiceOf(69), -1);
    EXPECT_EQ(rig.instrument().getVoiceCount(), 0);
    EXPECT_FALSE(rig.instrument().isActive());
    // end marks the end of the release rendering. The next 2048 samples must be exactly zero, and
    // the last 2048 before end only need to fall below 1e-6.
    const std::size_t end = rig.left.size();
    rig.render(2048);
    EXPECT_EQ(ZelkaRig::peak(rig.left, end), 0.0f);
    EXPECT_LT(ZelkaRig::peak(rig.left, end - 2048, end), 1e-6f);
}

TEST(ZelkaInstrument, AChordOfEightTakesEveryVoiceAndANinthStealsTheOldest) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    const int chord[8] = {48, 52, 55, 59, 62, 65, 69, 72};
    // Offsets 0, 8, …, 56 inside the first block fix the arrival order, so chord[i] lands on voice
    // i.
    for (int i = 0; i < 8; ++i) rig.noteOn(chord[i], 100, i * 8);
    rig.render(1024);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.voiceOf(chord[i]), i) << chord[i];
    EXPECT_EQ(rig.instrument().getVoiceCount(), 8);
    const float chordPeak = ZelkaRig::peak(rig.left, 512);
    EXPECT_GT(chordPeak, 0.1f);

    // All eight voices are held, so the ninth note must take voice 0, whose note 48 arrived first.
    rig.noteOn(76);
    rig.render(1024);
    EXPECT_EQ(rig.voiceOf(76), 0);   // the voice of the oldest held note
    EXPECT_EQ(rig.voiceOf(48), -1);
    EXPECT_EQ(rig.instrument().getVoiceCount(), 8);
    EXPECT_EQ(rig.voice(0).getNote().note, 76);
    // Measured from sample 1536, past the start of the ninth note's block.
    EXPECT_GT(ZelkaRig::peak(rig.left, 1024 + 512), 0.1f);
}

TEST(ZelkaInstrument, EventsInsideABlockStartTheNoteAtTheirOffset) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    rig.noteOn(60, 127, 300);
    // A single 512-sample host block, so the offset 300 falls inside it rather than at a block
    // edge.
    rig.render(512, 512);
    EXPECT_EQ(ZelkaRig::peak(rig.left, 0, 300), 0.0f);  // nothing was rendered before the event
    EXPECT_GT(ZelkaRig::peak(rig.left, 300, 512), 0.01f);
}

namespace {

// Every parameter of the sound (groups 2..21) set from the generator (text parameters left alone), with
// the instrument's reactions.
template <typename Pick>
void setSound(ZelkaRig& rig, Pick pick) {
    // Runs from kGroupGlobals up to the last group. Values are set group by group, and each
    // group's reactions follow its own values.
    for (int g = ZelkaAssembly_c::kGroupGlobals; g < ZelkaAssembly_c::kGroupCount; ++g) {
        ParaSet_c* set = rig.groupSet(g);
        for (int i = 0; i < set->getCount(); ++i) {
            // The parameter kind is read from set 0, the set that setNormalized writes.
            const int kind = set->getParameter(0, i)->getKind();
            if (kind == kParamText || kind == kParamUndefined) continue;
            set->setNormalized(0, i, pick());
        }
        // The reactions run only after every value of the group is set, so each one sees the
        // group's final values.
        for (int i = -1; i < set->getCount(); ++i) rig.react(g, i);
    }
    // After all groups are written, the core is told that set 0 was loaded.
    rig.core.announceSetLoaded(0);
}

bool allFinite(const std::vector<float>& x, float limit) {
    for (float v : x) {
        // NaN and infinity fail std::isfinite. Any finite sample above the limit in magnitude also
        // fails.
        if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    }
    return true;
}

}  // namespace

TEST(ZelkaInstrumentStress, RandomAndExtremeSoundsStayFinite) {
    // A fixed seed makes every run play the same sounds and events.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 12; ++round) {
        ZelkaRig rig;
        ASSERT_TRUE(rig.assembled);
        // Round 0 puts every normalized value at its minimum and round 1 at its maximum. Rounds 2
        // to 11 draw random values.
        if (round == 0) setSound(rig, [] { return 0.0f; });
        else if (round == 1) setSound(rig, [] { return 1.0f; });
        else setSound(rig, [&] { return unit(random); });
        // Every value at its maximum includes 12 s curved attacks: the amplitude envelope keeps its
        // defaults there so that the rest is heard.
        if (round == 1) rig.groupSet(ZelkaAssembly_c::kGroupAmpEnv)->resetSet(0);
        for (int block = 0; block < 48; ++block) {
            // Zero to three events per step, at offsets 0 to 299. An offset can pass the end of
            // the host block it is queued for, since blocks may be as short as 1 sample.
            const int events = static_cast<int>(random() % 4);
            for (int e = 0; e < events; ++e) {
                const int offset = static_cast<int>(random() % 300);
                const int note = static_cast<int>(random() % 128);
                // Cases 4 and 5 both play a note, so note-ons are twice as likely as each other
                // event. The other cases send note off, pitch bend (0xE0), controllers 1 to 19
                // (0xB0), and channel pressure (0xD0).
                switch (random() % 6) {
                    case 0: rig.noteOff(note, offset); break;
                    case 1: rig.midi(offset, 0xE0, static_cast<int>(random() % 128), static_cast<int>(random() % 128)); break;
                    case 2: rig.midi(offset, 0xB0, 1 + static_cast<int>(random() % 19), static_cast<int>(random() % 128)); break;
                    case 3: rig.midi(offset, 0xD0, static_cast<int>(random() % 128), 0); break;
                    // Velocity stays between 1 and 127, never 0.
                    default: rig.noteOn(note, 1 + static_cast<int>(random() % 127), offset); break;
                }
            }
            // Renders 1 to 700 samples in host blocks of 1 to 400.
            rig.render(1 + static_cast<int>(random() % 700), 1 + static_cast<int>(random() % 400));
        }
        EXPECT_TRUE(allFinite(rig.left, 1000.0f)) << round;
        EXPECT_TRUE(allFinite(rig.right, 1000.0f)) << round;
    }
}

TEST(ZelkaInstrumentReactions, FilterTypePulseWidthAndVoices) {
    ZelkaRig rig;
    ASSERT_TRUE(rig.assembled);
    ParaSet_c* filter = rig.groupSet(ZelkaAssembly_c::kGroupFilter);
    ParaSet_c* osc1 = rig.groupSet(ZelkaAssembly_c::kGroupOsc1);
    ParaSet_c* osc2 = rig.groupSet(ZelkaAssembly_c::kGroupOsc2);
    // After assembly: "Osc PW Offset" On gives both oscillators a width of 0.49.
    EXPECT_EQ(osc1->getValue(0, OscDigital3_c::kPulseWidth), 49);
    EXPECT_EQ(osc2->getValue(0, OscDigital3_c::kPulseWidth), 49);
    rig.setGlobal(ZelkaGlo_c::kOscPwOffset, 0);
    EXPECT_EQ(osc1->getValue(0, OscDigital3_c::kPulseWidth), 50);

    rig.noteOn(60);
    rig.render(256);
    // Global filter type t maps to the filter module's kType values: 0→1, 1→2, 2→5, 3→3.
    const int types[4] = {1, 2, 5, 3};
    for (int t = 0; t < 4; ++t) {
        rig.setGlobal(ZelkaGlo_c::kFilType, t);
        EXPECT_EQ(filter->getValue(0, FilterSV3_c::kType), types[t]);
        EXPECT_EQ(rig.voice(0).filterModule().getType(), types[t]);  // the sounding voice follows
    }

    rig.setGlobal(ZelkaGlo_c::kVoices, 1);
    // Global "Voices" value 1 yields a polyphony of 8.
    EXPECT_EQ(rig.instrument().getPolyphony(), 8);

    // "Fil Inv" mirrors the envelope depth once and switches itself off.
    rig.setGlobal(ZelkaGlo_c::kEnvDepth, 40);
    rig.setGlobal(ZelkaGlo_c::kFilInv, 1);
    ParaSet_c* globals = rig.groupSet(ZelkaAssembly_c::kGroupGlobals);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kEnvDepth), -40);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kFilInv), 0);
    // "DMVol" found Off: "Vel->Vol" 0 and the switch On again.
    rig.setGlobal(ZelkaGlo_c::kDMVol, 0);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kVelVol), 0);
    EXPECT_EQ(globals->getValue(0, ZelkaGlo_c::kDMVol), 1);
}

TEST(ZelkaInstrumentPitch, DetuneShiftsEachOscillatorByFortyCents) {
    // Balance 0 hears only oscillator 1, detuned up by 40 cents: about 450.3 Hz. Balance 100 hears
    // only oscillator 2, down 40 cents: about 429.9 Hz.
    const struct { int balance; double hz; } rows[] = {{0, 440.0 * std::pow(2.0, 40.0 / 1200.0)},
                                                      {100, 440.0 * std::pow(2.0, -40.0 / 1200.0)}};
    for (const auto& r : rows) {
        ZelkaRig rig;
        rig.setValue(ZelkaAssembly_c::kGroupChorus, Chorus1_c::kWet, 0);
        rig.setGlobal(ZelkaGlo_c::kDetune, 100);
        rig.setGlobal(ZelkaGlo_c::kOscBal, r.balance);
        rig.noteOn(69, 127);
        // 32768 measured samples give bins of 1.35 Hz, fine enough for the 0.2 Hz tolerance.
        rig.render(4096 + 32768);
        EXPECT_NEAR(fundamental(slice(rig.left, 4096, 32768), 44100.0), r.hz, 0.2) << r.balance;
    }
}

TEST(ZelkaInstrumentBlocks, LongHostBlocksReachTheirEndOnceTheOutputGrows) {
    ZelkaRig rig;
    // Raises the maximum block size so that one 10000-sample host block is allowed. The note must
    // still sound in the block's last 1000 samples.
    rig.zelka->setMaxBlockSize(12000);
    rig.noteOn(60, 127);
    rig.render(10000, 10000);
    EXPECT_GT(ZelkaRig::peak(rig.left, 9000, 10000), 0.05f);
    EXPECT_GT(ZelkaRig::peak(rig.right, 9000, 10000), 0.05f);
}

TEST(ZelkaInstrumentBlocks, AssemblyAfterTheRateIsKnownRendersTheSame) {
    // The reverse of ZelkaRig's order: here the rate is set before assembly, while the rig
    // assembles first. The output must match the rig's output exactly.
    SynthCore_c core{SynthCoreConfig_c{}};
    core.registerSettingsGroups();
    core.setModulesSampleRate(44100.0f);
    std::unique_ptr<ZelkaAssembly_c> zelka(new ZelkaAssembly_c);
    ASSERT_TRUE(zelka->assemble(core));
    core.resumeModules();
    std::vector<float> left(1024, 0.0f), right(1024, 0.0f);
    const std::uint8_t on[3] = {0x90, 69, 127};
    zelka->getInstrument().queueMidi(0, on);
    for (int b = 0; b < 4; ++b) {
        // Rebinds the outputs at each 256-sample block start, as ZelkaRig::render does with its
        // default block.
        zelka->bindOutputs(&left[static_cast<std::size_t>(b) * 256], &right[static_cast<std::size_t>(b) * 256]);
        zelka->getInstrument().processBlock(256);
    }
    ZelkaRig rig;
    rig.noteOn(69, 127);
    rig.render(1024);
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(left[i], rig.left[i]) << i;
}

// The voices hand their filters to the instrument, which runs them several at a time (four with
// AVX, else two). The output must be the one of voices that run their own filters, bit for bit: an
// odd number of voices (filters left over for the end of the chunk), voices starting and ending
// inside blocks, a filter type change, and the FM input switched on for a while (those filters
// form groups of their own).
TEST(ZelkaInstrumentBlocks, FiltersInGroupsRenderWhatEachVoiceAloneRenders) {
    using G = ZelkaGlo_c;
    // With quads true, AVX is allowed and filters run four at a time. With quads false they run
    // two at a time.
    for (const bool quads : {true, false}) {
        SCOPED_TRACE(quads);
        platform::allowAvx(quads);
        ZelkaRig grouped, alone;
        // A null queue makes each voice of the alone rig run its own filter.
        for (int v = 0; v < ZelkaAssembly_c::kVoices; ++v) alone.voice(v).setFilterQueue(nullptr);
        for (ZelkaRig* rig : {&grouped, &alone}) {
            const int notes[] = {48, 55, 60, 64, 67};
            // Five notes, an odd count, with offsets 0, 37, …, 148 and velocities 90 to 94.
            for (int i = 0; i < 5; ++i) rig->noteOn(notes[i], 90 + i, 37 * i);
            rig->render(3000, 512);
            // The note off at offset 100 ends a voice inside a block. Type 6 then changes every
            // filter's type.
            rig->noteOff(55, 100);
            rig->setValue(ZelkaAssembly_c::kGroupFilter, FilterSV3_c::kType, 6);
            rig->render(2000, 300);
            // FM from oscillator 2 is switched on while a new note starts. Depth 0 switches it off
            // again for the last 1500 samples.
            rig->setGlobal(G::kFilterFmSource, G::kFmOsc2);
            rig->setGlobal(G::kFilterFmDepth, 40);
            rig->noteOn(72, 100, 5);
            rig->render(1500, 512);
            rig->setGlobal(G::kFilterFmDepth, 0);
            rig->render(1500, 512);
        }
        ASSERT_EQ(grouped.left.size(), alone.left.size());
        EXPECT_GT(ZelkaRig::peak(grouped.left), 0.05f);
        for (std::size_t i = 0; i < grouped.left.size(); ++i) {
            // ASSERT_EQ, not ASSERT_FLOAT_EQ: the two rigs must agree bit for bit.
            ASSERT_EQ(grouped.left[i], alone.left[i]) << "sample " << i;
            ASSERT_EQ(grouped.right[i], alone.right[i]) << "sample " << i;
        }
    }
    // Restores the AVX permission so that later tests run with the default.
    platform::allowAvx(true);
}
