// The synth core: note operations on the voice table with real instruments and recording voices, the
// parameter-change flow through module groups, the broadcasts, and the settings reactions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Instrument.h"
#include "engine/NoteFreqTable.h"
#include "engine/SynthCore.h"
#include "engine/Tone.h"
#include "framework/AudioPatchBay.h"
#include "framework/InBuffer2.h"

namespace {

// One call recorded on a voice; fields that the call does not carry are -1 or false.
struct ToneCall {
    char what;  // 'n' note on, 'f' note off, 'k' kill
    int instrument, note, velocity;
    bool keepState, legato;
};

// Voice that records each call instead of producing sound, so tests can check which voice received
// which call and in what order.
class RecordingTone : public Tone_c {
public:
    using Tone_c::noteOn;
    void noteOn(int instrument, NoteC_c note, bool keepState, bool legato) override {
        calls.push_back({'n', instrument, note.note, note.velocity, keepState, legato});
    }
    // For note off the set number is stored in the instrument field.
    void noteOff(int set, Note_c note) override { calls.push_back({'f', set, note.note, note.velocity, false, false}); }
    void kill() override { calls.push_back({'k', -1, -1, -1, false, false}); }
    void setSampleRate(float rate) override {
        // Forwards to the base first, so the base still keeps the rate.
        Tone_c::setSampleRate(rate);
        rates.push_back(rate);
    }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    std::vector<ToneCall> calls;
    std::vector<float> rates;
    int suspends = 0, resumes = 0;
};

// A command the core would queue for the idle or the audio side; the two pointer arguments are not
// recorded.
struct QueuedCommand {
    char code;
    int a, b, mode;
    bool operator==(const QueuedCommand& o) const {
        return code == o.code && a == o.a && b == o.b && mode == o.mode;
    }
};

// Core whose command queues and host hooks record their calls instead of acting; both queues
// always report success, and renderEnabled can be turned off to test the gate on solo and mute
// updates.
class RecordingCore : public SynthCore_c {
public:
    using SynthCore_c::SynthCore_c;
    bool queueIdleCommand(std::uint8_t code, int a, int b, void*, void*, int mode) override {
        idle.push_back({static_cast<char>(code), a, b, mode});
        return true;
    }
    bool queueAudioCommand(std::uint8_t code, int a, int b, void*, void*, int mode) override {
        audio.push_back({static_cast<char>(code), a, b, mode});
        return true;
    }
    // Note offs are stored negated, so {60, -60} reads as note 60 on, then off.
    void onEditorNote(int, NoteC_c note, bool on) override { editorNotes.push_back(on ? note.note : -note.note); }
    void refreshVoiceIndicator(int) override { ++indicatorRefreshes; }
    void playKeyboardNote(int note, int velocity) override { keyboard.push_back({note, velocity}); }
    bool isRenderEnabled() const override { return renderEnabled; }
    void updateTempoSync() override { ++tempoSyncs; }
    std::vector<QueuedCommand> idle, audio;
    std::vector<int> editorNotes;
    std::vector<std::pair<int, int>> keyboard;
    int indicatorRefreshes = 0;
    int tempoSyncs = 0;
    bool renderEnabled = true;
};

SynthCoreConfig_c config(int instruments, int voices) {
    SynthCoreConfig_c c;
    c.numInstruments = instruments;
    // One sound slot per instrument.
    c.numSoundSlots = instruments;
    c.numVoices = voices;
    return c;
}

class SynthCoreTest : public ::testing::Test {
protected:
    static constexpr int kInstruments = 3;
    // Each test gets a new core with three instruments and eight recording voices, and the
    // settings groups are registered before the instruments are attached.
    SynthCoreTest() : core(config(kInstruments, 8)) {
        EXPECT_TRUE(core.registerSettingsGroups());
        for (int i = 0; i < kInstruments; ++i) {
            core.setInstrument(i, &instruments[i]);
            instruments[i].setup(&core, i, 8, false);
        }
        for (int v = 0; v < 8; ++v) core.setVoice(v, &tones[v]);
    }
    // Number of voices in use for the instrument, as kept in its NotesOn parameter.
    int notesOn(int instrument) { return core.getSynGloIns().getValue(instrument, SynGloIns_c::kNotesOn); }

