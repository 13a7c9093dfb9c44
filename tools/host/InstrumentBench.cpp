/*
 * Benchmarks an instrument plug-in by rendering a chord that is struck, held and released once per
 * retrigger period. run first validates the settings against the plug-in and fails without
 * touching it on any mismatch. It then opens, configures and resumes the plug-in, optionally
 * selects a program, and loops over fixed-size blocks. Each block schedules the note-ons and
 * note-offs that fall inside it, sends them, and times only the processReplacing call, using both
 * thread CPU time and steady_clock wall time. It then scans the output for its peak and for
 * non-finite samples, and the result's rates are derived after the plug-in is suspended.
 */
#include "tools/host/InstrumentBench.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/host/CpuUsage.h"

namespace {

// A wide C major ninth voicing, low to high; more voices than this take free keys from C1 up.
constexpr int kVoicing[] = {36, 43, 48, 52, 55, 59, 62, 64, 67, 71, 74, 76, 79, 83, 86, 88};
// Used for every note-on.
constexpr int kVelocity = 100;

}  // namespace

// Takes a prefix of kVoicing, then fills upward from key 24 while skipping keys already used. For
// 18 voices that gives the 16 voicing notes plus 24 and 25. There are 88 free keys from 24 to 127
// besides the voicing, so every count up to kMaxVoices is reached, and 0 or less gives an empty
// list.
std::vector<int> InstrumentBench_c::chordNotes(int voices) {
    voices = std::clamp(voices, 0, kMaxVoices);
    std::vector<int> notes;
    for (int note : kVoicing) {
        if (static_cast<int>(notes.size()) >= voices) break;
        notes.push_back(note);
    }
    for (int note = 24; static_cast<int>(notes.size()) < voices && note < 128; ++note) {
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }
    return notes;
}

