// Zelka_c: what hosts add to single voices (per-note modulation and note expressions), turned from the
// parameters' own units into the voice's control units.
#include <algorithm>
#include <cmath>

#include "engine/Tone.h"
#include "shell/Zelka.h"

namespace {

// The entries a host may modulate on one voice.
constexpr int kCutoff = 11;
constexpr int kResonance = 12;
constexpr int kMainVolume = 48;
constexpr int kDetune = 61;
constexpr int kLfo1Rate = 32;
constexpr int kLfo2Rate = 33;

}  // namespace

bool Zelka_c::isVoiceModulatable(int index) const {
    return index == kCutoff || index == kResonance || index == kMainVolume || index == kDetune || index == kLfo1Rate ||
           index == kLfo2Rate;
}

void Zelka_c::resetVoiceOffsets(int voice) {
    if (voice < 0 || voice >= kMaxShapedVoices) return;
    voiceShapes_[voice] = VoiceShape_c{};
    applyVoiceOffsets(voice);
}

void Zelka_c::setVoiceModulation(int voice, int index, double amount) {
    if (voice < 0 || voice >= kMaxShapedVoices || !isVoiceModulatable(index) || !std::isfinite(amount)) return;
    VoiceShape_c& shape = voiceShapes_[voice];
    // Ratios are taken against the parameter's value now: an amount in hertz is so many octaves.
    const auto octaves = [&](double low, double high) {
        const double base = std::clamp(getParameterPlain(index), low, high);
        return std::log2(std::clamp(base + amount, low, high) / base);
    };
    switch (index) {
        case kCutoff:
            shape.cutoff = static_cast<float>(octaves(40.0, 20000.0) / 8.0);
            break;
        case kResonance:
            shape.resonance = static_cast<float>(amount * 0.01);  // 0..100 over the whole range
            break;
        case kMainVolume:
            // The level's steps are 0.2 dB.
            shape.gain = static_cast<float>(std::pow(10.0, std::clamp(amount, -450.0, 200.0) * 0.01));
            break;
        case kDetune:
            // As the voice reads "Detune": a unit moves each oscillator by 4 cents.
            shape.detune = static_cast<float>(amount / 1200.0);
            break;
        case kLfo1Rate:
        case kLfo2Rate:
            // The LFOs take a speed offset of two octaves a unit.
            shape.lfoSpeed[index == kLfo1Rate ? 0 : 1] = static_cast<float>(octaves(0.01, 32.0) / 2.0);
            break;
        default:
            return;
    }
    applyVoiceOffsets(voice);
}

void Zelka_c::setVoiceExpression(int voice, VoiceExpression expression, double value) {
    if (voice < 0 || voice >= kMaxShapedVoices || !std::isfinite(value)) return;
    VoiceShape_c& shape = voiceShapes_[voice];
    switch (expression) {
        case VoiceExpression::kTuning:
            shape.tuning = static_cast<float>(std::clamp(value, -120.0, 120.0) / 48.0);  // 48 semitones a unit
            break;
        case VoiceExpression::kVolume:
            shape.volume = static_cast<float>(std::clamp(value, 0.0, 4.0));
            break;
        case VoiceExpression::kBrightness:
            // From two octaves down (0) to two octaves up (1).
            shape.brightness = static_cast<float>((std::clamp(value, 0.0, 1.0) - 0.5) * 4.0 / 8.0);
            break;
    }
    applyVoiceOffsets(voice);
}

void Zelka_c::applyVoiceOffsets(int voice) {
    Tone_c* tone = getVoice(voice);
    if (tone == nullptr) return;
    const VoiceShape_c& s = voiceShapes_[voice];
    VoiceOffsets_c o;
    o.pitch = s.tuning;
    o.detune = s.detune;
    o.cutoff = s.cutoff + s.brightness;
    o.resonance = s.resonance;
    o.gain = s.gain * s.volume;
    o.lfoSpeed[0] = s.lfoSpeed[0];
    o.lfoSpeed[1] = s.lfoSpeed[1];
    o.active = o.pitch != 0.0f || o.detune != 0.0f || o.cutoff != 0.0f || o.resonance != 0.0f || o.gain != 1.0f ||
               o.lfoSpeed[0] != 0.0f || o.lfoSpeed[1] != 0.0f;
    tone->voiceOffsets() = o;
}