    RecordingCore core;
    Instrument_c instruments[kInstruments];
    RecordingTone tones[8];
};

TEST_F(SynthCoreTest, SettingsAreGroupsZeroAndOneAndTheTuningIsDefined) {
    const ModuleGroup_c* glo = core.getModuleGroup(SynthCore_c::kSynGloGroup);
    const ModuleGroup_c* ins = core.getModuleGroup(SynthCore_c::kSynGloInsGroup);
    ASSERT_NE(glo, nullptr);
    ASSERT_NE(ins, nullptr);
    // makeModuleId builds the same type codes that the settings modules report.
    EXPECT_EQ(glo->getTypeCode(), makeModuleId("SYG0"));
    EXPECT_EQ(ins->getTypeCode(), makeModuleId("SYG1"));
    EXPECT_TRUE(glo->isActive() && ins->isActive());
    EXPECT_EQ(glo->getParameterSet()->getSetCount(), 1);
    EXPECT_EQ(ins->getParameterSet()->getSetCount(), kInstruments);
    EXPECT_EQ(core.getSynGlo().getOwner(), &core);
    ASSERT_NE(core.getTuningTable(), nullptr);
    ASSERT_NE(core.getTuningTable()->frequencies(), nullptr);
    EXPECT_NEAR(core.getTuningTable()->frequencies()[69], 440.0f, 1e-3f);
    EXPECT_FALSE(core.registerSettingsGroups());  // once only
    EXPECT_EQ(core.getModuleGroupCount(), 2);
    // A null module is refused with -1.
    EXPECT_EQ(core.registerModuleGroup(nullptr, 0, 1, 0), -1);
    // Only the two settings groups exist, so index 2 is empty.
    EXPECT_EQ(core.getModuleGroup(2), nullptr);
}

TEST_F(SynthCoreTest, NoteLifeFromStartToFreedVoice) {
    // The third NoteC_c argument is the MIDI channel; noteOn returns the voice it used, the first
    // free one, and the next note gets voice 1.
    EXPECT_EQ(core.noteOn(0, NoteC_c(60, 100, 2), NoteC_c()), 0);
    ASSERT_EQ(tones[0].calls.size(), 1u);
    EXPECT_EQ(tones[0].calls[0].what, 'n');
    EXPECT_EQ(tones[0].calls[0].note, 60);
    EXPECT_FALSE(tones[0].calls[0].keepState);
    EXPECT_FALSE(tones[0].calls[0].legato);
    EXPECT_EQ(notesOn(0), 1);
    EXPECT_EQ(instruments[0].getLastNote(2), 60);
    EXPECT_EQ(core.noteOn(0, NoteC_c(64, 100, 2), NoteC_c()), 1);
    EXPECT_EQ(notesOn(0), 2);

    // The note off reaches the voice with its own velocity of 40; the voice is released but still
    // counted as in use.
    core.noteOff(0, NoteC_c(60, 40, 2));
    EXPECT_EQ(tones[0].calls.back().what, 'f');
    EXPECT_EQ(tones[0].calls.back().velocity, 40);
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kReleased);
    EXPECT_EQ(notesOn(0), 2);  // still sounding
    core.noteOff(0, NoteC_c(60, 40, 2));  // a second note off reaches no voice
    EXPECT_EQ(tones[0].calls.size(), 2u);

    // Only the report that a voice's release has ended frees the entry and lowers the instrument's
    // NotesOn.
    core.onVoiceReleased(0);
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kFree);
    EXPECT_EQ(notesOn(0), 1);
    EXPECT_EQ(instruments[0].getVoiceCount(), 1);
    core.onVoiceReleased(0);  // reported twice: nothing more
    EXPECT_EQ(instruments[0].getVoiceCount(), 1);
    // The editor hears every note on and one note off per noteOff call, including the one that
    // reached no voice.
    EXPECT_EQ(core.editorNotes, (std::vector<int>{60, 64, -60, -60}));
}

