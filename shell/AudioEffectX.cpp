/*
 * Wraps the AEffect record the host holds. Static entry functions find the object through the
 * record's object field and forward each host call to a virtual method, so subclasses see only
 * ordinary member calls. Audio entries and effProcessEvents run inside an AudioCall_c, which marks
 * the thread as the audio thread for that call. Calls back into the host go through callHost: from
 * the audio thread it lets only the time and MIDI output through, and it holds notifications made
 * on the plug-in's own threads in waitingCalls_. These go out at the start of the host's next
 * dispatcher call on one of its own threads, through onHostCall. effClose ends with the object
 * deleting itself.
 */
#include "shell/AudioEffectX.h"

#include <cstring>

#include "platform/AudioThread.h"
#include "platform/OwnThread.h"

namespace {
// Null for a null record and for a record whose object the destructor cleared, so every entry then
// does nothing.
AudioEffectX* self(vst::AEffect* e) { return e ? static_cast<AudioEffectX*>(e->object) : nullptr; }

// What a thread of ours may leave for the host's next call: these change nothing we wait for.
bool isNotification(vst::int32 opcode) {
    return opcode == vst::audioMasterAutomate || opcode == vst::audioMasterBeginEdit ||
           opcode == vst::audioMasterEndEdit || opcode == vst::audioMasterUpdateDisplay ||
           opcode == vst::audioMasterSizeWindow || opcode == vst::audioMasterIOChanged;
}

// Marks the calling thread as the audio thread for the length of one host audio call.
class AudioCall_c {
public:
    // The destructor leaves the audio call on every way out of the entry's scope, early returns
    // included.
    AudioCall_c() { platform::enterAudioCall(); }
    ~AudioCall_c() { platform::leaveAudioCall(); }
    AudioCall_c(const AudioCall_c&) = delete;
    AudioCall_c& operator=(const AudioCall_c&) = delete;
};
}  // namespace

AudioEffectX::AudioEffectX(vst::HostCallback host, int numPrograms, int numParams) : host_(host) {
    // The whole record is zeroed first, so every field not set below starts at 0. The defaults are
    // two outputs and no inputs, which setNumInputs, setNumOutputs and setFlag can change later.
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = vst::kEffectMagic;
    effect_.dispatcher = &dispatchEntry;
    effect_.process = &processEntry;
    effect_.setParameter = &setParameterEntry;
    effect_.getParameter = &getParameterEntry;
    effect_.numPrograms = numPrograms;
    effect_.numParams = numParams;
    effect_.numInputs = 0;
    effect_.numOutputs = 2;
    effect_.flags = vst::effFlagsCanReplacing;
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.version = 1;
    effect_.processReplacing = &processReplacingEntry;
    effect_.processDoubleReplacing = &processDoubleEntry;
}

// A call that reaches an entry after destruction then finds no object and answers 0.
AudioEffectX::~AudioEffectX() { effect_.object = nullptr; }

bool AudioEffectX::onHostUiThread() { return !platform::onAudioThread() && !platform::onOwnThread(); }

vst::intptr AudioEffectX::callHost(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
    // These two opcodes reach the host from any thread; every other opcode is screened first.
    if (opcode != vst::audioMasterGetTime && opcode != vst::audioMasterProcessEvents) {
        // From the audio thread the host is asked only for the time and handed MIDI output.
        if (platform::refuseOnAudioThread("a host call other than GetTime and ProcessEvents")) return 0;
        // On a thread of ours, notifications are kept for later and questions are not asked;
        // either way the answer is 0.
        if (platform::onOwnThread()) {
            if (isNotification(opcode))
                waitingCalls_.keep({opcode, index, value, opt}, vst::audioMasterAutomate, vst::audioMasterUpdateDisplay,
                                   vst::audioMasterSizeWindow);
            return 0;
        }
    }
    return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

void AudioEffectX::updateHostDisplay() {
    // From the audio thread or a thread of ours, only a flag is set, and deliverHostCalls sends
    // the refresh later.
    if (onHostUiThread())
        callHost(vst::audioMasterUpdateDisplay);
    else
        waitingCalls_.markDisplayChanged();
}

void AudioEffectX::deliverHostCalls() {
    // On any other thread nothing is sent, and the waiting calls stay for a later call from a host
    // thread.
    if (!host_ || !onHostUiThread()) return;
    waitingCalls_.deliver(
        [this](const HostCallQueue_c::Call_c& c) { host_(&effect_, c.opcode, c.index, c.value, nullptr, c.opt); },
        vst::audioMasterUpdateDisplay);
}

void AudioEffectX::setFlag(vst::int32 flag, bool on) {
    if (on)
        effect_.flags |= flag;
    else
        effect_.flags &= ~flag;
}

vst::intptr AudioEffectX::dispatchEntry(vst::AEffect* e, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                        void* ptr, float opt) {
    AudioEffectX* object = self(e);
    if (object == nullptr) return 0;
    if (opcode == vst::effClose) {
        // The host frees nothing of ours: close, then the object goes with the record.
        object->dispatcher(opcode, index, value, ptr, opt);
        delete object;
        return 0;
    }
    if (opcode == vst::effProcessEvents) {
        // The host sends events on the audio thread, so no waiting calls are delivered here.
        AudioCall_c call;
        return object->dispatcher(opcode, index, value, ptr, opt);
    }
    // A call on one of the host's threads: what our threads left for the host goes first.
    if (onHostUiThread()) object->onHostCall();
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffectX::processEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames) {
    AudioCall_c call;
    if (AudioEffectX* object = self(e)) object->process(inputs, outputs, sampleFrames);
}

void AudioEffectX::processReplacingEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames) {
    AudioCall_c call;
    if (AudioEffectX* object = self(e)) object->processReplacing(inputs, outputs, sampleFrames);
}

// Double-precision processing does nothing and leaves the buffers as they are.
void AudioEffectX::processDoubleEntry(vst::AEffect*, double**, double**, vst::int32) {}

void AudioEffectX::setParameterEntry(vst::AEffect* e, vst::int32 index, float value) {
    if (AudioEffectX* object = self(e)) object->setParameter(index, value);
}

// Parameter entries are not marked as audio calls, since hosts call them from either thread; with
// no object the value is 0.
float AudioEffectX::getParameterEntry(vst::AEffect* e, vst::int32 index) {
    AudioEffectX* object = self(e);
    return object ? object->getParameter(index) : 0.0f;
}
