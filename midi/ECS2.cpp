/*
 * Keeps a table of MIDI controller assignments in the module's single parameter set, each entry
 * stored as kFields consecutive parameters; readEntry and writeEntry convert between those raw
 * values and ControllerAssignment_c. Learning pairs the target last given to selectLearnTarget
 * with the next controller passed to learnController. Incoming controllers pass through
 * controllerKey, which folds NRPN number bytes into one key, and through nextMatch and
 * applyControllerValue, which map the value through each matching entry's controller and parameter
 * windows to the host. valueToController runs that mapping backwards for feedback. The Mode
 * parameter drives actions that persist the table as one data block under valueName_ in the
 * settings.
 */
#include "midi/ECS2.h"

#include <cmath>
#include <string>
#include <vector>

#include "framework/Support.h"
#include "midi/ControllerHost.h"
#include "platform/Clock.h"
#include "settings/SettingsAccess.h"

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Written as !(x >= 0) so that NaN also gives 0.
float clampUnit(float x) { return !(x >= 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x; }

// Little-endian read where bytes past the end count as zero: bytes {1, 2} at offset 0 give 0x0201.
std::int32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4 && offset + k < bytes.size(); ++k)
        w |= static_cast<std::uint32_t>(bytes[offset + k]) << (8 * k);
    return static_cast<std::int32_t>(w);
}

}  // namespace

// The instrument's factory assignments: (controller, parameter entry), all on MIDI channel 1.
const int ECS2_c::kFactoryPairs[][2] = {
    {12, 48},  {13, 63},  {14, 59},  {15, 55},  {20, 0},   {21, 4},   {22, 2},   {23, 6},   {24, 8},
    {26, 1},   {27, 5},   {28, 3},   {29, 7},   {30, 9},   {31, 15},  {69, 61},  {70, 60},  {71, 62},
    {72, 54},  {73, 14},  {74, 13},  {75, 17},  {76, 19},  {77, 21},  {78, 23},  {79, 25},  {80, 11},
    {81, 12},  {82, 56},  {83, 10},  {84, 50},  {85, 51},  {86, 52},  {88, 16},  {89, 18},  {90, 20},
    {102, 22}, {103, 24}, {104, 49}, {105, 26}, {106, 29}, {107, 32}, {108, 38}, {110, 27}, {111, 30},
    {112, 33}, {113, 39}, {115, 31}, {116, 40}, {117, 64}, {118, 65}, {119, 66}, {25, 41},  {87, 42},
    {109, 43},
};
const int ECS2_c::kFactoryPairCount = static_cast<int>(sizeof kFactoryPairs / sizeof kFactoryPairs[0]);

// valueName_ is the settings key: the short name followed by "ECS2", cut to fit the buffer; a null
// short name gives just "ECS2".
ECS2_c::ECS2_c(const char* shortName) {
    std::string name = shortName != nullptr ? shortName : "";
    name += "ECS2";
    copyText(valueName_, name.c_str(), sizeof valueName_);
}

std::int32_t ECS2_c::getModuleId() { return kModuleId; }

