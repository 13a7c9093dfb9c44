// The host-facing object: owns the AEffect record and routes the host's calls to virtual methods.
#pragma once

#include "shell/HostCallQueue.h"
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
    // Calls into the host; any of them answers 0 when there is no host callback. The host is called
    // only on its own threads: from the audio thread only for the time and MIDI output; on a thread of
    // ours a notification (automation, begin and end of an edit, display refresh, window size) waits
    // for the host's next call (deliverHostCalls) and answers 0, and a question answers 0.
    vst::intptr callHost(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);
    // The host's display is refreshed (audioMasterUpdateDisplay): at once on a host thread that is not
    // the audio thread, else at the host's next call. Any thread.
    void updateHostDisplay();
    // Hands the notifications that waited to the host. A host thread other than the audio thread.
    void deliverHostCalls();
    // Every dispatcher call on one of the host's threads, before it is handled (not effProcessEvents,
    // not effClose): here, what waited for the host goes to it.
    virtual void onHostCall() { deliverHostCalls(); }
    // True where the host may be called with anything: not the audio thread, not a thread of ours.
    static bool onHostUiThread();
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
    HostCallQueue_c waitingCalls_;
};
