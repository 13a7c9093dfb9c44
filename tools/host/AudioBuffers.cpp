/*
 * Keeps all channels in one zero-filled float block, each channel followed by kGuardFrames samples
 * set to kGuardValue, so a write past the frame count shows up as a changed guard.
 */
#include "tools/host/AudioBuffers.h"

#include <algorithm>

AudioBuffers_c::AudioBuffers_c(int channels, int frames) { allocate(channels, frames); }

void AudioBuffers_c::allocate(int channels, int frames) {
    channels_ = std::max(channels, 0);
    frames_ = std::max(frames, 0);
    // Channel c starts at c * stride; e.g. 256 frames give a stride of 320, so channel 1 starts at
    // 320 and its guard spans 576..639.
    const std::size_t stride = static_cast<std::size_t>(frames_) + kGuardFrames;
    storage_.assign(stride * static_cast<std::size_t>(channels_), 0.0f);
    // One extra entry stays null after the channel pointers. Negative sizes were clamped to zero,
    // giving empty buffers.
    pointers_.assign(static_cast<std::size_t>(channels_) + 1, nullptr);
    for (int c = 0; c < channels_; ++c) pointers_[c] = storage_.data() + stride * static_cast<std::size_t>(c);
    restoreGuards();
}

void AudioBuffers_c::fill(float value) {
    // Writes only the frames; the guards keep their value.
    for (int c = 0; c < channels_; ++c) std::fill(pointers_[c], pointers_[c] + frames_, value);
}

bool AudioBuffers_c::guardsIntact() const {
    for (int c = 0; c < channels_; ++c) {
        const float* guard = pointers_[c] + frames_;
        for (int i = 0; i < kGuardFrames; ++i) {
            if (guard[i] != kGuardValue) return false;
        }
    }
    return true;
}

void AudioBuffers_c::restoreGuards() {
    for (int c = 0; c < channels_; ++c) std::fill(pointers_[c] + frames_, pointers_[c] + frames_ + kGuardFrames, kGuardValue);
}