// resetTable runs even when beginDefinition returns null, so every call leaves all entries empty
// and the learn state cleared.
void ECS2_c::defineSingleParameters(ParaSet_c** shared) {
    Parameter_c* p = beginDefinition(shared, 1, kParameterCount, 200);
    if (p != nullptr) {
        p[kOnOff].defineSwitch("On/Off", 0);
        p[kMode].defineEnum("Mode", "", 0, 6, 9, 0, "Off      Learn    Clear    Clear AllLoad     Save     Rest.Fact",
                            nullptr);
        p[kActiveGroup].define("Active Group", "", 0.0f, 1, 5, 0, 1, 0);
        p[kReserved1].define("Glo Reserved1", "", 0.0f, 0, 1, 0, 0, 0);
        p[kReservedSw0].defineSwitch("Glo Reserved Sw0", 0);
        p[kReservedSw1].defineSwitch("Glo Reserved Sw1", 0);
        for (int i = 0; i < kEntries; ++i) {
            // entryParameter(i, 0) is the first parameter of entry i; the field constants index
            // from it.
            Parameter_c* e = p + entryParameter(i, 0);
            e[kCCIdx].define("CCIdx", "", 0.0f, 0, 999999999, 0, 0, 0);
            e[kEditIdx].define("EditIdx", "", 0.0f, -999999999, 999999999, 0, 0, 0);
            e[kMinPar].define("Min Par", "", 0.0f, 0, 1000, 1, 0, 0);
            e[kMaxPar].define("Max Par", "", 0.0f, 0, 1000, 1, 1000, 0);
            e[kInsIdx].define("Ins Idx", "", 0.0f, 0, 1024, 0, 0, 0);
            e[kMidiCh].define("MIDI Ch", "", 0.0f, 0, 15, 0, 0, 0);
            e[kCurve].define("Curve", "", 0.0f, -9, 9, 0, 0, 0);
            e[kEntryMode].defineEnum("Mode", "", 0, 4, 10, 0, "Unused    Normal    Relative ARelative BRelative C",
                                     nullptr);
            e[kMinCC].define("Min CC", "", 0.0f, 0, 127, 0, 0, 0);
            // "Max CC" is stored inverted (127 - value), so its default 0 reads as 127 and a fresh
            // entry spans controller values 0..127.
            e[kMaxCC].define("Max CC", "", 0.0f, 0, 127, 0, 0, 0);
            e[kGroup].define("Group", "", 0.0f, 0, 5, 0, 0, 0);
        }
        endDefinition();
    }
    resetTable();
}

// Without a set this reads 0, which is also the "Unused" entry mode, so every lookup then finds
// nothing.
int ECS2_c::raw(int index) const { return parameterSet != nullptr ? parameterSet->getValue(0, index) : 0; }

void ECS2_c::setRaw(int index, int v) {
    if (parameterSet != nullptr) parameterSet->setValue(0, index, v);
}

// ---------------------------------------------------------------------------------------------
// The table

void ECS2_c::resetTable() {
    const ControllerAssignment_c empty;
    for (int i = 0; i < kEntries; ++i) writeEntry(i, empty);
    // resetTable also drops a pending learn target, the relative-step timing, the NRPN number
    // state and clear mode.
    clearMode_ = false;
    learnInstrument_ = -1;
    learnEntry_ = -1;
    stepTracked_ = false;
    stepEntry_ = -1;
    stepInstrument_ = -1;
    stepTime_ = 0;
    keyState_ = 0;
    nrpnSelected_ = false;
    active_ = false;
}

ControllerAssignment_c ECS2_c::readEntry(int i) const {
    ControllerAssignment_c r;
    if (parameterSet == nullptr) return r;
    i = clampIndex(i);
    r.ccIdx = raw(entryParameter(i, kCCIdx));
    r.editIdx = raw(entryParameter(i, kEditIdx));
    // The parameter window is read as normalized values; the other fields are read raw.
    r.minPar = parameterSet->getNormalized(0, entryParameter(i, kMinPar));
    r.maxPar = parameterSet->getNormalized(0, entryParameter(i, kMaxPar));
    r.minCC = raw(entryParameter(i, kMinCC));
    r.maxCC = 127 - raw(entryParameter(i, kMaxCC));
    r.insIdx = raw(entryParameter(i, kInsIdx));
    r.midiChannel = raw(entryParameter(i, kMidiCh));
    r.curve = raw(entryParameter(i, kCurve));
    r.mode = raw(entryParameter(i, kEntryMode));
    r.group = raw(entryParameter(i, kGroup));
    return r;
}

void ECS2_c::writeEntry(int i, const ControllerAssignment_c& r) {
    if (parameterSet == nullptr || i < 0 || i >= kEntries) return;
    setRaw(entryParameter(i, kCCIdx), r.ccIdx);
    setRaw(entryParameter(i, kEditIdx), r.editIdx);
    parameterSet->setNormalized(0, entryParameter(i, kMinPar), r.minPar);
    parameterSet->setNormalized(0, entryParameter(i, kMaxPar), r.maxPar);
    setRaw(entryParameter(i, kInsIdx), r.insIdx);
    setRaw(entryParameter(i, kMidiCh), r.midiChannel);
    setRaw(entryParameter(i, kCurve), r.curve);
    setRaw(entryParameter(i, kEntryMode), r.mode);
    setRaw(entryParameter(i, kMinCC), r.minCC);
    // Clamped before inverting so the stored value stays in 0..127.
    setRaw(entryParameter(i, kMaxCC), 127 - clampInt(r.maxCC, 0, 127));
    setRaw(entryParameter(i, kGroup), r.group);
}

