/*
 * Keeps a fixed number of MIDI event records and, on request, lays a VstEvents block over a
 * separate word buffer. That block is a two-word header followed by one pointer per stored record.
 * The add methods fill records in order and count them. list() rebuilds the header and pointers
 * from the count on every call, so the block shows only what was added since the last clear().
 * Both arrays are sized once in the constructor, so adding and listing never allocate.
 */
#include "tools/host/MidiEventList.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr int kHeaderWords = 2;  // numEvents (padded to a word) and reserved

// The header is built by hand from words, so this must hold: VstEvents is exactly the two header
// words plus its declared two-pointer array, or the pointer slots would be misplaced.
static_assert(sizeof(vst::VstEvents) == (kHeaderWords + 2) * sizeof(std::uintptr_t),
              "VstEvents is two words of header and the pointer array");
}  // namespace

// A capacity below 2 is raised to 2, the number of entries VstEvents declares; capacity 0 gives
// two record slots and a four-word storage buffer.
MidiEventList_c::MidiEventList_c(int capacity)
    : capacity_(capacity < 2 ? 2 : capacity),
      events_(new vst::VstMidiEvent[capacity_]()),
      storage_(new std::uintptr_t[kHeaderWords + capacity_]()) {
    clear();
}

bool MidiEventList_c::add(int deltaFrames, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (count_ >= capacity_) return false;
    vst::VstMidiEvent& e = events_[count_];
    // Resetting the whole record clears fields not set below, such as bytes left in this slot by
    // an earlier addRaw.
    e = vst::VstMidiEvent{};
    e.type = vst::kVstMidiType;
    e.byteSize = static_cast<vst::int32>(sizeof(vst::VstMidiEvent));
    e.deltaFrames = deltaFrames;
    e.midiData[0] = static_cast<char>(status);
    // Data bytes are masked to seven bits, so 200 becomes 72 and cannot read as a status byte; the
    // status byte is stored as given.
    e.midiData[1] = static_cast<char>(data1 & 0x7F);
    e.midiData[2] = static_cast<char>(data2 & 0x7F);
    ++count_;
    return true;
}

bool MidiEventList_c::noteOn(int deltaFrames, int channel, int note, int velocity) {
    // Only the low four bits of the channel are kept, so channel 17 lands on channel 1.
    return add(deltaFrames, static_cast<std::uint8_t>(0x90 | (channel & 15)), static_cast<std::uint8_t>(note),
               static_cast<std::uint8_t>(velocity));
}

bool MidiEventList_c::noteOff(int deltaFrames, int channel, int note, int velocity) {
    return add(deltaFrames, static_cast<std::uint8_t>(0x80 | (channel & 15)), static_cast<std::uint8_t>(note),
               static_cast<std::uint8_t>(velocity));
}

bool MidiEventList_c::controlChange(int deltaFrames, int channel, int controller, int value) {
    return add(deltaFrames, static_cast<std::uint8_t>(0xB0 | (channel & 15)),
               static_cast<std::uint8_t>(controller), static_cast<std::uint8_t>(value));
}

bool MidiEventList_c::pitchBend(int deltaFrames, int channel, int value14) {
    // The 14-bit value splits into its low and high seven bits: 8192 gives data1 0 and data2 64.
    return add(deltaFrames, static_cast<std::uint8_t>(0xE0 | (channel & 15)),
               static_cast<std::uint8_t>(value14 & 0x7F), static_cast<std::uint8_t>((value14 >> 7) & 0x7F));
}

bool MidiEventList_c::programChange(int deltaFrames, int channel, int program) {
    return add(deltaFrames, static_cast<std::uint8_t>(0xC0 | (channel & 15)), static_cast<std::uint8_t>(program), 0);
}

bool MidiEventList_c::addRaw(const vst::VstEvent& event) {
    if (count_ >= capacity_) return false;
    static_assert(sizeof(vst::VstEvent) == sizeof(vst::VstMidiEvent), "both event records are 32 bytes");
    // Copied byte for byte into a MIDI record slot, whatever its type field says.
    std::memcpy(&events_[count_], &event, sizeof(vst::VstEvent));
    ++count_;
    return true;
}

// Only the count is reset; old records stay until later adds overwrite them.
void MidiEventList_c::clear() { count_ = 0; }

const vst::VstEvent* MidiEventList_c::eventAt(const vst::VstEvents* list, int i) {
    if (list == nullptr || i < 0 || i >= list->numEvents) return nullptr;
    // The pointer array is found by its offset in the declared struct and indexed past its
    // declared length, as list() lays it out.
    const auto* slots = reinterpret_cast<const vst::VstEvent* const*>(reinterpret_cast<const char*>(list) +
                                                                       offsetof(vst::VstEvents, events));
    return slots[i];
}

vst::VstEvents* MidiEventList_c::list() {
    auto* header = reinterpret_cast<vst::VstEvents*>(storage_.get());
    header->numEvents = count_;
    header->reserved = 0;
    auto** slots = reinterpret_cast<vst::VstEvent**>(storage_.get() + kHeaderWords);
    for (int i = 0; i < count_; ++i) slots[i] = reinterpret_cast<vst::VstEvent*>(&events_[i]);
    return header;
}