TEST_F(SynthCoreTest, MutedOrMissingInstrumentsStartNothingAndIndexesAreClamped) {
    core.getSynGloIns().setValue(1, SynGloIns_c::kMute, 1);
    // -1 means no voice was started.
    EXPECT_EQ(core.noteOn(1, NoteC_c(60, 100, 0), NoteC_c()), -1);
    EXPECT_EQ(core.getNoteTable().getUsedCount(), 0);
    EXPECT_EQ(core.noteOn(7, NoteC_c(60, 100, 0), NoteC_c()), 0);  // clamped to the last instrument
    EXPECT_EQ(core.getNoteTable().getEntry(0).instrument, kInstruments - 1);
    // A null instrument pointer starts nothing either.
    core.setInstrument(0, nullptr);
    EXPECT_EQ(core.noteOn(0, NoteC_c(60, 100, 0), NoteC_c()), -1);
    // A core with no instruments and no voices returns -1, and stopAllNotes must still run on it.
    SynthCore_c empty(config(0, 0));
    EXPECT_EQ(empty.noteOn(0, NoteC_c(60, 100, 0), NoteC_c()), -1);
    empty.stopAllNotes();
}

TEST_F(SynthCoreTest, NinthNoteRestartsTheOldestVoiceKeepingItsState) {
    // Eight notes fill all eight voices.
    for (int n = 0; n < 8; ++n) core.noteOn(0, NoteC_c(60 + n, 100, 0), NoteC_c());
    // The ninth note takes voice 0, the oldest, and restarts it with keepState set; NotesOn stays
    // at 8 because no voice was added.
    EXPECT_EQ(core.noteOn(0, NoteC_c(80, 100, 0), NoteC_c()), 0);
    EXPECT_TRUE(tones[0].calls.back().keepState);
    EXPECT_EQ(tones[0].calls.back().note, 80);
    EXPECT_EQ(notesOn(0), 8);
}

TEST_F(SynthCoreTest, CuttingAndStoppingVoices) {
    // Voice 0 holds instrument 0, voice 1 holds instrument 1, and voice 2 holds instrument 0 and
    // is released at once.
    core.noteOn(0, NoteC_c(60, 100, 0), NoteC_c());
    core.noteOn(1, NoteC_c(61, 100, 0), NoteC_c());
    core.noteOn(0, NoteC_c(62, 100, 0), NoteC_c());
    core.noteOff(0, NoteC_c(62, 0, 0));
    core.releaseInstrumentVoices(0);  // both voices of instrument 0 fade out
    // Both voices of instrument 0, held or already released, are killed and marked finishing.
    EXPECT_EQ(tones[0].calls.back().what, 'k');
    EXPECT_EQ(tones[2].calls.back().what, 'k');
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kFinishing);
    EXPECT_EQ(core.getNoteTable().getState(1), PolyNoteTable_c::kHeld);
    EXPECT_EQ(notesOn(0), 2);  // finishing voices are still in use
    core.stopInstrumentVoices(0);  // freed at once
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kFree);
    EXPECT_EQ(core.getNoteTable().getState(2), PolyNoteTable_c::kFree);
    EXPECT_EQ(notesOn(0), 0);
    // Only instrument 1's voice is left.
    EXPECT_EQ(core.getNoteTable().getUsedCount(), 1);

    core.allNotesOff(1);
    // allNotesOff(1) sends a note off to instrument 1's held voice.
    EXPECT_EQ(core.getNoteTable().getState(1), PolyNoteTable_c::kReleased);
    EXPECT_EQ(tones[1].calls.back().what, 'f');
    // Instrument 2's note takes voice 0, freed above, which is why tones[0] receives the note off
    // from stopAllNotes.
    core.noteOn(2, NoteC_c(70, 100, 0), NoteC_c());
    core.stopAllNotes();
    // stopAllNotes frees every entry and returns every instrument's NotesOn to 0.
    EXPECT_EQ(core.getNoteTable().getUsedCount(), 0);
    EXPECT_EQ(tones[0].calls.back().what, 'f');  // the new note of instrument 2 got its note off
    for (int i = 0; i < kInstruments; ++i) EXPECT_EQ(notesOn(i), 0);
}

