/*
 * Counts each host call per opcode with relaxed atomics and keeps the most recent calls in a ring
 * log. The log and the captured outgoing MIDI share one spin guard, so writers on any thread and
 * readers taking snapshots do not interleave. All storage is allocated in the constructor, and
 * recording only copies into it.
 */
#include "tools/host/CallRecorder.h"

#include <cstring>

CallRecorder_c::CallRecorder_c()
    : counts_(new std::atomic<int>[kOpcodeSlots + 1]),
      log_(new HostCall_c[kLogCapacity]),
      midi_(new vst::VstMidiEvent[kMidiCapacity]) {
    clear();
}

// Spins without yielding; the guard is held only across short copies, so an audio-thread writer
// never waits long.
void CallRecorder_c::lock() const {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
}

void CallRecorder_c::unlock() const { busy_.clear(std::memory_order_release); }

void CallRecorder_c::record(const HostCall_c& call) {
    // Opcodes outside 0..63 share the extra slot 64; e.g. opcode 70 and opcode -1 are counted
    // together.
    const int slot = (call.opcode >= 0 && call.opcode < kOpcodeSlots) ? call.opcode : kOpcodeSlots;
    counts_[slot].fetch_add(1, std::memory_order_relaxed);
    total_.fetch_add(1, std::memory_order_relaxed);
    lock();
    // Ring log: with 4096 entries, the 4097th call (logWritten_ 4096) overwrites entry 0.
    log_[logWritten_ % kLogCapacity] = call;
    ++logWritten_;
    unlock();
}

void CallRecorder_c::recordEventsOut(const vst::VstEvents* events) {
    if (events == nullptr) return;
    const int n = events->numEvents;
    lock();
    for (int i = 0; i < n; ++i) {
        const vst::VstEvent* event = events->events[i];
        if (event == nullptr) continue;
        if (event->type == vst::kVstMidiType) {
            // MIDI events beyond the capacity are dropped; SysEx events are only counted, not
            // copied.
            if (midiCount_ < kMidiCapacity) {
                std::memcpy(&midi_[midiCount_], event, sizeof(vst::VstMidiEvent));
                ++midiCount_;
            }
        } else if (event->type == vst::kVstSysExType) {
            ++sysExCount_;
        }
    }
    unlock();
}

int CallRecorder_c::count(vst::int32 opcode) const {
    const int slot = (opcode >= 0 && opcode < kOpcodeSlots) ? opcode : kOpcodeSlots;
    return counts_[slot].load(std::memory_order_relaxed);
}

int CallRecorder_c::total() const { return total_.load(std::memory_order_relaxed); }

std::vector<HostCall_c> CallRecorder_c::calls() const {
    std::vector<HostCall_c> result;
    result.reserve(kLogCapacity);
    lock();
    // The oldest call still kept; e.g. after 5000 calls first is 904, and the copy runs 904..4999
    // in call order.
    const long long first = logWritten_ > kLogCapacity ? logWritten_ - kLogCapacity : 0;
    for (long long i = first; i < logWritten_; ++i) result.push_back(log_[i % kLogCapacity]);
    unlock();
    return result;
}

std::vector<HostCall_c> CallRecorder_c::calls(vst::int32 opcode) const {
    std::vector<HostCall_c> result;
    for (const HostCall_c& call : calls()) {
        if (call.opcode == opcode) result.push_back(call);
    }
    return result;
}

std::vector<vst::VstMidiEvent> CallRecorder_c::midiOut() const {
    lock();
    std::vector<vst::VstMidiEvent> result(midi_.get(), midi_.get() + midiCount_);
    unlock();
    return result;
}

int CallRecorder_c::sysExOutCount() const {
    lock();
    const int n = sysExCount_;
    unlock();
    return n;
}

int CallRecorder_c::droppedCalls() const {
    lock();
    // Everything written beyond the ring's size; e.g. 5000 calls give 904 dropped.
    const long long dropped = logWritten_ > kLogCapacity ? logWritten_ - kLogCapacity : 0;
    unlock();
    return static_cast<int>(dropped);
}

std::vector<HostCall_c> CallRecorder_c::strayCalls() const {
    std::vector<HostCall_c> stray;
    for (const HostCall_c& c : calls()) {
        // The time query and MIDI output are the only calls allowed from the audio thread; a call
        // from a foreign thread is stray whatever its opcode.
        const bool audioKind = c.opcode == vst::audioMasterGetTime || c.opcode == vst::audioMasterProcessEvents;
        if (c.fromForeignThread || (c.fromAudioThread && !audioKind)) stray.push_back(c);
    }
    return stray;
}

void CallRecorder_c::clear() {
    for (int i = 0; i <= kOpcodeSlots; ++i) counts_[i].store(0, std::memory_order_relaxed);
    total_.store(0, std::memory_order_relaxed);
    lock();
    logWritten_ = 0;
    midiCount_ = 0;
    sysExCount_ = 0;
    unlock();
}
