/*
 * Builds the AEffect record the host calls through, and turns its C function pointers back into
 * calls on the C++ object. Each static entry gets the object back from the record's object field,
 * which the constructor sets and the destructor clears; a null record or a null object makes the
 * entry answer 0 or do nothing. The process entries and effProcessEvents run inside an
 * AudioCallScope_c, which marks the thread as an audio thread for the call. Other dispatcher calls
 * from a thread that is neither the audio thread nor the plug-in's own run onHostCall first.
 */
#include "formats/vst2/AudioEffectX.h"

#include <cstring>

#include "platform/AudioThread.h"
#include "platform/OwnThread.h"

namespace {
AudioEffectX* self(vst::AEffect* e) { return e ? static_cast<AudioEffectX*>(e->object) : nullptr; }
}  // namespace

AudioEffectX::AudioEffectX(vst::HostCallback host, int numPrograms, int numParams) : host_(host) {
    // The record is zeroed first, so every field not set below reads 0, uniqueID among them until
    // setUniqueID is called.
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = vst::kEffectMagic;
    effect_.dispatcher = &dispatchEntry;
    effect_.process = &processEntry;
    effect_.setParameter = &setParameterEntry;
    effect_.getParameter = &getParameterEntry;
    effect_.numPrograms = numPrograms;
    effect_.numParams = numParams;
    effect_.numInputs = 0;
    // The defaults are no inputs and one stereo pair out; subclasses change them with setNumInputs
    // and setNumOutputs.
    effect_.numOutputs = 2;
    effect_.flags = vst::effFlagsCanReplacing;
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.version = 1;
    effect_.processReplacing = &processReplacingEntry;
    effect_.processDoubleReplacing = &processDoubleEntry;
}

AudioEffectX::~AudioEffectX() { effect_.object = nullptr; }

vst::intptr AudioEffectX::callHost(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
    // From the audio thread the host is asked only for the time and handed MIDI output.
    if (opcode != vst::audioMasterGetTime && opcode != vst::audioMasterProcessEvents &&
        platform::refuseOnAudioThread("a host call other than GetTime and ProcessEvents"))
        return 0;
    // The host is handed this object's own record, so it can tell which instance is calling; with
    // no callback every request answers 0.
    return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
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
        // Deleting the object also frees effect_, the record e points to, so nothing may touch e
        // or object after this line.
        delete object;
        return 0;
    }
    if (opcode == vst::effProcessEvents) {
        // Only effProcessEvents is marked as an audio call here; the other opcodes keep the
        // calling thread's state.
        platform::AudioCallScope_c call;
        return object->dispatcher(opcode, index, value, ptr, opt);
    }
    // A call on one of the host's UI-side threads: what waited for the host goes first.
    if (!platform::onAudioThread() && !platform::onOwnThread()) object->onHostCall();
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffectX::processEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames) {
    platform::AudioCallScope_c call;
    // Inputs are passed through untouched; what happens to them is the subclass's concern.
    if (AudioEffectX* object = self(e)) object->process(inputs, outputs, sampleFrames);
}

void AudioEffectX::processReplacingEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames) {
    platform::AudioCallScope_c call;
    if (AudioEffectX* object = self(e)) object->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffectX::processDoubleEntry(vst::AEffect*, double**, double**, vst::int32) {}

void AudioEffectX::setParameterEntry(vst::AEffect* e, vst::int32 index, float value) {
    if (AudioEffectX* object = self(e)) object->setParameter(index, value);
}

float AudioEffectX::getParameterEntry(vst::AEffect* e, vst::int32 index) {
    AudioEffectX* object = self(e);
    return object ? object->getParameter(index) : 0.0f;
}