TEST_F(SynthCoreTest, SoundingVoicesAreReleasedForOneInstrumentOrAll) {
    core.noteOn(0, NoteC_c(60, 100, 0), NoteC_c());
    core.noteOn(1, NoteC_c(61, 100, 0), NoteC_c());
    // Only voices of instrument 1 are released; kAllInstruments then releases the rest.
    core.releaseSoundingVoices(1);
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kHeld);
    EXPECT_EQ(core.getNoteTable().getState(1), PolyNoteTable_c::kReleased);
    core.releaseSoundingVoices(SynthCore_c::kAllInstruments);
    EXPECT_EQ(core.getNoteTable().getState(0), PolyNoteTable_c::kReleased);
    EXPECT_EQ(tones[0].calls.back().what, 'f');
}

TEST_F(SynthCoreTest, ZoneCheckUsesTheInstrumentsOwnSettings) {
    // Instrument 1 is limited to channel 0, while instrument 0 keeps its default of all channels.
    core.getSynGloIns().setValue(1, SynGloIns_c::kChannel, 0);
    EXPECT_TRUE(core.instrumentAcceptsNote(0, NoteC_c(60, 100, 5)));
    EXPECT_TRUE(core.instrumentAcceptsNote(1, NoteC_c(60, 100, 0)));
    EXPECT_FALSE(core.instrumentAcceptsNote(1, NoteC_c(60, 100, 1)));
    // Index 3 is past the three instruments and is refused, whereas noteOn clamps such an index.
    EXPECT_FALSE(core.instrumentAcceptsNote(3, NoteC_c(60, 100, 0)));
}

// A module kind with two parameters that records what its owner tells it.
class KindModule : public Part_c {
public:
    explicit KindModule(std::int32_t code = makeModuleId("KND0")) : id(code) {}
    void defineParameters(ParaSet_c** shared, int setCount) override {
        // Three parameters are reserved and A and B take indices 1 and 2; when beginDefinition
        // gives null, nothing is defined and endDefinition is skipped.
        Parameter_c* p = beginDefinition(shared, setCount, 3, 100);
        if (p == nullptr) return;
        p[1].define("A", "", 0.0f, 0, 100, 0, 0, 0);
        p[2].define("B", "", 0.0f, 0, 100, 0, 0, 0);
        endDefinition();
    }
    std::int32_t getModuleId() override { return id; }
    // Records every notification from the owner so the tests can compare reason, set and index.
    void parametersChanged(int reason, int set, int index) override { calls.push_back({reason, set, index}); }
    struct Call {
        int reason, set, index;
        bool operator==(const Call& o) const { return reason == o.reason && set == o.set && index == o.index; }
    };
    std::vector<Call> calls;
    // Kind code; instances that share it use one shared parameter set.
    std::int32_t id;
};

