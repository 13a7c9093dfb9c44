// Our host library on its own, driven by small fake plug-ins that live in this test binary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/MidiEventList.h"
#include "tools/host/VstHost.h"

namespace {

// A minimal plug-in: records what the host asks and calls back like a real one would.
struct FakePlugin {
    // The AEffect handed to the host; object is set to the enclosing FakePlugin so the callbacks
    // can find it.
    vst::AEffect effect{};
    // The host callback from the entry call, stored only after the entry has asked its questions.
    vst::HostCallback host = nullptr;
    // The product string the host gave during the entry call.
    std::string productSeen;
    // Each dispatcher call appends its opcode; UnloadSuspendsThenClosesOnce compares the whole
    // list.
    std::vector<vst::int32> opcodes;  // dispatcher calls in order
    // The numEvents of the last list received through effProcessEvents.
    int eventsReceived = 0;
    // What audioMasterGetTime returned in the last process call; -1 until the first one.
    vst::intptr lastTimeAnswer = -1;
};

// One global fake, reset by every fakeEntry call, so a test reads the state of the most recently
// attached fake.
FakePlugin gFake;

// Valid only after fakeEntry has set effect.object, which it does last.
FakePlugin& fakeOf(vst::AEffect* e) { return *static_cast<FakePlugin*>(e->object); }

vst::intptr fakeDispatcher(vst::AEffect* e, vst::int32 opcode, vst::int32, vst::intptr, void* ptr, float) {
    FakePlugin& self = fakeOf(e);
    self.opcodes.push_back(opcode);
    switch (opcode) {
        case vst::effGetParamName:  // ignores the size it may use
            // Writes 34 characters plus a terminator whatever size was asked, so the host's cut
            // and its written count can be seen.
            std::strcpy(static_cast<char*>(ptr), "A name far longer than eight chars");
            return 0;
        case vst::effGetParamDisplay:
            std::strcpy(static_cast<char*>(ptr), "0.5");
            return 0;
        case vst::effProcessEvents:
            // The list is counted but not read; this is how MidiListIsSentInVstLayoutAndCleared
            // sees 3 events arrive.
            self.eventsReceived = static_cast<vst::VstEvents*>(ptr)->numEvents;
            return 1;
        default:
            return 0;
    }
}

// Asks for the time and sends one note out, then writes 0.25 into both outputs.
void fakeProcess(vst::AEffect* e, float**, float** outputs, vst::int32 frames) {
    FakePlugin& self = fakeOf(e);
    // Asks for time with the tempo and PPQ flags and keeps the answer, a pointer to the host's
    // VstTimeInfo, as an integer.
    self.lastTimeAnswer = self.host(e, vst::audioMasterGetTime, 0, vst::kVstTempoValid | vst::kVstPpqPosValid,
                                    nullptr, 0.0f);
    vst::VstMidiEvent note{};
    note.type = vst::kVstMidiType;
    note.byteSize = sizeof(note);
    note.deltaFrames = 3;
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    vst::VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&note);
    // One note-on with deltaFrames 3 is sent in every block, so two blocks leave two events in the
    // host's MIDI-out record.
    self.host(e, vst::audioMasterProcessEvents, 0, 0, &list, 0.0f);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) outputs[c][i] = 0.25f;
    }
}

