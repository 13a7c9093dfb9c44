// Our CLAP header against the layout hosts were built with: every struct's size and alignment, and
// the offsets a mistake would most likely move, from a table typed here apart from the header's own
// compile-time checks (a wrong number in one of the two shows as a failure here).
#include <gtest/gtest.h>

#include <cstddef>

#include "formats/clap/Clap.h"

namespace {

// One row of the size table: the size and alignment measured from the header, next to the numbers
// typed into the table. The name is there only to label a failure.
struct Size {
    const char* name;
    std::size_t size;
    std::size_t align;
    std::size_t expectedSize;
    std::size_t expectedAlign;
};

// ROW turns the type name into text and measures clap::type itself. For example, ROW(Version, 12,
// 4) compares sizeof(clap::Version) with 12 and alignof(clap::Version) with 4.
#define ROW(type, size, align) Size{#type, sizeof(clap::type), alignof(clap::type), size, align}

// Each row is checked with EXPECT rather than ASSERT, so one wrong struct is reported while every
// other row is still checked.
TEST(ClapLayout, EveryStructHasTheSizeAndAlignmentHostsUse) {
    // A struct added to the header is checked only once it has a row here. The order of the rows
    // does not matter.
    const Size table[] = {
        ROW(Version, 12, 4),          ROW(PluginEntry, 40, 8),        ROW(PluginFactory, 24, 8),
        ROW(PluginDescriptor, 88, 8), ROW(Plugin, 96, 8),             ROW(Host, 88, 8),
        ROW(Process, 64, 8),          ROW(AudioBuffer, 32, 8),        ROW(EventHeader, 16, 4),
        ROW(EventNote, 40, 8),        ROW(EventNoteExpression, 40, 8), ROW(EventParamValue, 56, 8),
        ROW(EventParamMod, 56, 8),    ROW(EventParamGesture, 20, 4),  ROW(EventTransport, 104, 8),
        ROW(EventMidi, 24, 4),        ROW(EventMidiSysex, 40, 8),     ROW(EventMidi2, 36, 4),
        ROW(InputEvents, 24, 8),      ROW(OutputEvents, 16, 8),       ROW(AudioPortInfo, 288, 8),
        ROW(NotePortInfo, 268, 4),    ROW(ParamInfo, 1320, 8),        ROW(PluginParams, 48, 8),
        ROW(HostParams, 24, 8),       ROW(InputStream, 16, 8),        ROW(OutputStream, 16, 8),
        ROW(PluginState, 16, 8),      ROW(HostState, 8, 8),           ROW(Window, 16, 8),
        ROW(GuiResizeHints, 12, 4),   ROW(PluginGui, 120, 8),         ROW(HostGui, 40, 8),
        ROW(PluginTimerSupport, 8, 8), ROW(HostTimerSupport, 16, 8),  ROW(PluginPosixFdSupport, 8, 8),
        ROW(HostPosixFdSupport, 24, 8), ROW(HostThreadCheck, 16, 8),  ROW(PluginLatency, 8, 8),
        ROW(HostLatency, 8, 8),       ROW(PluginTail, 8, 8),          ROW(HostTail, 8, 8),
        ROW(VoiceInfo, 16, 8),        ROW(PluginVoiceInfo, 8, 8),     ROW(HostVoiceInfo, 8, 8),
        ROW(NoteName, 262, 2),        ROW(PluginNoteName, 16, 8),     ROW(HostNoteName, 8, 8),
        ROW(HostLog, 8, 8),           ROW(PluginRender, 16, 8),       ROW(PluginPresetLoad, 8, 8),
        ROW(HostPresetLoad, 16, 8),   ROW(PluginStateContext, 16, 8), ROW(RemoteControlsPage, 552, 4),
        ROW(PluginRemoteControls, 16, 8), ROW(HostRemoteControls, 16, 8), ROW(PluginParamIndication, 16, 8),
        ROW(Color, 4, 1),             ROW(PluginAudioPorts, 16, 8),   ROW(HostAudioPorts, 16, 8),
        ROW(PluginNotePorts, 16, 8),  ROW(HostNotePorts, 16, 8),
    };
    // Streaming s.name onto each expectation names the struct in the failure message, since the
    // two numbers alone don't say which row failed.
    for (const Size& s : table) {
        EXPECT_EQ(s.size, s.expectedSize) << s.name;
        EXPECT_EQ(s.align, s.expectedAlign) << s.name;
    }
}

// One row of the offset table: a field's measured offset and the offset hosts read it at, labelled
// "Type.field".
struct Offset {
    const char* name;
    std::size_t offset;
    std::size_t expected;
};

// #type "." #field become adjacent string literals that join into one, such as "PluginEntry.init".
// offsetof is only guaranteed for standard-layout types, so the header's structs are expected to
// stay standard-layout.
#define AT(type, field, offset) Offset{#type "." #field, offsetof(clap::type, field), offset}

// Only chosen fields are listed. A field sits after everything before it, so
// PluginEntry.getFactory at 32 also catches a size change in any earlier field of PluginEntry.
TEST(ClapLayout, FieldsSitWhereHostsLookForThem) {
    const Offset table[] = {
        AT(PluginEntry, init, 16),          AT(PluginEntry, getFactory, 32),
        AT(PluginDescriptor, id, 16),       AT(PluginDescriptor, version, 64),
        AT(PluginDescriptor, features, 80), AT(Plugin, init, 16),
        AT(Plugin, process, 72),            AT(Plugin, onMainThread, 88),
        AT(Host, hostData, 16),             AT(Host, getExtension, 56),
        AT(Host, requestCallback, 80),      AT(Process, framesCount, 8),
        AT(Process, transport, 16),         AT(Process, audioOutputsCount, 44),
        AT(Process, inEvents, 48),          AT(Process, outEvents, 56),
        AT(AudioBuffer, channelCount, 16),  AT(AudioBuffer, constantMask, 24),
        AT(EventHeader, spaceId, 8),        AT(EventHeader, type, 10),
        AT(EventHeader, flags, 12),         AT(EventNote, noteId, 16),
        AT(EventNote, key, 24),             AT(EventNote, velocity, 32),
        AT(EventNoteExpression, noteId, 20), AT(EventNoteExpression, key, 28),
        AT(EventNoteExpression, value, 32), AT(EventParamValue, cookie, 24),
        AT(EventParamValue, noteId, 32),    AT(EventParamValue, key, 40),
        AT(EventParamValue, value, 48),     AT(EventParamMod, amount, 48),
        AT(EventParamGesture, paramId, 16), AT(EventTransport, tempo, 40),
        AT(EventTransport, barNumber, 96),  AT(EventTransport, tsigDenom, 102),
        AT(EventMidi, data, 18),            AT(EventMidiSysex, size, 32),
        AT(EventMidi2, data, 20),           AT(InputEvents, get, 16),
        AT(OutputEvents, tryPush, 8),       AT(AudioPortInfo, flags, 260),
        AT(AudioPortInfo, portType, 272),   AT(AudioPortInfo, inPlacePair, 280),
        AT(NotePortInfo, name, 12),         AT(ParamInfo, cookie, 8),
        AT(ParamInfo, module, 272),         AT(ParamInfo, minValue, 1296),
        AT(ParamInfo, defaultValue, 1312),  AT(PluginParams, flush, 40),
        AT(HostParams, requestFlush, 16),   AT(Window, x11, 8),
        AT(GuiResizeHints, aspectRatioWidth, 4), AT(PluginGui, setScale, 32),
        AT(PluginGui, setParent, 80),       AT(PluginGui, hide, 112),
        AT(HostGui, requestResize, 8),      AT(HostGui, closed, 32),
        AT(VoiceInfo, flags, 8),            AT(NoteName, channel, 260),
        AT(RemoteControlsPage, paramIds, 516), AT(RemoteControlsPage, isForPreset, 548),
        AT(HostPresetLoad, loaded, 8),
    };
    // A failed offset is labelled with its "Type.field" name, and the loop goes on to the
    // remaining rows.
    for (const Offset& o : table) EXPECT_EQ(o.offset, o.expected) << o.name;
}

// Values that hosts compare by number or by text: event types, parameter flag bits, process
// statuses, extension ids and the declared version.
TEST(ClapLayout, NumbersAndIds) {
    // The id is compared with all 32 bits set, which is 4294967295 as an unsigned 32-bit value.
    EXPECT_EQ(clap::kInvalidId, 0xFFFFFFFFu);
    EXPECT_EQ(clap::kEventNoteEnd, 3);
    EXPECT_EQ(clap::kEventParamMod, 6);
    EXPECT_EQ(clap::kEventMidi, 10);
    EXPECT_EQ(clap::kEventMidi2, 12);
    // Each parameter flag is a single bit. For example, 1u << 5 is 32, 1u << 11 is 2048 and 1u <<
    // 16 is 65536.
    EXPECT_EQ(clap::kParamIsAutomatable, 1u << 5);
    EXPECT_EQ(clap::kParamIsModulatablePerNoteId, 1u << 11);
    EXPECT_EQ(clap::kParamIsEnum, 1u << 16);
    // The process statuses are checked by number because the plug-in returns them to the host as
    // plain integers.
    EXPECT_EQ(clap::kProcessContinue, 1);
    EXPECT_EQ(clap::kProcessSleep, 4);
    // EXPECT_STREQ compares the characters, not the pointers, so these pass for any pointer to
    // equal text.
    EXPECT_STREQ(clap::kPluginFactoryId, "clap.plugin-factory");
    // Preset-load and state-context are checked under their "/2" ids, as the header defines them.
    EXPECT_STREQ(clap::kExtPresetLoad, "clap.preset-load/2");
    EXPECT_STREQ(clap::kExtStateContext, "clap.state-context/2");
    // Only the major and minor parts of the declared version are checked here.
    EXPECT_EQ(clap::kVersion.major, 1u);
    EXPECT_EQ(clap::kVersion.minor, 2u);
}

}  // namespace