TEST_F(SynthCoreTest, ParameterChangesReachEveryInstanceOfTheKindUsingThatSet) {
    KindModule voices[4];
    KindModule otherKind(makeModuleId("OTH0"));
    // A per-sound-slot group with room for four modules of the kind; with only its first module it
    // is not yet active.
    const int g = core.registerModuleGroup(&voices[0], 0, 4, ModuleGroup_c::kPerSoundSlot);
    // Groups 0 and 1 are the settings groups, so this one is group 2.
    ASSERT_EQ(g, 2);
    EXPECT_FALSE(core.getModuleGroup(g)->isActive());
    for (int v = 1; v < 4; ++v) EXPECT_TRUE(core.addGroupModule(g, &voices[v]));
    EXPECT_FALSE(core.addGroupModule(g, &otherKind));  // the group is full
    EXPECT_TRUE(core.getModuleGroup(g)->isActive());
    // otherKind is registered as instance 1 of its kind; findModuleGroup finds it with instance 1
    // and not with 0.
    const int h = core.registerModuleGroup(&otherKind, 1, 1, ModuleGroup_c::kPerSoundSlot);
    ASSERT_EQ(h, 3);
    // One shared set for the kind, three sets (one per sound slot), instance number given.
    ParaSet_c* set = voices[0].getParameterSet();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(voices[0].ownsParameters());
    for (KindModule& m : voices) EXPECT_EQ(m.getParameterSet(), set);
    EXPECT_FALSE(voices[3].ownsParameters());
    EXPECT_EQ(set->getSetCount(), kInstruments);
    EXPECT_EQ(otherKind.getParameterSet()->getInstance(), 1);
    EXPECT_EQ(core.findModuleGroup(makeModuleId("OTH0"), 1), h);
    EXPECT_EQ(core.findModuleGroup(makeModuleId("OTH0"), 0), -1);
    EXPECT_EQ(core.findGroupOfModule(&voices[2]), g);

    core.setModulesSampleRate(48000.0f);  // prepares every module (reinit)
    // Note starts tie each instance to a set: voices 0 and 2 to set 1, voice 3 to set 0, and voice
    // 1 to none.
    voices[0].noteOn(1, Note_c(60, 100), false, false);
    voices[2].noteOn(1, Note_c(60, 100), false, false);
    voices[3].noteOn(0, Note_c(60, 100), false, false);
    otherKind.noteOn(1, Note_c(60, 100), false, false);
    for (KindModule& m : voices) m.calls.clear();
    otherKind.calls.clear();

    voices[1].setValue(1, 2, 42);  // an edit through any instance of the kind
    const std::vector<KindModule::Call> one = {{Part_c::kChangeParameter, 1, 2}};
    EXPECT_EQ(voices[0].calls, one);
    EXPECT_TRUE(voices[1].calls.empty());  // no note yet: serves no set
    EXPECT_EQ(voices[2].calls, one);
    EXPECT_TRUE(voices[3].calls.empty());  // serves set 0
    EXPECT_TRUE(otherKind.calls.empty());   // another kind
    EXPECT_EQ(voices[3].getValue(1, 2), 42);  // the value is shared by all instances

    for (KindModule& m : voices) m.calls.clear();
    core.announceSetLoaded(1);
    // The kind is told once through its first module (-1, all changed), then every prepared instance
    // hears that the set was loaded.
    EXPECT_EQ(voices[0].calls, (std::vector<KindModule::Call>{{Part_c::kChangeParameter, 1, -1},
                                                               {Part_c::kChangeLoaded, 1, -1}}));
    EXPECT_EQ(voices[1].calls, (std::vector<KindModule::Call>{{Part_c::kChangeLoaded, 1, -1}}));
}

TEST_F(SynthCoreTest, ModulesThatRouteAtNoteStartGetTheRouteOfTheirGroupAndSet) {
    struct RoutingModule : KindModule {
        // routeOnStart asks for the group's route when a note starts.
        RoutingModule() { routeOnStart = true; }
    };
    RoutingModule voice0, voice1, stranger;
    const int g = core.registerModuleGroup(&voice0, 0, 2, ModuleGroup_c::kPerSoundSlot);
    core.addGroupModule(g, &voice1);
    core.registerModuleGroup(&stranger, 1, 1, ModuleGroup_c::kPerSoundSlot);
    InBuffer2_c forSet1, forSet2;
    ASSERT_NE(core.getAudioPatchBay(), nullptr);
    // Group g is given one route for set 1 (forSet1) and another for set 2 (forSet2).
    core.getAudioPatchBay()->route("Osc 0", g, 1, 1, &forSet1, nullptr, nullptr, -1, 0);
    core.getAudioPatchBay()->route("Osc 0", g, 2, 2, &forSet2, nullptr, nullptr, -1, 0);
    // Each voice receives the route of the set its note started on: voice1 set 2, voice0 set 1.
    voice1.noteOn(2, Note_c(60, 100), false, false);
    voice0.noteOn(1, Note_c(60, 100), false, false);
    stranger.noteOn(1, Note_c(60, 100), false, false);
    EXPECT_EQ(voice0.getOutputChannel(true), &forSet1);
    EXPECT_EQ(voice1.getOutputChannel(true), &forSet2);
    EXPECT_EQ(stranger.getOutputChannel(true), nullptr);  // not in the group
}

