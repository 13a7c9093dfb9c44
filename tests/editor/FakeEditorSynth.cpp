/*
 * Serves as an editor-facing synth double: the constructor lays out a table of entries through
 * define and defineEnum, and each entry holds a raw integer value kept inside its range. Reads
 * turn that raw value into a normalized float (through an optional log curve), an integer, or
 * display text chosen by the entry's kind. Writes from the editor go the other way, rounding a
 * normalized value back to a raw step. Every editor call is appended to log, and each entry a
 * write touches is queued once in changed_ until takeChanged hands the list over and empties it.
 */
#include "tests/editor/FakeEditorSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/Parameter.h"

FakeEditorSynth::FakeEditorSynth() : entries_(kEntries) {
    // Every entry starts as a bound 0..127 knob at 64. The calls below replace particular entries
    // whole, because define resets the Entry first.
    for (int i = 0; i < kEntries; ++i) define(i, 0, 127, 64);  // knobs: 128 steps
    defineEnum(10, {"LP12", "LP24", "BP12", "HP12"});
    define(11, 40, 20000, 20000, 4.f);  // cutoff, curved
    for (int i : {20, 21}) define(i, 0, 1000, 1000, 2.f, 3);
    for (int i = 41; i <= 47; ++i) define(i, -10000, 10000, 0, 0.f, 4);  // matrix depths
    define(48, -91, 45, -30, 0.f, 0, kParamLevel);  // main volume (dB)
    defineEnum(51, {"OFF", "HELD", "ON", "BEND"});
    define(52, -48, 48, 0, 0.f, 0, kParamNumber);  // semitones
    for (int i : {64, 107}) define(i, 0, 100, 60, 0.f, 2, kParamNumber);  // %
    for (int i : {91, 92}) define(i, 0, 0, 0, 0.f, 0, kParamText);
    defineEnum(98, {"Circular", "Linear"});
    // This runs after all the defines, so the cleared flag survives. valid() then rejects these
    // entries: reads give 0 or empty text, and writes are only logged.
    for (int i : {68, 69, 93, 94, 95, 96, 97, 100, 101, 103}) entries_[i].d.bound = false;
}

void FakeEditorSynth::define(int entry, int min, int max, int def, float curve, int decimals, int kind) {
    Entry& e = entries_[entry];
    // Resetting to a fresh Entry drops names and text left over from an earlier definition of the
    // same index.
    e = Entry();
    e.d.bound = true;
    e.d.minimum = min;
    e.d.maximum = max;
    e.d.defaultValue = def;
    e.d.curve = curve;
    e.d.decimals = decimals;
    e.d.kind = kind;
    e.value = def;
}

void FakeEditorSynth::defineEnum(int entry, std::vector<std::string> names, int def) {
    // The range is 0..size-1, so the raw value indexes names directly.
    define(entry, 0, static_cast<int>(names.size()) - 1, def, 0.f, 0, kParamEnum);
    entries_[entry].names = std::move(names);
}

void FakeEditorSynth::setRaw(int entry, int value) {
    Entry& e = entries_[entry];
    // Clamping pins a step past either end to that end, but the entry is still queued as changed.
    e.value = std::clamp(value, e.d.minimum, e.d.maximum);
    changed(entry);
}

void FakeEditorSynth::changed(int entry) {
    // The linear search keeps the queue free of duplicates and in first-change order.
    if (std::find(changed_.begin(), changed_.end(), entry) == changed_.end()) changed_.push_back(entry);
}

std::vector<int> FakeEditorSynth::takeChanged() {
    std::vector<int> out;
    // Swapping hands over the queue and leaves changed_ empty in one step.
    out.swap(changed_);
    return out;
}

float FakeEditorSynth::normalizedFor(const Entry& e, int v) const {
    const EntryDescription_c& d = e.d;
    // Zero-width ranges, such as the 0..0 text entries, normalize to 0 instead of dividing by
    // zero.
    float n = d.maximum > d.minimum ? static_cast<float>(v - d.minimum) / static_cast<float>(d.maximum - d.minimum) : 0.f;
    // n = ln((e^c - 1)n + 1)/c, which keeps 0 and 1 fixed. With the cutoff's c = 4, a linear 0.5
    // gives ln(27.8)/4 ≈ 0.831. Curves of magnitude 0.01 or less count as linear.
    if (std::fabs(d.curve) > 0.01f) n = std::log(std::exp(d.curve) * n - n + 1.f) / d.curve;
    return n;
}