// Returns the entry used, or kEntries when there is no set or no room. The scan stops at the first
// "Unused" entry, or, unless forceNew, at the first entry already bound to the same instrument and
// editIdx. Used entries are expected before free ones, which removeAssignments keeps by shifting.
int ECS2_c::addAssignment(int channel, int key, int instrument, int editIdx, bool forceNew, int group) {
    if (parameterSet == nullptr) return kEntries;
    int found = kEntries;
    bool matching = false;
    for (int i = 0; i < kEntries; ++i) {
        if (raw(entryParameter(i, kEntryMode)) == 0) {
            found = i;
            break;
        }
        if (!forceNew && raw(entryParameter(i, kInsIdx)) == instrument &&
            raw(entryParameter(i, kEditIdx)) == editIdx) {
            found = i;
            matching = true;
            break;
        }
    }
    if (found == kEntries) return kEntries;  // full: nothing learned
    // The mode is set to 1, the "Normal" entry of the mode list.
    if (!clearMode_) {
        // Windows and curve stay as the entry had them.
        setRaw(entryParameter(found, kCCIdx), key);
        setRaw(entryParameter(found, kMidiCh), channel);
        setRaw(entryParameter(found, kEditIdx), editIdx);
        setRaw(entryParameter(found, kInsIdx), instrument);
        setRaw(entryParameter(found, kEntryMode), 1);
        setRaw(entryParameter(found, kGroup), group);
    } else if (matching) {
        removeAssignments(instrument, editIdx < 0 ? -editIdx : editIdx);
    }
    return found;
}

void ECS2_c::removeAssignments(int instrument, int parameterEntry) {
    // Nothing is removed while "On/Off" is 0.
    if (parameterSet == nullptr || raw(kOnOff) == 0) return;
    int i = 0;
    while (i < kEntries) {
        const int edit = raw(entryParameter(i, kEditIdx));
        // An "Unused" entry is no assignment: the empty record (instrument 0, entry 0) never matches,
        // so clearing parameter entry 0 neither removes free entries nor runs without end.
        const bool match = raw(entryParameter(i, kEntryMode)) != 0 && raw(entryParameter(i, kInsIdx)) == instrument &&
                           (edit < 0 ? -edit : edit) == parameterEntry;
        // i is not advanced after a removal because the next entry has moved into slot i. If
        // entries 2 and 3 both match, removing 2 shifts 3 into slot 2, which is then checked and
        // removed too.
        if (!match) {
            ++i;
            continue;
        }
        // The entries behind move up by one (raw values, so nothing is rounded on the way).
        for (int j = i; j < kEntries - 1; ++j)
            for (int f = 0; f < kFields; ++f) setRaw(entryParameter(j, f), raw(entryParameter(j + 1, f)));
        // The last slot, vacated by the shift, becomes empty.
        writeEntry(kEntries - 1, ControllerAssignment_c());
    }
}

void ECS2_c::captureFactory() {
    // factoryTable_ holds the table that restoreFactory writes back.
    for (int i = 0; i < kEntries; ++i) factoryTable_[i] = readEntry(i);
}

void ECS2_c::restoreFactory() {
    for (int i = 0; i < kEntries; ++i) writeEntry(i, factoryTable_[i]);
}

void ECS2_c::setupFactoryTable(const int (*pairs)[2], int count) {
    resetTable();
    // resetTable first turns clear mode off, so each addAssignment writes its pair. forceNew gives
    // every pair its own free entry on channel 0 and instrument 0, and pairs beyond the last entry
    // are dropped.
    for (int k = 0; pairs != nullptr && k < count; ++k) addAssignment(0, pairs[k][0], 0, pairs[k][1], true, 0);
    captureFactory();
}

// ---------------------------------------------------------------------------------------------
// Settings store

bool ECS2_c::storeToSettings() {
    // Returns false without a host or set, or when set 0's data is under 12 bytes; otherwise the
    // whole data of set 0 is written as one value.
    if (host_ == nullptr || parameterSet == nullptr) return false;
    const int size = parameterSet->getDataSize(0);
    if (size < 12) return false;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0);
    const int written = parameterSet->writeData(block.data(), 0);
    return writeHexSetting(valueName_, block.data(), written);
}

