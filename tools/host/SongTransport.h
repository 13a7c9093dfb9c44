// The host's clock while a song plays: a plug-in loaded through this class asks for the time
// (audioMasterGetTime) through it, and gets the song's tempo, quarter-note position, bar start and
// time signature from a tempo map, so that the position keeps counting correctly across tempo
// changes. Every other host call goes to VstHost_c unchanged (and is recorded there).
//
// VstHost_c derives the quarter-note position from the current tempo alone, which is only right
// while the tempo never changes; this class corrects the answer on its way to the plug-in. It
// loads the library itself so that it can hand its own callback to the entry point.
//
// Threads: load, attach and setTempoMap are UI-thread calls; the callback runs on any thread.
// Declare the transport before the LoadedPlugin_c it loads: the plug-in must be closed first.
#pragma once

#include <atomic>
#include <string>

#include "tools/host/LoadedPlugin.h"
#include "tools/host/TempoMap.h"
#include "tools/host/VstHost.h"
#include "vst/Vst2.h"

class SongTransport_c {
public:
    explicit SongTransport_c(VstHost_c& host);
    ~SongTransport_c();
    SongTransport_c(const SongTransport_c&) = delete;
    SongTransport_c& operator=(const SongTransport_c&) = delete;

    // UI thread. Loads the library and creates the instance in `plugin` (which must use our host);
    // error() says what went wrong, with the same words LoadedPlugin_c uses.
    LoadStatus load(LoadedPlugin_c& plugin, const std::string& path);
    // The same with an entry point already in this process (a test's fake plug-in).
    LoadStatus attach(LoadedPlugin_c& plugin, PluginEntry entry);
    const std::string& error() const { return error_; }

    // UI thread, between blocks. The song the clock follows; null hands the host's own answer through.
    // The map must stay alive while it is set.
    void setTempoMap(const TempoMap_c* map) { map_.store(map); }

    // The function handed to the plug-in's entry point. Any thread.
    static vst::intptr callback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                void* ptr, float opt);

private:
    // Audio thread: the host's time answer with the song's position in it. Allocates nothing.
    vst::intptr amend(vst::intptr hostAnswer);

    VstHost_c& host_;
    std::atomic<const TempoMap_c*> map_{nullptr};  // set on the UI thread between blocks, read on the audio thread
    vst::VstTimeInfo info_{};          // audio thread: the record handed to the plug-in
    void* library_ = nullptr;
    std::string error_;
};
