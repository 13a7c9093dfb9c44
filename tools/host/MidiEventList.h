// A preallocated VstEvents list of MIDI events for effProcessEvents. Filling and handing it over
// allocates nothing (audio thread); the capacity is fixed at construction (UI thread).
#pragma once

#include <cstdint>
#include <memory>

#include "vst/Vst2.h"

class MidiEventList_c {
public:
    explicit MidiEventList_c(int capacity = 512);

    // Audio thread (or whoever drives processing). Each returns false when the list is full.
    bool add(int deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    bool noteOn(int deltaFrames, int channel, int note, int velocity);
    bool noteOff(int deltaFrames, int channel, int note, int velocity = 0);
    bool controlChange(int deltaFrames, int channel, int controller, int value);
    bool pitchBend(int deltaFrames, int channel, int value14);  // 0..16383, 8192 = centre
    bool programChange(int deltaFrames, int channel, int program);
    // Any event record, copied as it is (for feeding odd events such as a SysEx header).
    bool addRaw(const vst::VstEvent& event);

    void clear();
    int size() const { return count_; }
    int capacity() const { return capacity_; }
    const vst::VstMidiEvent& at(int i) const { return events_[i]; }

    // The list in VST layout, valid until the next change.
    vst::VstEvents* list();

    // Entry i of any VstEvents list (the array runs past its declared two entries).
    static const vst::VstEvent* eventAt(const vst::VstEvents* list, int i);

private:
    int capacity_;
    int count_ = 0;
    std::unique_ptr<vst::VstMidiEvent[]> events_;
    // VstEvents header followed by the pointer array (numEvents, reserved, events[capacity]).
    std::unique_ptr<std::uintptr_t[]> storage_;
};