bool InstrumentBench_c::run(LoadedPlugin_c& plugin, const BenchSettings_c& settings, BenchResult_c& result,
                            std::string& error) {
    // Reset first, so a failed run leaves default values.
    result = BenchResult_c{};
    vst::AEffect* effect = plugin.effect();
    if (effect == nullptr) {
        error = "no plug-in is loaded";
        return false;
    }
    // Both the function pointer and the flag are required.
    if (effect->processReplacing == nullptr || (effect->flags & vst::effFlagsCanReplacing) == 0) {
        error = "the plug-in cannot render (no processReplacing)";
        return false;
    }
    if (effect->numOutputs < 1) {
        error = "the plug-in has no audio outputs";
        return false;
    }
    // Written negated so a NaN length is rejected too.
    if (!(settings.seconds > 0.0 && settings.seconds <= kMaxSeconds)) {
        error = "the length must be more than 0 and at most " + std::to_string(static_cast<int>(kMaxSeconds)) + " seconds";
        return false;
    }
    if (settings.voices < 1 || settings.voices > kMaxVoices) {
        error = "the number of voices must be 1.." + std::to_string(kMaxVoices);
        return false;
    }
    // Any negative program means keep the current one; with numPrograms 0, even program 0 is
    // rejected.
    if (settings.program >= 0 && settings.program >= effect->numPrograms) {
        error = "no program " + std::to_string(settings.program) + " (the plug-in has " +
                std::to_string(effect->numPrograms) + ")";
        return false;
    }
    // The negated rate test rejects NaN, and a retrigger longer than the gap guarantees a positive
    // hold time.
    if (settings.blockSize < 1 || settings.blockSize > kMaxBlockSize || !(settings.sampleRate >= 1000.0) ||
        !(settings.retriggerSeconds > settings.gapSeconds) || settings.gapSeconds < 0.0) {
        error = "bad block size, sample rate or retrigger timing";
        return false;
    }

    const double rate = settings.sampleRate;
    const std::vector<int> notes = chordNotes(settings.voices);
    // Example: 60 s at 44100 Hz gives 2,646,000 frames.
    const long long total = std::llround(settings.seconds * rate);
    // The notes are held for `held` samples of every `period`; releasing before the next strike keeps
    // each period's note-offs ahead of the next note-ons.
    const long long period = std::max<long long>(2, std::llround(settings.retriggerSeconds * rate));
    const long long held =
        std::clamp<long long>(std::llround((settings.retriggerSeconds - settings.gapSeconds) * rate), 1, period - 1);

    // The order is open, rate, block size, resume, then the settle idles, all before any program
    // change.
    plugin.open();
    plugin.setSampleRate(static_cast<float>(rate));
    plugin.setBlockSize(settings.blockSize);
    plugin.resume();
    for (int i = 0; i < settings.settleIdles; ++i) plugin.idle();
    // On failure the plug-in is suspended again but stays open.
    if (settings.program >= 0 && !plugin.selectProgram(settings.program)) {
        plugin.suspend();
        error = "the plug-in does not report program " + std::to_string(settings.program) + " after effSetProgram and " +
                std::to_string(LoadedPlugin_c::kProgramIdles) + " idle calls";
        return false;
    }
    // Records the program the plug-in actually reports, which is the starting one when none was
    // asked for.
    result.program = static_cast<int>(plugin.getProgram());
    result.programName = plugin.programName().text;
    // Buffers are sized for one block, and any stale MIDI is dropped so the first block starts
    // clean with the transport at 0.
    plugin.prepareAudio(settings.blockSize);
    plugin.midi().clear();
    plugin.host().config().transportPlaying = true;
    plugin.host().setSamplePosition(0.0);

    using Clock = std::chrono::steady_clock;
    Clock::duration wall{};
    double processing = 0.0;
    MidiEventList_c& midi = plugin.midi();
    AudioBuffers_c& outputs = plugin.outputs();
    // Only channels present both in the record and in the buffers are scanned.
    const int outputChannels = std::min(effect->numOutputs, outputs.channels());
    for (long long position = 0; position < total;) {
        // The last block may be shorter than blockSize.
        const int frames = static_cast<int>(std::min<long long>(settings.blockSize, total - position));
        // Strikes and releases that fall into this block (periods start at multiples of `period`).
        for (long long start = position / period * period; start < position + frames; start += period) {
            const long long release = start + held;
            // A start before the block means that strike was already sent in an earlier block.
            if (start >= position) {
                // Offsets are relative to the block start; all notes of a strike share one frame.
                for (int note : notes) midi.noteOn(static_cast<int>(start - position), 0, note, kVelocity);
            }
            if (release >= position && release < position + frames) {
                for (int note : notes) midi.noteOff(static_cast<int>(release - position), 0, note);
            }
        }
        // Sent before every block, even when empty; sendMidi clears the list, and it is not timed.
        plugin.sendMidi();
        const double cpuBegin = CpuUsage_c::threadCpuSeconds();
        const Clock::time_point begin = Clock::now();
        // frames never exceeds blockSize, so the prepared buffers are large enough.
        plugin.processReplacing(frames);
        wall += Clock::now() - begin;
        processing += CpuUsage_c::threadCpuSeconds() - cpuBegin;
        for (int c = 0; c < outputChannels; ++c) {
            const float* samples = outputs.channel(c);
            for (int i = 0; i < frames; ++i) {
                // Non-finite samples are counted and kept out of the peak.
                if (!std::isfinite(samples[i])) {
                    ++result.nonFinite;
                } else {
                    result.peak = std::max(result.peak, static_cast<double>(std::fabs(samples[i])));
                }
            }
        }
        position += frames;
        result.frames = position;
    }
    // Suspended but not closed; the transport flag is reset afterwards.
    plugin.suspend();
    plugin.host().config().transportPlaying = false;

    result.audioSeconds = static_cast<double>(result.frames) / rate;
    result.processSeconds = processing;
    result.wallSeconds = std::chrono::duration<double>(wall).count();
    // Stays 0 when no CPU time was measured. Example: 60 s of audio in 1.5 s of CPU gives 40.
    if (result.processSeconds > 0.0) result.realTimeFactor = result.audioSeconds / result.processSeconds;
    const double voiceSamples = static_cast<double>(result.frames) * static_cast<double>(notes.size());
    // Example: 1.5 s of CPU over 2,646,000 frames × 8 voices gives about 70.9 ns.
    if (voiceSamples > 0.0) result.nsPerVoiceSample = result.processSeconds * 1e9 / voiceSamples;
    return true;
}
