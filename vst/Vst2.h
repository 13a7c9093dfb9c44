// Our own description of the VST 2.4 binary interface (layouts and numbers only).
// Written from the published interface facts; the names are ours.
#pragma once

#include <cstdint>

namespace vst {

using int32 = std::int32_t;
using int16 = std::int16_t;
using intptr = std::intptr_t;

struct AEffect;

using HostCallback = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using DispatcherProc = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32 index);

// Packs four characters into one int32 with the first character in the top byte, so
// fourCC('a','b','c','d') gives 0x61626364. Each char goes through unsigned char first so that a
// char above 127 is not sign-extended over the higher bytes, and the shifts happen in uint32 so
// that shifting into the sign bit is not signed overflow.
constexpr int32 fourCC(char a, char b, char c, char d) {
    return static_cast<int32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// The value of the magic field in every AEffect, built with fourCC so that the byte order matches
// the integer the interface expects.
constexpr int32 kEffectMagic = fourCC('V', 's', 't', 'P');

// The field order, the types and the trailing padding make up the binary layout that both sides
// read, so no field may be moved, resized or removed. The intptr and pointer fields change width
// with the platform, so the struct is larger in 64-bit builds than in 32-bit builds.
struct AEffect {
    int32 magic;
    // Takes the same argument list as HostCallback, so a single call form carries every
    // EffectOpcode, and what index, value, ptr and opt mean depends on the opcode.
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32 numPrograms;
    int32 numParams;
    int32 numInputs;
    int32 numOutputs;
    // Holds EffectFlags bits combined with bitwise OR.
    int32 flags;
    intptr resvd1;
    intptr resvd2;
    int32 initialDelay;
    int32 realQualities;
    int32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32 uniqueID;
    int32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Reserved padding that keeps the struct at its fixed size.
    char future[56];
};

// Single-bit values, so several can be OR-ed together and each can be tested with a bitwise AND.
enum EffectFlags : int32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host callback opcodes.
enum HostOpcode : int32 {
    // The numbering has gaps (5 and 9 to 12 are absent, for example), so these values cannot be
    // used as a dense array index or looped over as a range.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

// Dispatcher opcodes.
enum EffectOpcode : int32 {
    // Runs without gaps from 0 to 79, and each value is the opcode argument passed to the
    // dispatcher.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

enum EventType : int32 { kVstMidiType = 1, kVstSysExType = 6 };

// A generic event header. Its four int32 fields plus 16 data bytes make 32 bytes, which is the
// size of VstMidiEvent, and the first four fields match, so an entry whose type is kVstMidiType
// can be read as a VstMidiEvent.
struct VstEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    char data[16];
};

struct VstMidiEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    int32 noteLength;
    int32 noteOffset;
    // Holds the raw MIDI message bytes, with status first. The messages carried here use at most
    // three of the four bytes.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Index events by numEvents and not by the declared bound of 2, since the array is declared with
// only two slots.
struct VstEvents {
    int32 numEvents;
    intptr reserved;
    VstEvent* events[2];  // the host extends this array to numEvents entries
};

// The low four bits report transport state. The bits from 1 << 8 up mark which VstTimeInfo fields
// hold meaningful values, and a field whose bit is clear should not be read.
enum TimeInfoFlags : int32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Every double comes before every int32, so the struct has no padding between the two groups.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    int32 smpteOffset;
    int32 smpteFrameRate;
    int32 samplesToNextClock;
    int32 flags;
};

// The edges are stored as top, left, bottom, right and not as position plus size, so the width is
// right - left. For example, left 0 and right 400 give a width of 400.
struct ERect {
    int16 top;
    int16 left;
    int16 bottom;
    int16 right;
};

// These bits are combined with OR into VstPinProperties::flags.
enum PinFlags : int32 { kVstPinIsActive = 1, kVstPinIsStereo = 2, kVstPinUseSpeaker = 4 };

// The arrow keys among the virtual-key numbers hosts pass with effEditKeyDown / effEditKeyUp.
enum VirtualKeyCode : int32 { kVstKeyLeft = 11, kVstKeyUp = 12, kVstKeyRight = 13, kVstKeyDown = 14 };

// The fields add up to 64 + 4 + 4 + 8 + 48 = 128 bytes, which the assertion below checks.
struct VstPinProperties {
    char label[64];
    int32 flags;
    int32 arrangementType;
    char shortLabel[8];
    char future[48];
};

// A plug category number returned from effGetPlugCategory.
constexpr int32 kPlugCategSynth = 2;

// String sizes hosts can be relied on to hold (terminator included).
constexpr int kProgramNameSize = 24;
// The count includes the terminator, so this size leaves room for at most 7 visible characters.
// Text written into a host buffer must be cut to fit.
constexpr int kParamStringSize = 8;       // the standard's size
constexpr int kParamStringSizeExt = 32;   // widely honoured extended size
constexpr int kVendorStringSize = 64;
constexpr int kProductStringSize = 64;
constexpr int kEffectNameSize = 32;

// These checks make the build fail if padding or a changed field type would move the layout away
// from the fixed sizes of the interface.
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");
static_assert(sizeof(ERect) == 8, "ERect is 8 bytes");

}  // namespace vst
