// Which threads are inside an audio call right now, and the guard that keeps slow work off them.
//
// The plug-in marks the host's audio thread on entry to processReplacing, process and processEvents
// and unmarks it on return (enterAudioCall / leaveAudioCall). Work that must never run there (file
// and settings I/O, dialogs and message boxes, host calls other than the time and MIDI output) asks
// refuseOnAudioThread first: on an audio thread it is refused and counted. With the environment
// variable ZELKA_AUDIO_GUARD=abort (the test suite sets it) a refusal also prints what was refused
// and aborts, so a test that strays there fails at once.
//
// Allocation-free and lock-free: a fixed table of thread slots. Any thread.
#pragma once

namespace platform {

void enterAudioCall();
void leaveAudioCall();
// True while the calling thread is inside an audio call of any instance in this process.
bool onAudioThread();

// True (refused) when called on an audio thread; what names the refused work.
bool refuseOnAudioThread(const char* what);

// Marks the calling thread as an audio thread for the length of one host audio call (every format's
// process call and MIDI input).
class AudioCallScope_c {
public:
    AudioCallScope_c() { enterAudioCall(); }
    ~AudioCallScope_c() { leaveAudioCall(); }
    AudioCallScope_c(const AudioCallScope_c&) = delete;
    AudioCallScope_c& operator=(const AudioCallScope_c&) = delete;
};

}  // namespace platform
