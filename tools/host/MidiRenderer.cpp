/*
 * Renders a parsed song through a loaded plug-in, block by block. songFrames() converts the song's
 * end to samples through a TempoMap_c and adds the tail. render() first checks the plug-in and the
 * settings, converts every event tick to a sample, and starts the plug-in. Its loop then fills the
 * plug-in's MIDI list with the events due in each block, sets the host's tempo and time signature,
 * and processes the block. It measures the samples and hands the block to the sink. Afterwards, or
 * when the sink stops it, the plug-in is suspended and the host's tempo map cleared.
 */
#include "tools/host/MidiRenderer.h"

#include <algorithm>
#include <cmath>

#include "tools/host/TempoMap.h"

namespace {

// One event of the song at its sample time.
struct TimedEvent {
    long long sample = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// Output channels beyond this many are neither measured nor passed to the sink.
constexpr int kMaxChannels = 64;

}  // namespace

MidiRenderer_c::MidiRenderer_c(LoadedPlugin_c& plugin) : plugin_(plugin) {}

bool MidiRenderer_c::fail(const std::string& message) {
    error_ = message;
    return false;
}

long long MidiRenderer_c::songFrames(const MidiFile_c& song, const RenderSettings_c& settings) {
    const TempoMap_c map(song);
    long long end = map.sampleAtTick(song.endTick(), settings.sampleRate);
    // At least one sample past the last event, so that event still falls inside a block: end tick
    // at sample 0 and last event at sample 100 give 101.
    if (!song.events().empty()) end = std::max(end, map.sampleAtTick(song.events().back().tick, settings.sampleRate) + 1);
    const double tail = std::max(settings.tailSeconds, 0.0);
    // A negative tail counts as none; 2 s at 44100 Hz adds 88200 frames.
    return end + std::llround(tail * settings.sampleRate);
}

bool MidiRenderer_c::render(const MidiFile_c& song, const RenderSettings_c& settings, const BlockSink& sink,
                            const ProgressSink& progress) {
    error_.clear();
    report_ = RenderReport_c{};
    vst::AEffect* effect = plugin_.effect();
    if (effect == nullptr) return fail("no plug-in is loaded");
    if (effect->processReplacing == nullptr || (effect->flags & vst::effFlagsCanReplacing) == 0) {
        return fail("the plug-in cannot render (no processReplacing)");
    }
    if (effect->numOutputs < 1) return fail("the plug-in has no audio outputs");
    // Written as a negated range check so that a NaN rate fails too.
    if (!(settings.sampleRate >= 1000.0 && settings.sampleRate <= 768000.0)) return fail("the sample rate is out of range");
    if (settings.blockSize < 1 || settings.blockSize > RenderSettings_c::kMaxBlockSize) {
        return fail("the block size must be 1.." + std::to_string(RenderSettings_c::kMaxBlockSize));
    }
    for (const auto& [index, value] : settings.parameters) {
        if (index < 0 || index >= effect->numParams) {
            return fail("no parameter " + std::to_string(index) + " (the plug-in has " + std::to_string(effect->numParams) + ")");
        }
        // Negated for the same reason: a NaN value is refused.
        if (!(value >= 0.0f && value <= 1.0f)) return fail("parameter values are normalized: 0..1");
    }
    // A negative program means none is selected, so only the upper bound is checked.
    if (settings.program >= effect->numPrograms) {
        return fail("no program " + std::to_string(settings.program) + " (the plug-in has " +
                    std::to_string(effect->numPrograms) + ")");
    }

    const double rate = settings.sampleRate;
    const TempoMap_c map(song);
    const long long total = songFrames(song, settings);
    // The limit in samples depends on the rate: at 48000 Hz it is 172800000 frames.
    if (static_cast<double>(total) > RenderSettings_c::kMaxSeconds * rate) {
        return fail("the song lasts " + std::to_string(static_cast<long long>(total / rate)) + " s; the limit is " +
                    std::to_string(static_cast<long long>(RenderSettings_c::kMaxSeconds)) + " s");
    }
    std::vector<TimedEvent> events;
    events.reserve(song.events().size());
    for (const MidiFileEvent_c& e : song.events()) {
        // Each tick becomes a sample once, before any block, in the song's order.
        events.push_back({map.sampleAtTick(e.tick, rate), e.status, e.data1, e.data2});
    }
    report_.events = static_cast<int>(events.size());
    const int channels = std::min<int>(effect->numOutputs, kMaxChannels);
    report_.channels = channels;

    // The usual host order, then the parameters the caller asked for.
    VstHost_c& host = plugin_.host();
    plugin_.open();
    plugin_.setSampleRate(static_cast<float>(rate));
    plugin_.setBlockSize(settings.blockSize);
    plugin_.resume();
    // Program changes may be applied on the plug-in's idle side: idle calls until it reports the program.
    if (settings.program >= 0 && !plugin_.selectProgram(settings.program)) {
        plugin_.suspend();
        return fail("the plug-in does not report program " + std::to_string(settings.program) + " after effSetProgram");
    }
    if (!settings.presetChunk.empty()) plugin_.setChunk(settings.presetChunk, true);
    for (const auto& [index, value] : settings.parameters) plugin_.setParameter(index, value);
    plugin_.prepareAudio(settings.blockSize);
    plugin_.midi().clear();
    // The host reads this local map while the blocks run, so the pointer is cleared again after
    // the loop, before map goes out of scope.
    host.setTempoMap(&map);
    host.config().transportPlaying = true;
    host.setSamplePosition(0.0);

    AudioBuffers_c& outputs = plugin_.outputs();
    MidiEventList_c& midi = plugin_.midi();
    double sumSquares = 0.0;
    std::size_t next = 0;
    long long position = 0;
    bool ok = true;
    while (position < total) {
        int frames = static_cast<int>(std::min<long long>(settings.blockSize, total - position));
        // Every event whose sample lies in this block, at its offset. A list that fills up ends the
        // block early at the first event that does not fit. When that event shares its sample with
        // events already in the list (more events at one sample than the list holds), it and the rest
        // of its sample wait for the next block, which starts at the next later event.
        int lastOffset = -1;
        while (next < events.size() && events[next].sample < position + frames) {
            const TimedEvent& e = events[next];
            // An event before the block start, held back from an earlier block, goes at offset 0.
            const int offset = static_cast<int>(std::max<long long>(e.sample - position, 0));
            // Full list: for a later event the block ends just before it; for a shared sample the
            // block ends at the next later event. With capacity 2, events at 10, 10, 10, 20 and a
            // 512 block, the third hits the full list at offset 10, so frames becomes 20. That
            // event then goes late at offset 0 of the next block.
            if (midi.size() >= midi.capacity()) {
                if (offset > lastOffset) {
                    frames = offset;
                } else {
                    const long long stuck = std::max(e.sample, position);
                    std::size_t later = next;
                    while (later < events.size() && events[later].sample <= stuck) ++later;
                    if (later < events.size() && events[later].sample < position + frames) {
                        frames = static_cast<int>(events[later].sample - position);
                    }
                }
                break;
            }
            // A sample before the block start means the event was held back by a full list.
            if (e.sample < position) ++report_.lateEvents;
            midi.add(offset, e.status, e.data1, e.data2);
            lastOffset = offset;
            ++next;
        }

        // The tempo and time signature reported for the whole block are those at its first sample.
        const SongPosition_c now = map.positionAt(static_cast<double>(position) / rate);
        host.config().tempo = now.tempo;
        host.config().timeSigNumerator = now.numerator;
        host.config().timeSigDenominator = now.denominator;

        // Outputs are zeroed so a plug-in that writes nothing gives silence, not the previous
        // block.
        outputs.fill(0.0f);
        plugin_.sendMidi();  // also when empty, as hosts do
        plugin_.processReplacing(frames);
        // A failed guard check is recorded, and restoreGuards() resets the guards before the next
        // block.
        if (!outputs.guardsIntact()) {
            report_.wrotePastBlock = true;
            outputs.restoreGuards();
        }
        for (int c = 0; c < channels; ++c) {
            const float* samples = outputs.channel(c);
            for (int i = 0; i < frames; ++i) {
                const float s = samples[i];
                // NaN and infinite samples are counted and left out of peak and the sum of
                // squares, so one bad sample cannot turn the RMS into NaN.
                if (!std::isfinite(s)) {
                    ++report_.nonFinite;
                    continue;
                }
                report_.peak = std::max(report_.peak, static_cast<double>(std::fabs(s)));
                sumSquares += static_cast<double>(s) * s;
            }
        }
        ++report_.blocks;
        position += frames;
        report_.frames = position;
        // The sink gets at most 64 channels of frames samples each; a false return leaves the
        // loop, and the plug-in is still suspended below.
        if (sink && !sink(outputs.pointers(), channels, frames)) {
            ok = fail("the render was stopped while writing its output");
            break;
        }
        if (progress) progress(position, total);
    }

    plugin_.suspend();
    host.setTempoMap(nullptr);
    host.config().transportPlaying = false;
    const double samples = static_cast<double>(report_.frames) * channels;
    // 0 when no frame was rendered, so there is no division by zero.
    report_.rms = samples > 0.0 ? std::sqrt(sumSquares / samples) : 0.0;
    return ok;
}
