// The shared anti-denormal pattern: 256 floats alternating -1e-7, +1e-7 (element 0 is -1e-7). Every
// output channel and every named audio buffer starts a block as a copy of it, so silence is never
// written as zeros and no signal decays into the denormal range.
#pragma once

inline constexpr int kDenormalPatternSize = 256;

// The filled block (filled on first use; any thread).
const float* denormalPattern();

// Copies the pattern into destination, 256 samples at a time, the remainder from the pattern's
// start. pattern defaults to the shared block. No allocation; any thread.
void fillDenormalPattern(float* destination, int n, const float* pattern = nullptr);
