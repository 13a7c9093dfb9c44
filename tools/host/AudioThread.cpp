/*
 * Runs the plug-in's block loop on its own thread. Each pass may place a note-on or note-off at
 * its exact frame, hands over the MIDI list, renders one block and updates the block count and the
 * thread's CPU time. It then sleeps until the block's real-time due point. start refuses while
 * running or when the buffers hold less than a block; stop sets the flag and joins.
 */
#include "tools/host/AudioThread.h"

#include <chrono>

#include "tools/host/CpuUsage.h"

bool AudioThread_c::start(int blockSize, double sampleRate, bool playNotes) {
    // Buffers prepared for fewer frames than blockSize would be overrun, so start refuses instead
    // of running.
    if (running() || !plugin_.loaded() || blockSize <= 0 || sampleRate <= 0.0 || plugin_.outputs().frames() < blockSize) {
        return false;
    }
    stop_ = false;
    blocks_ = 0;
    thread_ = std::thread([this, blockSize, sampleRate, playNotes] { loop(blockSize, sampleRate, playNotes); });
    return true;
}

void AudioThread_c::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AudioThread_c::loop(int blockSize, double sampleRate, bool playNotes) {
    VstHost_c::markHostThread();
    using Clock = std::chrono::steady_clock;
    // e.g. 512 frames at 44100 Hz: about 11.6 ms per block.
    const auto blockTime = std::chrono::duration<double>(blockSize / sampleRate);
    const long long framesPerNote = static_cast<long long>(sampleRate);  // a note on each two seconds, one second long
    long long frame = 0;
    bool noteHeld = false;
    Clock::time_point start = Clock::now();
    long long paced = 0;  // blocks since `start`
    while (!stop_.load()) {
        if (playNotes) {
            // A change of the note state falls into this block: place it at its exact frame.
            const long long next = (frame / framesPerNote + 1) * framesPerNote;
            if (next < frame + blockSize) {
                const int offset = static_cast<int>(next - frame);
                if (noteHeld) {
                    plugin_.midi().noteOff(offset, 0, 60);
                } else {
                    plugin_.midi().noteOn(offset, 0, 60, 100);
                }
                noteHeld = !noteHeld;
            }
        }
        plugin_.sendMidi();
        plugin_.processReplacing(blockSize);
        frame += blockSize;
        ++blocks_;
        cpuMicros_ = static_cast<long long>(CpuUsage_c::threadCpuSeconds() * 1e6);
        ++paced;
        const Clock::time_point due =
            start + std::chrono::duration_cast<Clock::duration>(blockTime * static_cast<double>(paced));
        if (Clock::now() - due > std::chrono::seconds(1)) {
            // Far behind (a stopped debugger, a loaded machine): start the pacing again from now.
            start = Clock::now();
            paced = 0;
        } else {
            std::this_thread::sleep_until(due);
        }
    }
    // A note still held when the loop stops is released at frame 0 of one more MIDI list, with no
    // processReplacing after it.
    if (noteHeld) {
        plugin_.midi().noteOff(0, 0, 60);
        plugin_.sendMidi();
    }
}
