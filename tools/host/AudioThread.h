// The audio side of a host running beside an open editor: a thread that hands the plug-in its MIDI
// list (effProcessEvents, also when empty, as Ardour does) and calls processReplacing in fixed blocks,
// paced to real time, so the editor is tested while the plug-in plays. Optionally it plays a note
// every couple of seconds, so meters and voice displays have something to show.
//
//   AudioThread_c audio(plugin);   // plug-in started: effOpen, rate, block size, resume, prepareAudio
//   audio.start();                 // UI thread
//   ...
//   audio.stop();                  // UI thread; also done by the destructor
#pragma once

#include <atomic>
#include <thread>

#include "tools/host/LoadedPlugin.h"

class AudioThread_c {
public:
    explicit AudioThread_c(LoadedPlugin_c& plugin) : plugin_(plugin) {}
    ~AudioThread_c() { stop(); }
    AudioThread_c(const AudioThread_c&) = delete;
    AudioThread_c& operator=(const AudioThread_c&) = delete;

    // UI thread. The plug-in's buffers must hold blockSize frames (LoadedPlugin_c::prepareAudio).
    bool start(int blockSize = 512, double sampleRate = 44100.0, bool playNotes = false);
    void stop();
    bool running() const { return thread_.joinable(); }

    long long blocks() const { return blocks_.load(); }          // any thread
    double cpuSeconds() const { return cpuMicros_.load() * 1e-6; }  // the audio thread's own CPU time

private:
    void loop(int blockSize, double sampleRate, bool playNotes);  // audio thread

    LoadedPlugin_c& plugin_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> blocks_{0};
    std::atomic<long long> cpuMicros_{0};
};
