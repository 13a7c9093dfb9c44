/*
 * Adapts a Synth to the VST 2.4 host interface in both directions. Dispatcher, process and
 * parameter calls arriving through AudioEffectX are forwarded to the synth, and the PluginHost_c
 * methods the synth calls go out through callHost as audioMaster requests. The dispatcher sorts
 * opcodes into three groups: effProcessEvents, handled on the audio thread without the host-call
 * lock; editor opcodes, passed to the editor without taking that lock here; and all the rest,
 * handled under Synth::HostCallLock_c. After calls that may change the channel layout,
 * updateOutputCount copies the synth's output count into the record.
 */
#include "formats/vst2/Vst2Plugin.h"

#include <cstring>
#include <new>

#include "editor/EditorBase.h"
#include "framework/Support.h"
#include "shell/Synth.h"
#include "shell/Zelka.h"

namespace {

// The parameters the host sees: the visible entries of one instrument, or every instrument's range.
int hostParameterCount(const SynthConfig_c& c) {
    // With exposeParameters off the host sees no parameters. Otherwise it sees
    // visibleParameterCount for one instrument, or parameterStride*(numInstruments+1)-1 for two or
    // more; for example, stride 100 and 3 instruments give 399.
    if (!c.exposeParameters) return 0;
    return c.numInstruments < 2 ? c.visibleParameterCount : c.parameterStride * (c.numInstruments + 1) - 1;
}

}  // namespace

// The base class is built from synth's config before synth is moved into synth_, because base
// initializers run before member initializers.
Vst2Plugin_c::Vst2Plugin_c(vst::HostCallback host, std::unique_ptr<Synth> synth)
    : AudioEffectX(host, synth->config().numPrograms, hostParameterCount(synth->config())), synth_(std::move(synth)) {
    const SynthConfig_c& config = synth_->config();
    setNumInputs(0);
    updateOutputCount();
    // setHost is called even when the synth was not constructed, so any host calls the synth makes
    // still reach this object.
    synth_->setHost(this);
    if (!synth_->isConstructed()) return;  // exists, but never opens
    // When the synth failed construction, the ID and these flags stay at zero, so the host sees no
    // unique ID, no chunk support, no synth flag and no editor.
    setUniqueID(kUniqueId);
    setFlag(vst::effFlagsProgramChunks, true);
    // A configuration with no voices is announced without the synth flag.
    setFlag(vst::effFlagsIsSynth, config.numVoices > 0);
    setFlag(vst::effFlagsHasEditor, synth_->getEditor() != nullptr);
}

// The synth goes first, while the host's callback is still ours to call.
Vst2Plugin_c::~Vst2Plugin_c() { synth_.reset(); }

bool Vst2Plugin_c::canDo(const char* text) {
    // Matching is exact and case-sensitive; any unknown string gives false, which the dispatcher
    // answers as -1.
    if (text == nullptr) return false;
    // "supportsViewDpiScaling": hosts built on JUCE then tell the editor their display's scale.
    static const char* const accepted[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                           "sendVstMidiEvent", "midiProgramNames", "supportsViewDpiScaling"};
    for (const char* a : accepted)
        if (std::strcmp(text, a) == 0) return true;
    return false;
}

void Vst2Plugin_c::updateOutputCount() { setNumOutputs(synth_->outputChannelCount()); }

bool Vst2Plugin_c::getOutputProperties(int index, vst::VstPinProperties* p) const {
    if (p == nullptr) return false;
    const SynthConfig_c& config = synth_->config();
    // Both labels are cleared first, so every byte left unwritten is a terminator.
    std::memset(p->label, 0, sizeof p->label);
    std::memset(p->shortLabel, 0, sizeof p->shortLabel);
    const char* name = config.productName;
    // c0 and c1 are the first two characters of the product name, with a space for each missing
    // one, so an empty name gives two spaces.
    const char c0 = name[0] ? name[0] : ' ';
    const char c1 = name[0] && name[1] ? name[1] : ' ';
    if (config.stereoOutputs == 1 && config.monoOutputs == 0) {
        copyText(p->label, name, 7);  // the first six characters: "Zelka "
        p->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    } else if (index < 2 * config.stereoOutputs) {
        std::snprintf(p->label, sizeof p->label, "%c%c S%02d", c0, c1, index / 2 + 1);
        p->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    } else {
        std::snprintf(p->label, sizeof p->label, "%c%c M%02d", c0, c1, index - 2 * config.stereoOutputs + 1);
        p->flags = vst::kVstPinIsActive;
    }
    // The short label is the long label copied to the short label's size.
    copyText(p->shortLabel, p->label, sizeof p->shortLabel);
    return true;
}

