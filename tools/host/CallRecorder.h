// Records every call a plug-in makes into the host callback, so tests can assert on them.
// Storage is preallocated: recording from the audio thread allocates nothing.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "vst/Vst2.h"

// One recorded host callback call.
struct HostCall_c {
    vst::int32 opcode = 0;
    vst::int32 index = 0;
    vst::intptr value = 0;
    float opt = 0.0f;
    bool fromAudioThread = false;  // made while the host was inside processReplacing/processEvents
    bool fromForeignThread = false;  // made on a thread the host never called the plug-in from
    char text[64] = {};            // the string argument of audioMasterCanDo (cut to 63 characters)
};

class CallRecorder_c {
public:
    static constexpr int kLogCapacity = 4096;     // the most recent calls kept in order
    static constexpr int kMidiCapacity = 4096;    // MIDI events the plug-in sent out
    static constexpr int kOpcodeSlots = 64;       // opcodes 0..63 counted; others count as one

    CallRecorder_c();

    // Any thread. Never allocates.
    void record(const HostCall_c& call);
    void recordEventsOut(const vst::VstEvents* events);

    // UI thread (snapshots allocate).
    int count(vst::int32 opcode) const;
    int total() const;
    std::vector<HostCall_c> calls() const;
    std::vector<HostCall_c> calls(vst::int32 opcode) const;
    std::vector<vst::VstMidiEvent> midiOut() const;
    int sysExOutCount() const;
    int droppedCalls() const;  // calls that no longer fit into the log
    // Calls a host must never get: from a thread that is not one of the host's, or from its audio
    // thread other than for the time and MIDI output (they are still in calls()).
    std::vector<HostCall_c> strayCalls() const;
    void clear();

private:
    void lock() const;
    void unlock() const;

    mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;  // short spin guard for the log and MIDI store
    std::unique_ptr<std::atomic<int>[]> counts_;         // kOpcodeSlots + 1 entries
    std::atomic<int> total_{0};
    std::unique_ptr<HostCall_c[]> log_;
    long long logWritten_ = 0;
    std::unique_ptr<vst::VstMidiEvent[]> midi_;
    int midiCount_ = 0;
    int sysExCount_ = 0;
};
