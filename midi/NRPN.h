// Turns MIDI NRPN sequences (number high byte on controller 99, low byte on 98, data entry on 6 and
// 38) into (parameter number, value) pairs, one selection per MIDI channel. A selection expires one
// second after its last number byte unless a data entry came in time; after a data entry it stays
// valid until the next number byte.
//
// Threads: called only from the synth's controller handling (audio thread), one message at a time.
#pragma once

#include <cstdint>

class NRPN_c {
public:
    static constexpr int kChannels = 16;
    static constexpr std::uint32_t kSelectionLifeMs = 1000;
    // Parameter numbers the synth steps presets and preset folders with (data value 64 or more).
    enum StepNumber { kPresetDown = 1024, kPresetUp = 1025, kFolderDown = 1026, kFolderUp = 1027 };

    // True: controller now holds the NRPN number (0..16383) and value the data (0..127 for a coarse,
    // 0..16383 for a fine entry). False: a plain controller; controller and value are unchanged.
    bool decode(int channel, int& controller, int& value);
    // The same at a given time (milliseconds, wrapping like platform::nowMs).
    bool decode(int channel, int& controller, int& value, std::uint32_t nowMs);

    // For a decoded pair: true when it steps presets ('M') or preset folders ('N') by delta (-1, +1).
    static bool presetStep(int number, int value, std::uint8_t& code, int& delta);

private:
    struct Selection_c {
        int numberMsb = -1;
        int numberLsb = -1;
        bool timed = false;          // false: no time limit (none selected yet, or after a data entry)
        std::uint32_t selectTime = 0;
        int dataMsb = 0;
    };
    Selection_c selections_[kChannels];
};