TEST_F(SynthCoreTest, RateAndTempoReachVoicesInstrumentsAndGroupModules) {
    KindModule early, late;
    // A kSingle group gets one parameter set, not one per sound slot.
    core.registerModuleGroup(&early, 0, 1, ModuleGroup_c::kSingle);
    // Sets the rate on every voice, instrument, the settings module and group modules, and asks
    // for one tempo sync.
    core.setModulesSampleRate(96000.0f);
    EXPECT_EQ(core.tempoSyncs, 1);
    for (RecordingTone& t : tones) EXPECT_EQ(t.rates, std::vector<float>{96000.0f});
    EXPECT_FLOAT_EQ(instruments[1].getSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(early.getSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(core.getSynGlo().getSampleRate(), 96000.0f);
    EXPECT_EQ(early.getParameterSet()->getSetCount(), 1);
    // A group registered later gets the known rate at once.
    core.registerModuleGroup(&late, 0, 1, ModuleGroup_c::kPerSoundSlot);
    EXPECT_FLOAT_EQ(late.getSampleRate(), 96000.0f);

    // The tempo reaches the instruments and group modules and asks for another sync; groups
    // registered later also receive it.
    core.broadcastTempo(90.0);
    EXPECT_EQ(core.tempoSyncs, 2);
    EXPECT_FLOAT_EQ(instruments[2].getTempo(), 90.0f);
    EXPECT_FLOAT_EQ(late.getTempo(), 90.0f);
    KindModule later;
    core.registerModuleGroup(&later, 0, 1, ModuleGroup_c::kPerSoundSlot);
    EXPECT_FLOAT_EQ(later.getTempo(), 90.0f);

    core.suspendModules();
    // NotesOn of instrument 1 is forced to 5 while the modules are suspended, and resume resets it
    // to 0; each voice is suspended and resumed once.
    core.getSynGloIns().getParameterSet()->setValue(1, SynGloIns_c::kNotesOn, 5);
    core.resumeModules();
    EXPECT_EQ(tones[7].suspends, 1);
    EXPECT_EQ(tones[7].resumes, 1);
    EXPECT_EQ(notesOn(1), 0);
}

TEST_F(SynthCoreTest, SynthSettingsReactions) {
    SynGlo_c& glo = core.getSynGlo();
    // 4620 against the default 4400, with one decimal, is 462.0 against 440.0, a factor of 1.05;
    // the pitch is log2 of that factor divided by 4.
    glo.setValue(0, SynGlo_c::kGloTune, 4620);
    core.onModuleParameterChanged(0, &glo, SynGlo_c::kGloTune);
    EXPECT_FLOAT_EQ(core.getGlobalTuneFactor(), 1.05f);
    EXPECT_NEAR(core.getGlobalTunePitch(), std::log2(1.05) / 4.0, 1e-6);

    // Mode 0 queues nothing; mode 1, reported as all changed (-1), queues one 'Y' audio command.
    glo.setValue(0, SynGlo_c::kMidiCCMode, 0);
    core.onModuleParameterChanged(0, &glo, SynGlo_c::kMidiCCMode);
    EXPECT_TRUE(core.audio.empty());
    glo.setValue(0, SynGlo_c::kMidiCCMode, 1);
    core.onModuleParameterChanged(0, &glo, -1);  // all changed also checks the mode
    EXPECT_EQ(core.audio, (std::vector<QueuedCommand>{{'Y', 0, -1, 0}}));

    // The value is note * 1000 + velocity: 60100 plays note 60 with velocity 100; 130500 and
    // 199999 give numbers above 127 and come out as 127, 127; 200000 plays nothing.
    const int values[] = {60100, 130500, 199999, 200000};
    for (int v : values) {
        glo.setValue(0, SynGlo_c::kKeyboard, v);
        core.onModuleParameterChanged(0, &glo, SynGlo_c::kKeyboard);
    }
    EXPECT_EQ(core.keyboard, (std::vector<std::pair<int, int>>{{60, 100}, {127, 127}, {127, 127}}));
}

TEST_F(SynthCoreTest, InstrumentSettingsReactions) {
    SynGloIns_c& ins = core.getSynGloIns();
    // Transpose of -7 and two receive switches turned off for instrument 1, applied through one
    // all-changed notification.
    ins.setValue(1, SynGloIns_c::kTranspose, -7);
    ins.setValue(1, SynGloIns_c::kReceiveModWheel, 0);
    ins.setValue(1, SynGloIns_c::kReceiveSustain, 0);
    core.onModuleParameterChanged(1, &ins, -1);
    EXPECT_EQ(instruments[1].getTranspose(), -7);
    EXPECT_FALSE(instruments[1].isModWheelEnabled());
    EXPECT_TRUE(instruments[1].isAftertouchEnabled());
    EXPECT_FALSE(instruments[1].isSustainEnabled());
    EXPECT_EQ(core.audio, (std::vector<QueuedCommand>{{'S', 1, 0, 1}}));  // notes stopped first (unique)

    // A bank change then a program change for instrument 2 queue the idle commands 'K' with bank 3
    // and 'J' with program 9, in that order.
    ins.setValue(2, SynGloIns_c::kBank, 3);
    core.onModuleParameterChanged(2, &ins, SynGloIns_c::kBank);
    ins.setValue(2, SynGloIns_c::kProgram, 9);
    core.onModuleParameterChanged(2, &ins, SynGloIns_c::kProgram);
    EXPECT_EQ(core.idle, (std::vector<QueuedCommand>{{'K', 2, 3, 2}, {'J', 2, 9, 2}}));
    EXPECT_TRUE(instruments[0].isModWheelEnabled());  // other instruments untouched
}

// Mute (m) and solo (s) of three instruments after a sequence of changes.
struct SoloStep {
    int instrument;
    bool solo;  // the change was to "Solo" (else to "Mute")
    int value;
    const char* expected;  // per instrument: mute then solo, e.g. "01 10 10"
};

// Builds the compared string: for each instrument the mute digit then the solo digit, with a space
// between instruments.
std::string muteSolo(SynGloIns_c& ins, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += static_cast<char>('0' + ins.getValue(i, SynGloIns_c::kMute));
        s += static_cast<char>('0' + ins.getValue(i, SynGloIns_c::kSolo));
    }
    return s;
}

TEST_F(SynthCoreTest, SoloAndMuteFollowEachOther) {
    const SoloStep steps[] = {
        {2, false, 1, "00 00 10"},  // plain mute, no solo
        {0, true, 1, "01 10 10"},   // solo 0: the others muted
        {1, false, 0, "01 01 10"},  // unmuting 1 while others are soloed adds it to them
        {0, true, 0, "10 01 10"},   // solo off mutes 0
        {1, true, 0, "00 00 10"},   // last solo gone: the saved mutes come back
    };
    SynGloIns_c& ins = core.getSynGloIns();
    for (const SoloStep& s : steps) {
        ins.setValue(s.instrument, s.solo ? SynGloIns_c::kSolo : SynGloIns_c::kMute, s.value);
        // Called after each change and told whether Solo or Mute changed, so it can adjust the
        // other instruments.
        core.updateSoloMute(s.instrument, s.solo);
        EXPECT_EQ(muteSolo(ins, kInstruments), s.expected) << "instrument " << s.instrument;
    }
    // All solos are off at the end, so the count is back to zero.
    EXPECT_EQ(core.getSoloCount(), 0);
    core.renderEnabled = false;  // nothing while rendering is not enabled
    ins.setValue(0, SynGloIns_c::kSolo, 1);
    core.updateSoloMute(0, true);
    // Solo of instrument 0 is set but the others are not muted, and the mute of instrument 2
    // stays.
    EXPECT_EQ(muteSolo(ins, kInstruments), "01 00 10");
}

}  // namespace
