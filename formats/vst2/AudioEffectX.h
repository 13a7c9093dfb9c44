// The VST 2.4 host-facing object: owns the AEffect record and routes the host's calls to virtual
// methods; the audio calls mark the calling thread as an audio thread for their length.
#pragma once

#include "vst/Vst2.h"

class AudioEffectX {
public:
    AudioEffectX(vst::HostCallback host, int numPrograms, int numParams);
    virtual ~AudioEffectX();
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    vst::AEffect* getAeffect() { return &effect_; }

    // Host entries. dispatcher: UI thread (effProcessEvents: audio thread).
    virtual vst::intptr dispatcher(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) = 0;
    // Audio thread.
    virtual void processReplacing(float** inputs, float** outputs, vst::int32 sampleFrames) = 0;
    virtual void process(float** inputs, float** outputs, vst::int32 sampleFrames) = 0;
    // Any thread (hosts automate from the audio thread as well as from the UI).
    virtual void setParameter(vst::int32 index, float value) = 0;
    virtual float getParameter(vst::int32 index) = 0;

protected:
    // Calls into the host; any of them answers 0 when there is no host callback. From the audio
    // thread only the time and MIDI output are asked (anything else is refused there).
    vst::intptr callHost(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);
    // Every dispatcher call on one of the host's threads that are not its audio thread, before it is
    // handled (not effProcessEvents, not effClose).
    virtual void onHostCall() {}
    void setUniqueID(vst::int32 id) { effect_.uniqueID = id; }
    void setNumInputs(int n) { effect_.numInputs = n; }
    void setNumOutputs(int n) { effect_.numOutputs = n; }
    void setFlag(vst::int32 flag, bool on);
    vst::HostCallback host() const { return host_; }

private:
    static vst::intptr dispatchEntry(vst::AEffect* e, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                     void* ptr, float opt);
    static void processEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames);
    static void processReplacingEntry(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames);
    static void processDoubleEntry(vst::AEffect* e, double** inputs, double** outputs, vst::int32 sampleFrames);
    static void setParameterEntry(vst::AEffect* e, vst::int32 index, float value);
    static float getParameterEntry(vst::AEffect* e, vst::int32 index);

    vst::AEffect effect_{};
    vst::HostCallback host_;
};
