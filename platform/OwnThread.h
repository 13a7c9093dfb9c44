// Which threads are the plug-in's own (the shared timer thread, the editor's fallback pump): the host
// never called us there, so the host must not be called from there either. Work such a thread does
// for the host (an edit to report, a display to refresh) waits for the next call the host makes on
// one of its own threads.
//
// Allocation-free and lock-free: a fixed table of thread slots, as for the audio threads. Any thread.
#pragma once

namespace platform {

// The calling thread starts / stops being one of ours (a thread marks itself at its start and
// unmarks itself before it ends; nesting counts).
void enterOwnThread();
void leaveOwnThread();
// True on a thread the plug-in started.
bool onOwnThread();

// Marks the calling thread as one of ours for the length of a scope.
class OwnThreadScope_c {
public:
    OwnThreadScope_c() { enterOwnThread(); }
    ~OwnThreadScope_c() { leaveOwnThread(); }
    OwnThreadScope_c(const OwnThreadScope_c&) = delete;
    OwnThreadScope_c& operator=(const OwnThreadScope_c&) = delete;
};

}  // namespace platform