// The entry asks the version first and returns null if the answer is 0. It then reads the product
// into a zeroed 64-byte buffer, and only after that fills the record with magic, dispatcher,
// process function, two outputs and the object pointer.
vst::AEffect* fakeEntry(vst::HostCallback host) {
    gFake = FakePlugin{};
    gFake.effect.user = reinterpret_cast<void*>(0x10);  // not set up yet, as in a half-built record
    if (host(&gFake.effect, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    char product[64] = {};
    host(&gFake.effect, vst::audioMasterGetProductString, 0, 0, product, 0.0f);
    gFake.productSeen = product;
    gFake.host = host;
    gFake.effect.magic = vst::kEffectMagic;
    gFake.effect.dispatcher = &fakeDispatcher;
    gFake.effect.processReplacing = &fakeProcess;
    gFake.effect.numOutputs = 2;
    gFake.effect.object = &gFake;
    return &gFake.effect;
}

// An entry that returns no record; attach reports NullEffect.
vst::AEffect* nullEntry(vst::HostCallback) { return nullptr; }

// A static, all-zero record whose magic is not kEffectMagic; attach reports BadMagic.
vst::AEffect* badMagicEntry(vst::HostCallback) {
    static vst::AEffect notAnEffect{};
    return &notAnEffect;
}

// Each failure case uses a new host and plugin. After a failed attach the plugin is not loaded and
// has a non-empty error text. A null entry function gives NoEntryPoint, and fakeEntry under a
// version answer of 0 gives NullEffect.
TEST(HostLib, EntryFailuresAreReported) {
    struct Case {
        const char* name;
        PluginEntry entry;
        vst::intptr versionAnswer;
        LoadStatus expected;
    };
    const Case cases[] = {
        {"null record", &nullEntry, 2400, LoadStatus::NullEffect},
        {"no magic", &badMagicEntry, 2400, LoadStatus::BadMagic},
        {"host version 0", &fakeEntry, 0, LoadStatus::NullEffect},
        {"no entry", nullptr, 2400, LoadStatus::NoEntryPoint},
    };
    for (const Case& c : cases) {
        VstHost_c host;
        host.config().versionAnswer = c.versionAnswer;
        LoadedPlugin_c plugin(host);
        EXPECT_EQ(plugin.attach(c.entry), c.expected) << c.name;
        EXPECT_FALSE(plugin.loaded()) << c.name;
        EXPECT_FALSE(plugin.error().empty()) << c.name;
    }
}

// A missing path gives FileMissing with the path in the error text. An existing text file that is
// not a shared library gives OpenFailed.
TEST(HostLib, FileLoadFailuresAreReported) {
    VstHost_c host;
    LoadedPlugin_c missing(host);
    EXPECT_EQ(missing.load("/nonexistent/folder/Plugin.so"), LoadStatus::FileMissing);
    EXPECT_NE(missing.error().find("/nonexistent/folder/Plugin.so"), std::string::npos);
    LoadedPlugin_c notElf(host);
    EXPECT_EQ(notElf.load(ZELKA_SOURCE_DIR "/tests/CMakeLists.txt"), LoadStatus::OpenFailed);
}

// The entry's callbacks during creation must reach the host that attached it, not a host made
// earlier. The user field still holds the 0x10 placeholder at that point. After attach, user holds
// the attaching host.
TEST(HostLib, EntryCallbackReachesItsOwnHost) {
    VstHost_c other;  // a later host must not catch the first one's calls
    VstHost_c host;
    host.config().productString = "Kore 2";
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&fakeEntry), LoadStatus::Ok);
    EXPECT_EQ(gFake.productSeen, "Kore 2");
    EXPECT_EQ(host.recorder().count(vst::audioMasterVersion), 1);
    EXPECT_EQ(host.recorder().count(vst::audioMasterGetProductString), 1);
    EXPECT_EQ(other.recorder().total(), 0);
    EXPECT_EQ(plugin.effect()->user, &host);
}

TEST(HostLib, StringQueriesAreZeroFilledAndCutToTheAskedSize) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&fakeEntry), LoadStatus::Ok);

    // With 8 bytes asked, the text keeps 7 characters and a terminator. written reports the 34
    // characters the fake wrote, which makes overran true.
    const StringReply_c longName = plugin.paramName(0, 8);
    EXPECT_EQ(longName.text, "A name ");
    EXPECT_TRUE(longName.overran());
    EXPECT_EQ(longName.written, 34);

    // The label query falls through to the fake's default case, which writes nothing; the
    // zero-filled buffer reads back as empty with 0 bytes written.
    const StringReply_c nothing = plugin.paramLabel(0, 8);
    EXPECT_EQ(nothing.text, "");
    EXPECT_EQ(nothing.written, 0);

    const StringReply_c display = plugin.paramDisplay(0, 8);
    EXPECT_EQ(display.text, "0.5");
    EXPECT_FALSE(display.overran());
}

