/*
 * Decodes NRPN controller sequences per MIDI channel into (number, value) pairs, and maps four
 * decoded numbers to preset or folder steps. The one-argument decode reads the platform clock and
 * passes it to the timed form.
 */
#include "midi/NRPN.h"

#include "platform/Clock.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

bool NRPN_c::decode(int channel, int& controller, int& value) {
    return decode(channel, controller, value, platform::nowMs());
}

bool NRPN_c::decode(int channel, int& controller, int& value, std::uint32_t nowMs) {
    if (channel < 0 || channel >= kChannels) return false;
    Selection_c& s = selections_[channel];
    // Number bytes on 99 and 98 restart the one-second window. They then return false at the
    // data-entry check below, leaving controller and value as they were.
    if (controller == 99) {
        s.numberMsb = value;
        s.timed = true;
        s.selectTime = nowMs;
    } else if (controller == 98) {
        s.numberLsb = value;
        s.timed = true;
        s.selectTime = nowMs;
    }
    // Unsigned difference: right across the wrap of the millisecond clock.
    if (s.timed && nowMs - s.selectTime >= kSelectionLifeMs) return false;
    if (controller != 6 && controller != 38) return false;
    if (s.numberMsb < 0 || s.numberLsb < 0) return false;
    // Example: high byte 8 and low byte 0 give 0 + 8 x 128 = 1024, which is kPresetDown.
    const int number = clampInt(s.numberLsb + s.numberMsb * 128, 0, 16383);
    if (controller == 6) {
        s.dataMsb = clampInt(value, 0, 127);
        value = clampInt(value, 0, 127);
    } else {
        // A fine entry joins the channel's last coarse byte, which is 0 if none came yet: coarse 2
        // then fine 5 gives 261.
        value = clampInt(value + s.dataMsb * 128, 0, 16383);
    }
    controller = number;
    // Clearing timed lets later data entries reuse the same number with no time limit.
    s.timed = false;
    return true;
}

bool NRPN_c::presetStep(int number, int value, std::uint8_t& code, int& delta) {
    // Only values of 64 or more step; a value of 0, for example, does nothing.
    if (value < 64) return false;
    switch (number) {
        case kPresetDown: code = 'M'; delta = -1; return true;
        case kPresetUp: code = 'M'; delta = 1; return true;
        case kFolderDown: code = 'N'; delta = -1; return true;
        case kFolderUp: code = 'N'; delta = 1; return true;
        default: return false;
    }
}
