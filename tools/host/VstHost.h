// The host side of the VST 2.4 interface: the callback a plug-in calls (audioMaster...), its answers
// (from HostConfig_c), the transport it reports and the record of every call (CallRecorder_c).
//
// The song position (quarter notes, bar start) follows the configured tempo and time signature, which
// is only right while they never change; while a song plays, give the host its tempo map and the
// position, tempo, bar start and time signature come from the map instead.
#pragma once

#include <atomic>

#include "tools/host/CallRecorder.h"
#include "tools/host/HostConfig.h"
#include "vst/Vst2.h"

class TempoMap_c;

// Carries out audioMasterSizeWindow for an open editor: the plug-in asks the host to make the editor's
// window width x height. Called on the thread the plug-in asks from (its editor's GUI thread).
class SizeWindowListener_c {
public:
    virtual ~SizeWindowListener_c() = default;
    virtual bool sizeWindow(int width, int height) = 0;
};

class VstHost_c {
public:
    VstHost_c();
    ~VstHost_c();
    VstHost_c(const VstHost_c&) = delete;
    VstHost_c& operator=(const VstHost_c&) = delete;

    // UI thread: change before loading a plug-in or between calls.
    HostConfig_c& config() { return config_; }
    const HostConfig_c& config() const { return config_; }
    CallRecorder_c& recorder() { return recorder_; }
    const CallRecorder_c& recorder() const { return recorder_; }

    // The function handed to the plug-in's entry point. Any thread. Finds its host as the one loading
    // on this thread, else through AEffect::user (when that is a live host), else the latest host.
    static vst::intptr callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                void* ptr, float opt);

    // Answers one call. Any thread; allocates nothing.
    vst::intptr answer(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr,
                       float opt);

    // Transport. samplePosition moves on by the frames of each processed block while playing.
    void advance(int frames);  // audio thread, after each block
    void setSamplePosition(double position) { samplePosition_ = position; }
    double samplePosition() const { return samplePosition_; }
    const vst::VstTimeInfo& lastTimeInfo() const { return timeInfo_; }
    // UI thread, between blocks. The song the reported time follows; null goes back to the configured
    // tempo and time signature. The map must stay alive while it is set.
    void setTempoMap(const TempoMap_c* map) { tempoMap_.store(map); }
    // UI thread. Who resizes the editor's window on audioMasterSizeWindow; null: the call is only
    // answered (1) and recorded. The listener must outlive its registration.
    void setSizeWindowListener(SizeWindowListener_c* listener) { sizeWindowListener_.store(listener); }

    // The entry point of a plug-in being loaded on this thread calls back before AEffect::user is set.
    // UI thread (LoadedPlugin_c brackets the entry call with these).
    static void beginLoading(VstHost_c* host);
    static void endLoading();

    // Marks the calling thread as inside an audio call (processReplacing / processEvents), so the
    // recorder can tell audio-thread calls apart. Audio thread.
    static void enterAudioCall();
    static void leaveAudioCall();
    static bool inAudioCall();
    // The host's own threads (the one that loads plug-ins, its GUI and audio threads) mark themselves:
    // a plug-in may call the host only there. Calls from any other thread are recorded as foreign.
    static void markHostThread();
    static bool onHostThread();

private:
    vst::intptr fillTimeInfo(vst::intptr requestMask);
    vst::intptr canDo(const char* text) const;
    vst::intptr pinConnected(vst::int32 pin) const;

    HostConfig_c config_;
    CallRecorder_c recorder_;
    vst::VstTimeInfo timeInfo_{};  // audio thread: the record handed to the plug-in
    std::atomic<const TempoMap_c*> tempoMap_{nullptr};  // set on the UI thread between blocks, read on the audio thread
    std::atomic<SizeWindowListener_c*> sizeWindowListener_{nullptr};  // set on the UI thread, read on the editor's thread
    double samplePosition_ = 0.0;
    bool lastPlaying_ = false;
    bool reportedTransport_ = false;
};