TEST(HostLib, ProcessingReportsTransportAndRecordsAudioThreadCalls) {
    VstHost_c host;
    host.config().tempo = 140.0;
    host.config().transportPlaying = true;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&fakeEntry), LoadStatus::Ok);
    // Rate and 64-frame buffers are set up before any block. A request for 65 frames is refused
    // and, going by the positions checked below, does not advance the sample position.
    plugin.setSampleRate(48000.0f);
    plugin.prepareAudio(64);

    ASSERT_TRUE(plugin.processReplacing(64));
    ASSERT_TRUE(plugin.processReplacing(64));
    EXPECT_FALSE(plugin.processReplacing(65));  // more than the buffers hold

    const vst::VstTimeInfo& time = host.lastTimeInfo();
    EXPECT_EQ(reinterpret_cast<const vst::VstTimeInfo*>(gFake.lastTimeAnswer), &time);
    // The time info is from the second block, whose samplePos is 64 because the first block
    // covered 0 to 63.
    EXPECT_DOUBLE_EQ(time.samplePos, 64.0);  // the second block starts after the first
    EXPECT_DOUBLE_EQ(time.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(time.tempo, 140.0);
    // PPQ position is seconds times beats per second: 64/48000 s is about 0.001333 s, times 140/60
    // beats per second gives about 0.003111 quarter notes.
    EXPECT_DOUBLE_EQ(time.ppqPos, 64.0 / 48000.0 * 140.0 / 60.0);
    EXPECT_EQ(time.timeSigNumerator, 4);
    EXPECT_EQ(time.flags & (vst::kVstTransportPlaying | vst::kVstTempoValid | vst::kVstTransportChanged),
              vst::kVstTransportPlaying | vst::kVstTempoValid);
    // After two accepted 64-frame blocks the host position is 128.
    EXPECT_DOUBLE_EQ(host.samplePosition(), 128.0);

    const auto times = host.recorder().calls(vst::audioMasterGetTime);
    ASSERT_EQ(times.size(), 2u);
    // Calls made from inside processReplacing are recorded as coming from the audio thread, with
    // the flags the fake asked for in value.
    EXPECT_TRUE(times[0].fromAudioThread);
    EXPECT_EQ(times[0].value, vst::kVstTempoValid | vst::kVstPpqPosValid);

    const auto sent = host.recorder().midiOut();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].deltaFrames, 3);
    EXPECT_EQ(static_cast<unsigned char>(sent[0].midiData[0]), 0x90);
    EXPECT_EQ(plugin.outputs().channel(1)[63], 0.25f);
    EXPECT_TRUE(plugin.outputs().guardsIntact());

    // With time info switched off, the getTime answer becomes 0.
    host.config().timeInfoAvailable = false;
    ASSERT_TRUE(plugin.processReplacing(16));
    EXPECT_EQ(gFake.lastTimeAnswer, 0);
}

TEST(HostLib, MidiListIsSentInVstLayoutAndCleared) {
    VstHost_c host;
    LoadedPlugin_c plugin(host);
    ASSERT_EQ(plugin.attach(&fakeEntry), LoadStatus::Ok);

    MidiEventList_c& midi = plugin.midi();
    ASSERT_TRUE(midi.noteOn(0, 0, 60, 100));
    // A 14-bit bend of 0x2345 on channel 2 is split into 7-bit bytes: status 0xE0|2 = 0xE2, low
    // byte 0x2345 & 0x7F = 0x45, high byte 0x2345 >> 7 = 0x46.
    ASSERT_TRUE(midi.pitchBend(17, 2, 0x2345));
    ASSERT_TRUE(midi.noteOff(255, 0, 60));
    vst::VstEvents* list = midi.list();
    ASSERT_EQ(list->numEvents, 3);
    const auto* bend = reinterpret_cast<const vst::VstMidiEvent*>(MidiEventList_c::eventAt(list, 1));
    EXPECT_EQ(bend->type, vst::kVstMidiType);
    // Each event is laid out as a 32-byte VstMidiEvent.
    EXPECT_EQ(bend->byteSize, 32);
    EXPECT_EQ(bend->deltaFrames, 17);
    EXPECT_EQ(static_cast<unsigned char>(bend->midiData[0]), 0xE2);
    EXPECT_EQ(bend->midiData[1], 0x45);
    EXPECT_EQ(bend->midiData[2], 0x46);
    EXPECT_EQ(reinterpret_cast<const vst::VstMidiEvent*>(MidiEventList_c::eventAt(list, 2))->deltaFrames, 255);

    // Sending answers the fake's 1, delivers all 3 events and empties the list for the next block.
    EXPECT_EQ(plugin.sendMidi(), 1);
    EXPECT_EQ(gFake.eventsReceived, 3);
    EXPECT_EQ(midi.size(), 0);

    // A list made for 2 events refuses a third note-on and keeps numEvents at 2.
    MidiEventList_c small(2);
    EXPECT_TRUE(small.noteOn(0, 0, 1, 1));
    EXPECT_TRUE(small.noteOn(0, 0, 2, 1));
    EXPECT_FALSE(small.noteOn(0, 0, 3, 1));
    EXPECT_EQ(small.list()->numEvents, 2);
}