void Vst2Plugin_c::onHostCall() { synth_->onHostCall(); }

// ---------------------------------------------------------------------------------------------
// Dispatcher

vst::intptr Vst2Plugin_c::dispatcher(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
    using namespace vst;
    Synth& synth = *synth_;
    EditorBase_c* editor = synth.getEditor();
    if (opcode == effProcessEvents) {  // audio thread: never takes the UI-side lock
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        // An empty or missing list answers 1 without calling beginMidiInput; when beginMidiInput
        // refuses, the whole list is dropped.
        if (events == nullptr || events->numEvents <= 0) return 1;
        if (!synth.beginMidiInput()) return 1;
        for (int i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = events->events[i];
            // Only MIDI events are passed on; null entries and every other event type are skipped.
            if (e == nullptr || e->type != kVstMidiType) continue;
            const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(e);
            std::uint8_t bytes[4];
            // Exactly four bytes are copied whatever the message length, and deltaFrames goes to
            // midiInput as the event's offset in the block.
            std::memcpy(bytes, m->midiData, 4);
            synth.midiInput(m->deltaFrames, bytes);
        }
        // endMidiInput is reached only after a successful beginMidiInput, so the two always come
        // in pairs.
        synth.endMidiInput();
        return 1;
    }

    // The editor's opcodes take the lock of host calls only where they reach the synth (see
    // Synth::HostCallLock_c).
    switch (opcode) {
        case effEditGetRect: {
            if (ptr == nullptr) return 0;
            ERect** rect = static_cast<ERect**>(ptr);
            int width = 0, height = 0;
            // Without an editor, or when the editor reports no size, the host gets a null rect and
            // 0.
            if (editor == nullptr || !editor->getSize(width, height)) {
                *rect = nullptr;
                return 0;
            }
            // ERect's fields run top, left, bottom, right, so the height goes in bottom and the
            // width in right. The rect is kept in a member because the host keeps the pointer
            // after the call returns.
            editorRect_ = ERect{0, 0, static_cast<int16>(height), static_cast<int16>(width)};
            *rect = &editorRect_;
            return 1;
        }
        case effEditOpen:
            // The host's window arrives in ptr, and value is passed on to the editor as a pointer.
            return editor && editor->open(ptr, reinterpret_cast<void*>(value)) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effEditKeyDown:
            // The key arrives split over index, value and opt; an answer of 1 tells the host the
            // editor used the key.
            return editor && editor->onKeyDown(index, static_cast<int>(value), static_cast<int>(opt)) ? 1 : 0;
        case effEditKeyUp:
            return editor && editor->onKeyUp(index, static_cast<int>(value), static_cast<int>(opt)) ? 1 : 0;
        case effVendorSpecific:
            // Hosts built on JUCE announce their display's scale this way.
            if (index == fourCC('P', 'r', 'e', 'S') && value == fourCC('A', 'e', 'C', 's')) {
                if (editor) editor->setContentScale(opt);
                return 1;
            }
            return 0;
        case effSetEditKnobMode:
            return editor && editor->setKnobMode(static_cast<int>(value)) ? 1 : 0;
        default:
            break;
    }
    // A host closing with the editor still open: the editor (its window and its fallback pump, whose
    // pass may be waiting for the lock below) closes before the lock is taken and anything goes.
    if (opcode == effClose && editor) editor->close();
    // The lock is held until the return for every opcode from here on, effClose included.
    Synth::HostCallLock_c lock(synth);
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen:
            synth.open();
            updateOutputCount();
            return 0;
        case effClose:
            synth.close();
            return 0;
        case effSetProgram:
            // Values outside 0..0x7FFFFFFF become -1 before narrowing, so a 64-bit value such as
            // 0x100000001 cannot wrap to program 1; what -1 means is up to selectProgram.
            synth.selectProgram(static_cast<int>(value < 0 || value > 0x7FFFFFFF ? -1 : value));
            return 0;
        case effGetProgram:
            return synth.getCurrentProgram();
        case effSetProgramName:
            if (text != nullptr) synth.setProgramName(text);
            return 0;
        case effGetProgramName:
            if (text != nullptr) synth.getCurrentProgramName(text);
            return 0;
        case effGetParamLabel:
            synth.getParameterLabel(index, text, kParamStringSizeExt);
            return 0;
        case effGetParamDisplay:
            synth.getParameterDisplay(index, text, kParamStringSizeExt);
            return 0;
        case effGetParamName:
            synth.getParameterName(index, text, kParamStringSizeExt);
            return 0;
        case effSetSampleRate:
            synth.setSampleRate(opt);
            updateOutputCount();
            return 0;
        case effSetBlockSize:
            // Block sizes above the int range are clamped to 0x7FFFFFFF before narrowing; any
            // other value, negative ones included, passes unchanged.
            synth.setBlockSize(static_cast<int>(value > 0x7FFFFFFF ? 0x7FFFFFFF : value));
            return 0;
        case effMainsChanged:
            // A nonzero value switches processing on and zero switches it off; either way the
            // output count is refreshed afterwards.
            if (value != 0)
                synth.resume();
            else
                synth.suspend();
            updateOutputCount();
            return 0;
        case effIdentify:
            return fourCC('N', 'v', 'E', 'f');
        case effGetChunk:
            // index!=0 tells getChunk whether a single program was asked for rather than the bank,
            // as VST 2.4 defines it. The answer is getChunk's result.
            return ptr != nullptr ? synth.getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk: {
            // value is the chunk's size. The output count is refreshed because a loaded chunk may
            // change the channel layout.
            const vst::intptr result = synth.setChunk(ptr, value, index != 0);
            updateOutputCount();
            return result;
        }
        case effCanBeAutomated:
            return 1;
        case effGetNumProgramCategories:
            return 1;
        case effGetProgramNameIndexed:
            // value and index are handed to getProgramNameIndexed in that order, and a true result
            // answers 1.
            return synth.getProgramNameIndexed(static_cast<int>(value), index, text) ? 1 : 0;
        case effConnectInput:
        case effConnectOutput:
            return 1;
        case effGetOutputProperties:
            return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory:
            return kPlugCategSynth;
        case effSetBlockSizeAndSampleRate:
            // Both at once, as the two separate calls would do them.
            synth.setBlockSize(static_cast<int>(value > 0x7FFFFFFF ? 0x7FFFFFFF : value));
            synth.setSampleRate(opt);
            updateOutputCount();
            return 1;
        case effGetEffectName:
            if (text != nullptr) copyText(text, synth.config().productName, kEffectNameSize);
            return 1;
        case effGetVendorString:
            if (text != nullptr) copyText(text, "Morvane", kVendorStringSize);
            return 1;
        case effGetProductString:
            if (text != nullptr) copyText(text, synth.config().productName, kProductStringSize);
            return 1;
        case effGetVendorVersion:
            return synth.getVendorVersion();
        case effCanDo:
            // In VST 2.4, -1 means "cannot do", as opposed to 0, which means "don't know".
            return canDo(text) ? 1 : -1;
        case effIdle:
            synth.idle();
            return 1;
        case effGetVstVersion:
            // 2400 is VST 2.4 in the host's version format.
            return 2400;
        case effGetCurrentMidiProgram:
            return -1;
        case effGetSpeakerArrangement:
            // Both places the host may pass are cleared to null, so the host is given no speaker
            // arrangement.
            if (value != 0) *reinterpret_cast<void**>(value) = nullptr;
            if (ptr != nullptr) *static_cast<void**>(ptr) = nullptr;
            return 0;
        case effSetTotalSampleToProcess:
            // The host's total is echoed back unchanged.
            return value;
        case effGetNumMidiInputChannels:
        case effGetNumMidiOutputChannels:
            return 16;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Audio and parameters

void Vst2Plugin_c::processReplacing(float**, float** outputs, vst::int32 sampleFrames) {
    // The per-block MIDI output count restarts with each block; process differs from
    // processReplacing only in the true passed to render.
    midiOutInBlock_ = 0;
    synth_->render(outputs, sampleFrames, false);
}

void Vst2Plugin_c::process(float**, float** outputs, vst::int32 sampleFrames) {
    midiOutInBlock_ = 0;
    synth_->render(outputs, sampleFrames, true);
}

void Vst2Plugin_c::setParameter(vst::int32 index, float value) { synth_->setParameter(index, value); }

float Vst2Plugin_c::getParameter(vst::int32 index) { return synth_->getParameter(index); }

// ---------------------------------------------------------------------------------------------
// The synth's host

void Vst2Plugin_c::automate(int index, float value) { callHost(vst::audioMasterAutomate, index, 0, nullptr, value); }

void Vst2Plugin_c::beginEdit(int index) { callHost(vst::audioMasterBeginEdit, index); }

void Vst2Plugin_c::endEdit(int index) { callHost(vst::audioMasterEndEdit, index); }

void Vst2Plugin_c::refreshDisplay() { callHost(vst::audioMasterUpdateDisplay); }

bool Vst2Plugin_c::resizeWindow(int width, int height) {
    // The width goes in index and the height in value; a nonzero answer means the host resized the
    // window.
    return callHost(vst::audioMasterSizeWindow, width, height) != 0;
}

// Asked twice, as hosts that forget the first answer expect.
void Vst2Plugin_c::wantMidi() {
    callHost(vst::audioMasterWantMidi, 0, 1);
    callHost(vst::audioMasterWantMidi, 0, 1);
}

HostIdentity_c Vst2Plugin_c::identity() {
    // The buffers are zero-filled and larger than the host string limits, and their last byte is
    // forced to 0 afterwards, so even a host that writes an unterminated string leaves a
    // terminated one.
    char product[320] = {};
    char vendor[320] = {};
    callHost(vst::audioMasterGetProductString, 0, 0, product);
    callHost(vst::audioMasterGetVendorString, 0, 0, vendor);
    product[sizeof product - 1] = 0;
    vendor[sizeof vendor - 1] = 0;
    HostIdentity_c identity;
    identity.product = product;
    identity.vendor = vendor;
    // The vendor version is the callback's integer answer, which is 0 when there is no host.
    identity.version = static_cast<int>(callHost(vst::audioMasterGetVendorVersion));
    return identity;
}

bool Vst2Plugin_c::suppliesIdle() {
    // Only a positive answer means yes; both 0 and -1 count as no.
    return callHost(vst::audioMasterCanDo, 0, 0, const_cast<char*>("supplyIdle")) > 0;
}

bool Vst2Plugin_c::resizesWindows() {
    return callHost(vst::audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow")) > 0;
}

// audioMasterPinConnected answers 0 for a connected pin.
bool Vst2Plugin_c::outputConnected(int channel) {
    return callHost(vst::audioMasterPinConnected, channel, 0) == 0;
}

bool Vst2Plugin_c::transport(TransportInfo_c& info) {
    // The value asks the host to fill in tempo and transport state. The answer is a pointer to the
    // host's VstTimeInfo, or 0 when it has none.
    const vst::intptr answer = callHost(vst::audioMasterGetTime, 0, vst::kVstTempoValid | vst::kVstTransportPlaying);
    if (answer == 0) return false;
    const vst::VstTimeInfo* time = reinterpret_cast<const vst::VstTimeInfo*>(answer);
    info.tempo = time->tempo;
    info.playing = (time->flags & vst::kVstTransportPlaying) != 0;
    return true;
}

// Every message travels in a list of its own; the lists are used in turn, so a host that reads a list
// later in the block still finds it intact.
void Vst2Plugin_c::midiOut(int offset, const std::uint8_t* bytes, int size) {
    // A null or empty message is dropped, and so is any message after kMidiOutSlots have been sent
    // in the current block.
    if (bytes == nullptr || size <= 0 || midiOutInBlock_ >= kMidiOutSlots) return;
    ++midiOutInBlock_;
    MidiOutSlot_c& slot = midiOut_[midiOutNext_];
    // midiOutNext_ keeps running across blocks. If the last block ended after slot 2, the next
    // block starts at slot 3 and wraps to 0 after kMidiOutSlots-1.
    midiOutNext_ = (midiOutNext_ + 1) % kMidiOutSlots;
    vst::VstMidiEvent& e = slot.event;
    std::memset(&e, 0, sizeof e);
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof(vst::VstMidiEvent);
    e.deltaFrames = offset;
    // At most four bytes are taken; a shorter message leaves the rest at the zero written by
    // memset.
    for (int i = 0; i < size && i < 4; ++i) e.midiData[i] = static_cast<char>(bytes[i]);
    slot.list.numEvents = 1;
    slot.list.reserved = 0;
    // The single event goes in events[0], and numEvents 1 tells the host to read no further.
    slot.list.events[0] = reinterpret_cast<vst::VstEvent*>(&e);
    slot.list.events[1] = nullptr;
    callHost(vst::audioMasterProcessEvents, 0, 0, &slot.list);
}

// The process locale is left alone: a plug-in that changes it changes how the host writes its own
// numbers (in its project files, for one). Every text this plug-in formats is locale-independent.
vst::AEffect* createZelkaEffect(vst::HostCallback host) {
    // With nothrow allocation, a lack of memory answers null to the host instead of throwing
    // across the C entry point.
    std::unique_ptr<Zelka_c> synth(new (std::nothrow) Zelka_c());
    if (!synth) return nullptr;
    // When this allocation returns null, no constructor runs, and synth is freed as the unique_ptr
    // leaves scope.
    Vst2Plugin_c* plugin = new (std::nothrow) Vst2Plugin_c(host, std::move(synth));
    return plugin != nullptr ? plugin->getAeffect() : nullptr;
}