bool ECS2_c::loadFromSettings() {
    bool read = false;
    std::vector<std::uint8_t> bytes;
    // Only a block of this module kind is read: a foreign or damaged value leaves the table as it is.
    if (parameterSet != nullptr && readHexSetting(valueName_, bytes) && bytes.size() >= 12 &&
        wordAt(bytes, 0) == kModuleId) {
        int size = static_cast<int>(bytes.size());
        const std::int32_t stated = wordAt(bytes, 4);
        // A stated length of 12 or more and below the bytes read limits what is parsed: with 200
        // bytes read and 180 stated, 180 are passed to readData.
        if (stated >= 12 && stated < size) size = stated;  // text after the block is not read
        parameterSet->readData(bytes.data(), size, 0);
        read = true;
    }
    // Whether read or not, the table ends switched off with Mode Off, so a stored "On/Off" never
    // turns it on by itself.
    setRaw(kOnOff, 0);
    setRaw(kMode, kOff);
    active_ = false;
    clearMode_ = false;
    return read;
}

// ---------------------------------------------------------------------------------------------
// The module's own parameters

void ECS2_c::parameterChanged(int set, int index) {
    if (parameterSet == nullptr) return;
    // A file loaded by an action announces its whole set: the action itself decides what follows.
    if (!inModeAction_) {
        // Each parameter change made outside an action ends clear mode, so the Clear action lasts
        // only until the next change.
        clearMode_ = false;
        if (index == kMode) {
            runModeAction(raw(kMode));
        } else if (index == kOnOff) {
            if (raw(kOnOff) == 0) {
                storeToSettings();
            } else {
                // loadFromSettings forces "On/Off" to 0, so it is set to 1 again afterwards;
                // active_ then follows it below.
                loadFromSettings();
                setRaw(kOnOff, 1);
            }
        }
        // Also runs after runModeAction: Learn and Clear leave the table active, and the other
        // actions leave it inactive.
        active_ = raw(kOnOff) != 0;
    }
    Part_c::parameterChanged(set, index);
}

void ECS2_c::runModeAction(int mode) {
    // The flag keeps the parameter changes the action makes from re-entering parameterChanged's
    // own handling. Callbacks passed to the host run later, outside it.
    inModeAction_ = true;
    switch (mode) {
        case kOff:
            setRaw(kOnOff, 0);
            storeToSettings();
            break;
        case kLearn:
            setRaw(kOnOff, 1);
            break;
        case kClear:
            setRaw(kOnOff, 1);
            clearMode_ = true;
            break;
        case kClearAll:
            setRaw(kOnOff, 0);
            setRaw(kMode, kOff);
            // The question is answered later; the table changes only then.
            if (host_ != nullptr)
                host_->askQuestion("Do you want to clear all Controller Assigments of this instrument?", "Clear ECS",
                                   [this](bool yes) {
                                       if (!yes) return;
                                       resetTable();
                                       storeToSettings();
                                   });
            break;
        case kLoad:
            setRaw(kOnOff, 0);
            setRaw(kMode, kOff);
            if (host_ != nullptr)
                host_->controllerFileAction(this, 0, kFileKind, [this] {
                    // The file carries the "On/Off" and "Mode" of the moment it was saved: the action
                    // ends Off.
                    active_ = false;
                    setRaw(kOnOff, 0);
                    setRaw(kMode, kOff);
                    storeToSettings();
                });
            break;
        case kSave:
            setRaw(kOnOff, 0);
            setRaw(kMode, kOff);
            // The settings are written before the save dialog, so they hold the same table as the
            // file.
            storeToSettings();
            if (host_ != nullptr) host_->controllerFileAction(this, 1, kFileKind, nullptr);
            break;
        case kRestoreFactory:
            setRaw(kOnOff, 0);
            setRaw(kMode, kOff);
            if (host_ != nullptr)
                host_->askQuestion("Do you want to restore the ECS factory settings?", "Restore Factory ECS",
                                   [this](bool yes) {
                                       if (!yes) return;
                                       // resetTable also clears learn and step state;
                                       // restoreFactory then overwrites every entry from
                                       // factoryTable_.
                                       resetTable();
                                       restoreFactory();
                                       storeToSettings();
                                   });
            break;
        default:
            break;
    }
    inModeAction_ = false;
}

