/*
 * Renders in this process what the plug-in plays for a given start and events, and compares sample
 * vectors. renderReference sets the host's time in a file-wide struct that the host callback hands
 * out. It then opens the adapter and restores the bank, program and preset in the header's order.
 * Setup events follow, each in its own block with idle calls, then about a second of blocks at the
 * final size. Last, it cuts the recording's events into blocks by frame. compareRenders and
 * firstSound scan the vectors for the largest difference and the first loud sample.
 */
#include "tests/standalone/ReferenceSynth.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "presets/PresetList.h"
#include "shell/CmdBuffer.h"
#include "shell/Zelka.h"
#include "tests/common/VstSynth.h"

namespace {

// The host's time: a tempo, the transport standing (tempo 0: the host tells no time).
vst::VstTimeInfo gTime{};

// The plug-in's whole view of the host: version 2400 and, only while gTime.tempo is positive, a
// pointer to gTime; every other request gets 0.
vst::intptr quietHost(vst::AEffect*, vst::int32 opcode, vst::int32, vst::intptr, void*, float) {
    if (opcode == vst::audioMasterVersion) return 2400;
    if (opcode == vst::audioMasterGetTime && gTime.tempo > 0.0) return reinterpret_cast<vst::intptr>(&gTime);
    return 0;
}

// One block's events (offsets inside the block) through effProcessEvents.
void sendEvents(vst::AEffect* e, const std::vector<vst::VstMidiEvent>& midi) {
    if (midi.empty()) return;
    // The list is built in a byte buffer sized for the header plus one pointer per event; the
    // pointers point into midi, so midi must outlive the dispatch.
    std::vector<unsigned char> storage(sizeof(vst::VstEvents) + midi.size() * sizeof(vst::VstEvent*));
    auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
    list->numEvents = static_cast<vst::int32>(midi.size());
    for (std::size_t i = 0; i < midi.size(); ++i)
        list->events[i] = reinterpret_cast<vst::VstEvent*>(const_cast<vst::VstMidiEvent*>(&midi[i]));
    e->dispatcher(e, vst::effProcessEvents, 0, 0, list, 0.0f);
}

vst::VstMidiEvent midiEvent(const JackTestRig::Event& event, int offset) {
    vst::VstMidiEvent m{};
    m.type = vst::kVstMidiType;
    m.byteSize = sizeof m;
    m.deltaFrames = offset;
    // At most three bytes are copied; a two-byte program change leaves the third byte 0.
    for (std::size_t i = 0; i < event.bytes.size() && i < 3; ++i) m.midiData[i] = static_cast<char>(event.bytes[i]);
    return m;
}

}  // namespace

ReferenceRender renderReference(const ReferenceStart& start, const JackTestRig::Batch& events, int sampleRate,
                                int blockSize, std::uint32_t frames) {
    // Reset on each call so a tempo from an earlier render does not carry over; it stays set after
    // return, and the plug-in reads it while processing.
    gTime = vst::VstTimeInfo{};
    gTime.tempo = start.tempo;
    gTime.sampleRate = sampleRate;
    gTime.timeSigNumerator = 4;
    gTime.timeSigDenominator = 4;
    gTime.flags = vst::kVstTempoValid | vst::kVstTimeSigValid;
    VstSynth<Zelka_c> plugin(&quietHost);
    Zelka_c& synth = plugin.synth();
    vst::AEffect* e = plugin.getAeffect();
    e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    // startBlockSize 0 means the size never changed, so the start runs in blockSize.
    const int startSize = start.startBlockSize > 0 ? start.startBlockSize : blockSize;
    e->dispatcher(e, vst::effSetBlockSize, 0, startSize, nullptr, 0.0f);
    if (!start.bank.empty())
        e->dispatcher(e, vst::effSetChunk, 0, static_cast<vst::intptr>(start.bank.size()),
                      const_cast<unsigned char*>(start.bank.data()), 0.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    // The program's factory bank is beside the program; this process's is the build's.
    synth.presetList().openPresetFolder(ZELKA_FACTORY_BANK, false);
    // The program change is queued as an idle command and the idle call carries it out before any
    // audio block, ahead of the preset chunk below.
    if (start.program >= 0) {
        synth.queueIdleCommand('M', synth.getCurrentInstrument(), start.program, nullptr, nullptr, CmdBuffer_c::Replace);
        e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
    }
    if (!start.preset.empty())
        e->dispatcher(e, vst::effSetChunk, 1, static_cast<vst::intptr>(start.preset.size()),
                      const_cast<unsigned char*>(start.preset.data()), 0.0f);
    // The buffers hold the larger of both sizes so blocks of either size fit.
    const std::size_t largest = static_cast<std::size_t>(std::max(startSize, blockSize));
    std::vector<float> left(largest), right(largest);
    float* outputs[2] = {left.data(), right.data()};
    int size = startSize;
    auto block = [&] { e->processReplacing(e, nullptr, outputs, size); };
    block();
    // Each setup event in a block of its own, then idle calls: a program change takes effect there.
    std::vector<vst::VstMidiEvent> midi;
    for (const JackTestRig::Event& s : start.setup) {
        midi.assign(1, midiEvent(s, 0));
        sendEvents(e, midi);
        block();
        for (int i = 0; i < 4; ++i) e->dispatcher(e, vst::effIdle, 0, 0, nullptr, 0.0f);
    }
    if (size != blockSize) {
        size = blockSize;
        e->dispatcher(e, vst::effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    }
    // Integer division: at 48000 Hz and 256 frames this is 187 blocks, 47872 frames, just under a
    // second.
    for (int b = 0; b < sampleRate / blockSize; ++b) block();

    ReferenceRender render;
    render.left.reserve(frames);
    render.right.reserve(frames);
    std::size_t next = 0;
    // Each pass is one block starting at recording frame start; an event at frame 300 with
    // 256-frame blocks goes into the block at 256 with offset 44, and an event earlier than start
    // gets offset 0.
    for (std::uint32_t start = 0; start < frames; start += static_cast<std::uint32_t>(blockSize)) {
        midi.clear();
        while (next < events.size() && events[next].frame < start + static_cast<std::uint32_t>(blockSize)) {
            midi.push_back(midiEvent(events[next], static_cast<int>(events[next].frame - std::min(events[next].frame, start))));
            ++next;
        }
        sendEvents(e, midi);
        block();
        // The last block may be partial: for 1000 frames in 256-frame blocks the last starts at
        // 768 and keeps 232 samples.
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(blockSize), frames - start);
        render.left.insert(render.left.end(), left.begin(), left.begin() + n);
        render.right.insert(render.right.end(), right.begin(), right.begin() + n);
    }
    return render;
}

RenderDifference compareRenders(const std::vector<float>& leftA, const std::vector<float>& rightA,
                                const std::vector<float>& leftB, const std::vector<float>& rightB,
                                std::uint32_t frames, float tolerance) {
    RenderDifference d;
    // Stops at frames or at the end of either left vector; delta takes the larger of the two
    // channels' differences, and firstFrame is set only once.
    for (std::uint32_t i = 0; i < frames && i < leftA.size() && i < leftB.size(); ++i) {
        const float delta = std::max(std::fabs(leftA[i] - leftB[i]), std::fabs(rightA[i] - rightB[i]));
        if (delta > d.largest) d.largest = delta;
        if (delta > tolerance && d.firstFrame < 0) d.firstFrame = static_cast<long>(i);
    }
    return d;
}

long firstSound(const std::vector<float>& samples, float threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) return static_cast<long>(i);
    return -1;
}
