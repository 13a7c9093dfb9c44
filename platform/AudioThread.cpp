/*
 * Forwards the audio-call marks to one process-wide thread table and decides what a refusal does:
 * refuseOnAudioThread returns true only on a marked thread, and first prints and aborts when
 * ZELKA_AUDIO_GUARD is exactly "abort".
 */
#include "platform/AudioThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ThreadMarks.h"

namespace platform {
namespace {

ThreadMarks_c audioThreads;

bool abortOnRefusal() {
    // Read once; the environment is not expected to change while the plug-in runs.
    static const bool value = [] {
        const char* v = std::getenv("ZELKA_AUDIO_GUARD");
        return v != nullptr && std::strcmp(v, "abort") == 0;
    }();
    return value;
}

}  // namespace

void enterAudioCall() { audioThreads.enter(); }
void leaveAudioCall() { audioThreads.leave(); }
bool onAudioThread() { return audioThreads.contains(); }

bool refuseOnAudioThread(const char* what) {
    if (!onAudioThread()) return false;
    if (abortOnRefusal()) {
        // A null what prints as "slow work".
        std::fprintf(stderr, "Zelka: %s on the audio thread\n", what != nullptr ? what : "slow work");
        std::abort();
    }
    return true;
}

}  // namespace platform