// ---------------------------------------------------------------------------------------------
// Learning

void ECS2_c::selectLearnTarget(int instrument, int parameterEntry) {
    // Ignored unless active. In clear mode the target's assignments go at once; otherwise the
    // target waits for the next learned controller.
    if (!active_ || instrument < 0 || parameterEntry < 0) return;
    if (clearMode_) {
        removeAssignments(instrument, parameterEntry);
    } else {
        learnInstrument_ = instrument;
        learnEntry_ = parameterEntry;  // the last touched control wins
    }
}

void ECS2_c::learnController(int channel, int cc, int value) {
    if (learnEntry_ < 0 || !active_ || channel < 0 || channel > 15 || cc < 0) return;
    int type = kAbsolute;
    const int key = controllerKey(cc, value, type);
    // Controllers 98 and 99 only select an NRPN number; the learn target stays pending until a
    // following 96 or 97 supplies the full key.
    if (type == kNumberByte) return;  // the NRPN number is still being selected
    // forceNew is false, so relearning a target moves its first existing entry to the new
    // controller; group 0 makes the entry answer in every group.
    addAssignment(channel, key, learnInstrument_, learnEntry_, false, 0);
    // One controller per selection: the target is cleared, so further messages learn nothing until
    // a new selection.
    learnEntry_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Incoming controllers

int ECS2_c::controllerKey(int cc, int value, int& type) {
    // The clamp keeps each number byte in 0..127, so NRPN keys stay in 0..16383. With cc 99 value
    // 1 and then cc 98 value 5, keyState_ is 128 and then 133; a following cc 96 returns 133 as an
    // increment. Repeating a call for the same message gives the same key, which nextMatch relies
    // on.
    value = clampInt(value, 0, 127);
    switch (cc) {
        case 99:
            keyState_ = value * 128 + keyState_ % 128;
            nrpnSelected_ = true;
            type = kNumberByte;
            return keyState_;
        case 98:
            keyState_ = value + (keyState_ & ~127);
            nrpnSelected_ = true;
            type = kNumberByte;
            return keyState_;
        case 96:
        case 97:
            type = cc == 96 ? kIncrement : kDecrement;
            if (nrpnSelected_) return keyState_;
            keyState_ = value;
            return value;
        default:
            keyState_ = cc;
            type = kAbsolute;
            return cc;
    }
}

bool ECS2_c::nextMatch(int channel, int cc, int value, int position, Match_c& match) {
    if (parameterSet == nullptr) return false;
    int type = kAbsolute;
    const int key = controllerKey(cc, value, type);
    if (type == kNumberByte) return false;
    const int activeGroup = raw(kActiveGroup);
    // Resumes after position, so repeated calls walk the matches in entry order; a position of -1
    // starts at entry 0.
    for (int i = position < -1 ? 0 : position + 1; i < kEntries; ++i) {
        if (raw(entryParameter(i, kEntryMode)) <= 0 || raw(entryParameter(i, kCCIdx)) != key ||
            raw(entryParameter(i, kMidiCh)) != channel)
            continue;
        const int group = raw(entryParameter(i, kGroup));
        // Group 0 answers in every group; any other group only when it equals "Active Group".
        if (group != 0 && group != activeGroup) continue;
        const int edit = raw(entryParameter(i, kEditIdx));
        match.index = i;
        match.instrument = raw(entryParameter(i, kInsIdx));
        match.parameterEntry = edit < 0 ? -edit : edit;
        match.inverted = edit < 0;
        match.type = type;
        match.speed = 0.0f;
        if (type == kIncrement || type == kDecrement) {
            const std::uint32_t now = host_ != nullptr ? host_->controllerTimeMs() : platform::nowMs();
            if (stepTracked_ && stepEntry_ == match.parameterEntry && stepInstrument_ == match.instrument) {
                // The unsigned subtraction also gives the right gap across a wrap of the tick
                // count.
                std::uint32_t d = now - stepTime_;
                if (d < 1) d = 1;
                // Speed grows as steps on one target come faster: a 25 ms gap gives about 1, a 100
                // ms gap (0.25 - 0.05) x 1.05 ≈ 0.21 and then 0.044, and gaps of 500 ms or more
                // give 0. The first step after another target also has speed 0.
                float x = (25.0f / static_cast<float>(d) - 0.05f) * 1.0526316f;
                x = clampUnit(x);
                match.speed = x * x;
            }
            stepTracked_ = true;
            stepEntry_ = match.parameterEntry;
            stepInstrument_ = match.instrument;
            stepTime_ = now;
        }
        return true;
    }
    return false;
}

void ECS2_c::applyControllerValue(int channel, int cc, int value) {
    if (host_ == nullptr) return;
    Match_c m;
    int position = -1;
    while (nextMatch(channel, cc, value, position, m)) {
        position = m.index;
        float target;
        if (m.type == kAbsolute) {
            // Absolute values pass through the controller window into 0..1 and then through the
            // parameter window.
            target = applyWindow(m.index, controllerToValue(m.index, value));
        } else {
            const ControllerHost_c::EntryState_c s = host_->describeControllerEntry(m.instrument, m.parameterEntry);
            if (!s.bound) continue;
            const float range = static_cast<float>(clampInt(s.range, 1, 512));
            const float stepOne = 1.00001f / range;
            const float wanted = (1.0f / range) * (1.0f - m.speed) * 1.00001f + m.speed * 0.05f;
            // The step blends one raw unit (slow) and 0.05 (fast) by speed. With range 100, speed
            // 0 gives about 0.01, one unit, and speed 1 gives 0.05; the parameter's own step wins
            // when larger.
            float step = stepOne <= wanted ? (wanted < 1.0f ? wanted : 1.0f) : stepOne;
            const float own = std::fabs(s.step);
            if (own > step) step = own;
            // The step is taken inside the parameter window, from where the value stands in it (an
            // inverted assignment sees the value upside down), so each message moves one step in its
            // direction whatever the window.
            const ControllerAssignment_c r = readEntry(m.index);
            const float current = m.inverted ? 1.0f - s.value : s.value;
            const float span = r.maxPar - r.minPar;
            const float where = span != 0.0f ? (current - r.minPar) / span : current;
            // With window 0.2..0.6 and current value 0.4, where is 0.5. An increment of 0.05 gives
            // 0.55, which applyWindow turns into 0.42.
            const float moved = clampUnit(m.type == kIncrement ? where + step : where - step);
            target = applyWindow(m.index, moved);
        }
        // An inverted assignment is flipped back before reaching the host.
        host_->setControllerEntry(m.instrument, m.parameterEntry, m.inverted ? 1.0f - target : target);
    }
}

float ECS2_c::controllerToValue(int index, int v) const {
    const ControllerAssignment_c r = readEntry(index);
    const int lo = r.minCC < r.maxCC ? r.minCC : r.maxCC;
    const int hi = r.minCC < r.maxCC ? r.maxCC : r.minCC;
    v = clampInt(v, lo, hi);
    // A single-value window always gives the middle.
    if (lo == hi) return 0.5f;
    const int n = hi - lo + 1;
    float f;
    const int mid = lo + n / 2;
    // Even counts are split at mid so mid maps to exactly 0.5. In 0..127, n is 128 and mid is 64:
    // 0 gives 0, 64 gives 0.5 and 127 gives (63 / 63 + 1) x 0.5 = 1.
    if (n % 2 == 1 || mid == hi) {
        // Odd counts, and a window of two values, run straight from the lower to the upper end.
        f = static_cast<float>(v - lo) / static_cast<float>(hi - lo);
    } else if (v <= mid) {
        f = static_cast<float>(v - lo) / static_cast<float>(mid - lo) * 0.5f;
    } else {
        f = (static_cast<float>(v - mid) / static_cast<float>(hi - mid) + 1.0f) * 0.5f;
    }
    f = clampUnit(f);
    // A window whose "Min CC" is above its "Max CC" runs downwards, as it does when sending.
    return r.minCC > r.maxCC ? 1.0f - f : f;
}

float ECS2_c::applyWindow(int index, float x) const {
    const ControllerAssignment_c r = readEntry(index);
    // Linear into the parameter window; a window with "Min Par" above "Max Par" runs downwards.
    return r.minPar + (r.maxPar - r.minPar) * clampUnit(x);
}

// ---------------------------------------------------------------------------------------------
// Feedback

int ECS2_c::valueToController(int index, float x) const {
    const ControllerAssignment_c r = readEntry(index);
    const float lo = r.minPar < r.maxPar ? r.minPar : r.maxPar;
    const float hi = r.minPar < r.maxPar ? r.maxPar : r.minPar;
    const float p = !(x >= lo) ? lo : x > hi ? hi : x;
    // f is the value's place in the parameter window, and 1 when the window is a single point.
    const float f = r.minPar == r.maxPar ? 1.0f : clampUnit((p - r.minPar) / (r.maxPar - r.minPar));
    const int g = r.minCC;
    const int h = r.maxCC;
    const int l = h > g ? h - g + 1 : h - g - 1;  // a signed count
    int cc;
    // For 0..127, l is 128. f = 0.5 gives int(64.25) = 64, matching the middle in
    // controllerToValue, and f = 1 gives 64 + 63 = 127. Downward windows give a negative l, and
    // the casts truncate toward zero.
    if (l % 2 == 0) {
        if (f > 0.5f)
            cc = g + l / 2 + static_cast<int>(static_cast<double>(h - g - l / 2) * (f - 0.5) * 2.0);
        else
            cc = g + static_cast<int>(static_cast<double>(l) * f + 0.25);
    } else {
        // The 0.9961 keeps f = 1 inside an odd window: for 0..126, l is 127 and 127 x 0.9961
        // truncates to 126.
        cc = g + static_cast<int>(static_cast<double>(l) * f * 0.9961);
    }
    return clampInt(cc, g < h ? g : h, g < h ? h : g);
}

// Finds the n-th entry bound to the target (n counts from 0 and drops with each match passed
// over), returning its channel, key and entry index.
bool ECS2_c::findSendAssignment(int instrument, int parameterEntry, int n, int& channel, int& ccIdx,
                                int& index) const {
    for (int i = 0; i < kEntries; ++i) {
        const int edit = raw(entryParameter(i, kEditIdx));
        if (raw(entryParameter(i, kEntryMode)) == 0 || raw(entryParameter(i, kInsIdx)) != instrument ||
            (edit < 0 ? -edit : edit) != parameterEntry)
            continue;
        if (n-- > 0) continue;
        channel = raw(entryParameter(i, kMidiCh));
        ccIdx = raw(entryParameter(i, kCCIdx));
        index = i;
        return true;
    }
    return false;
}

// Keys above 127 are NRPN numbers: they cannot travel as one control change and are not sent (the
// output would clamp them onto controller 127, a channel-mode message). An inverted assignment sends
// the value the way it receives it.
void ECS2_c::sendParameterAsController(int instrument, int parameterEntry) {
    // Every entry bound to the target sends its own message, each through its own windows.
    if (host_ == nullptr || parameterEntry < 0) return;
    const ControllerHost_c::EntryState_c s = host_->describeControllerEntry(instrument, parameterEntry);
    if (!s.bound) return;
    for (int i = 0; i < kEntries; ++i) {
        const int edit = raw(entryParameter(i, kEditIdx));
        if (raw(entryParameter(i, kEntryMode)) == 0 || raw(entryParameter(i, kInsIdx)) != instrument ||
            (edit < 0 ? -edit : edit) != parameterEntry)
            continue;
        const int cc = raw(entryParameter(i, kCCIdx));
        if (cc > 127) continue;
        host_->sendControllerMessage(raw(entryParameter(i, kMidiCh)), cc,
                                     valueToController(i, edit < 0 ? 1.0f - s.value : s.value));
    }
}

void ECS2_c::sendAllControllers() {
    if (host_ == nullptr) return;
    for (int i = 0; i < kEntries; ++i) {
        if (raw(entryParameter(i, kEntryMode)) == 0) break;  // the walk ends at the first free entry
        const int edit = raw(entryParameter(i, kEditIdx));
        const int cc = raw(entryParameter(i, kCCIdx));
        if (cc > 127) continue;
        // The host is asked per entry, and entries naming no module parameter send nothing.
        const ControllerHost_c::EntryState_c s =
            host_->describeControllerEntry(raw(entryParameter(i, kInsIdx)), edit < 0 ? -edit : edit);
        if (!s.bound) continue;
        host_->sendControllerMessage(raw(entryParameter(i, kMidiCh)), cc,
                                     valueToController(i, edit < 0 ? 1.0f - s.value : s.value));
    }
}