TEST(HostLib, UnloadSuspendsThenClosesOnce) {
    VstHost_c host;
    {
        LoadedPlugin_c plugin(host);
        ASSERT_EQ(plugin.attach(&fakeEntry), LoadStatus::Ok);
        plugin.open();
        plugin.resume();
        // The first unload suspends with effMainsChanged and then closes. The second unload and
        // the destructor add no further calls, so the opcode list holds exactly four entries.
        plugin.unload();
        plugin.unload();
    }
    const std::vector<vst::int32> expected = {vst::effOpen, vst::effMainsChanged, vst::effMainsChanged, vst::effClose};
    EXPECT_EQ(gFake.opcodes, expected);
}

TEST(HostLib, CallbackAnswers) {
    VstHost_c host;
    host.config().vendorVersion = 3120;
    // With connectedPins set to 1, pin 0 answers 0 and pin 1 answers 1; in this opcode, 0 means
    // connected.
    host.config().connectedPins = 1;
    host.config().setCanDo("supplyIdle", 1);
    host.config().sampleRate = 96000.0;
    host.config().blockSize = 128;
    struct Case {
        const char* name;
        vst::int32 opcode;
        vst::int32 index;
        const char* text;
        vst::intptr expected;
    };
    const Case cases[] = {
        {"version", vst::audioMasterVersion, 0, nullptr, 2400},
        {"vendor version", vst::audioMasterGetVendorVersion, 0, nullptr, 3120},
        {"sample rate", vst::audioMasterGetSampleRate, 0, nullptr, 96000},
        {"block size", vst::audioMasterGetBlockSize, 0, nullptr, 128},
        {"pin 0 connected", vst::audioMasterPinConnected, 0, nullptr, 0},
        {"pin 1 not connected", vst::audioMasterPinConnected, 1, nullptr, 1},
        {"canDo exact", vst::audioMasterCanDo, 0, "supplyIdle", 1},
        {"canDo longer", vst::audioMasterCanDo, 0, "supplyIdleX", 0},
        {"canDo unknown", vst::audioMasterCanDo, 0, "openFileSelector", 0},
        {"canDo null", vst::audioMasterCanDo, 0, nullptr, 0},
        {"process level off the audio thread", vst::audioMasterGetCurrentProcessLevel, 0, nullptr, 1},
        {"unknown opcode", 999, 0, nullptr, 0},
    };
    // A null effect pointer is passed; these answers depend only on the host's config.
    for (const Case& c : cases) {
        EXPECT_EQ(host.answer(nullptr, c.opcode, c.index, 0, const_cast<char*>(c.text), 0.0f), c.expected) << c.name;
    }
    const auto asked = host.recorder().calls(vst::audioMasterCanDo);
    // All four canDo cases are recorded, the null-text one included, in call order.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_STREQ(asked[1].text, "supplyIdleX");

    char product[200];
    std::memset(product, 'x', sizeof(product));
    // A 150-character product is cut to 63 characters and a terminator; byte 64 of the 'x'-filled
    // buffer must stay untouched.
    host.config().productString = std::string(150, 'P');
    EXPECT_EQ(host.answer(nullptr, vst::audioMasterGetProductString, 0, 0, product, 0.0f), 1);
    EXPECT_EQ(std::strlen(product), 63u);  // never more than the 64 bytes a plug-in can rely on
    EXPECT_EQ(product[64], 'x');
}

}  // namespace