EditorSynth_c::EntryDescription_c FakeEditorSynth::describeEntry(int entry) {
    // Only the index is checked here, so unbound entries still return their stored description.
    return entry >= 0 && entry < kEntries ? entries_[entry].d : EntryDescription_c();
}

float FakeEditorSynth::getParameterValue(int entry) {
    return valid(entry) ? normalizedFor(entries_[entry], entries_[entry].value) : 0.f;
}

int FakeEditorSynth::getParameterInteger(int entry) { return valid(entry) ? entries_[entry].value : 0; }

std::string FakeEditorSynth::getParameterText(int entry) {
    if (!valid(entry)) return "";
    const Entry& e = entries_[entry];
    char text[64];
    switch (e.d.kind) {
        case kParamEnum:
            // Subtracting the minimum, which is 0 for enumerations, turns the raw value into an
            // index into names.
            return e.names[static_cast<std::size_t>(e.value - e.d.minimum)];
        case kParamText:
            return e.text;
        case kParamLevel:
            // The bottom of the range shows as minus infinity. Other raw values are fifths of a
            // dB: the default -30 shows as "-6.0".
            if (e.value == e.d.minimum) return "-oo";
            std::snprintf(text, sizeof text, "%.1f", e.value / 5.0);
            return text;
        default:
            // decimals sets both the divisor and the digits shown: a matrix depth of 5000 with 4
            // decimals shows "0.5000", and 60 with 2 decimals shows "0.60".
            std::snprintf(text, sizeof text, "%.*f", e.d.decimals, e.value / std::pow(10.0, e.d.decimals));
            return text;
    }
}

void FakeEditorSynth::setParameterAutomated(int entry, float value) {
    char line[64];
    // The call is logged before the validity check, so tests also see writes to unbound or
    // out-of-range entries.
    std::snprintf(line, sizeof line, "set %d %.4f", entry, value);
    log.push_back(line);
    if (!valid(entry)) return;
    // As the parameters round: trunc(range x + 0.1 + min), the curve undone first.
    Entry& e = entries_[entry];
    const EntryDescription_c& d = e.d;
    float x = std::clamp(value, 0.f, 1.f);
    // This is the inverse of normalizedFor's curve: x = (e^(c·x) - 1)/(e^c - 1). Fed 0.831 with c
    // = 4, it gives back about 0.5.
    if (std::fabs(d.curve) > 0.01f) x = (std::exp(d.curve * x) - 1.f) / (std::exp(d.curve) - 1.f);
    // Adding 0.1 lifts values a hair below a whole step over it before truncation. A knob at
    // 0.5039 gives 127 × 0.5039 + 0.1 = 64.095, which truncates to 64.
    float t = static_cast<float>(d.maximum - d.minimum) * x + 0.1f + static_cast<float>(d.minimum);
    // Truncation goes toward zero, so negative results are pushed down. A target of -6 computed as
    // -6.05 becomes -5.95 after the 0.1, then -6.15, and truncates to -6 rather than -5.
    if (t < 0.f) t -= 0.2f;
    // std::max keeps the clamp bounds ordered, as std::clamp requires.
    e.value = std::clamp(static_cast<int>(t), d.minimum, std::max(d.minimum, d.maximum));
    changed(entry);
}

void FakeEditorSynth::nudgeParameter(int entry, int direction) {
    // Any direction that is not positive, including 0, logs and steps as -1.
    log.push_back("nudge " + std::to_string(entry) + (direction > 0 ? " +1" : " -1"));
    // The step goes through setRaw, so it is clamped and queued like a test-side change.
    if (valid(entry)) setRaw(entry, entries_[entry].value + (direction > 0 ? 1 : -1));
}

void FakeEditorSynth::setParameterFromText(int entry, const char* text) {
    log.push_back("text " + std::to_string(entry) + " " + text);
    if (!valid(entry)) return;
    // The text is stored as given, with no parsing or range check.
    entries_[entry].text = text;
    changed(entry);
}

void FakeEditorSynth::beginParameterEdit(int entry) { log.push_back("begin " + std::to_string(entry)); }

void FakeEditorSynth::endParameterEdit(int entry) { log.push_back("end " + std::to_string(entry)); }

void FakeEditorSynth::notifyControllerAssignment(int entry) { log.push_back("touch " + std::to_string(entry)); }

bool FakeEditorSynth::handleEditorAction(int action, int a, int b, void*) {
    log.push_back("action " + std::to_string(action) + " " + std::to_string(a) + " " + std::to_string(b));
    // clock() defaults to 0. Tests replace it to record when each action arrived.
    actionTimes.push_back(clock());
    // Every action reports itself as handled.
    return true;
}
