// What the processor offers beyond the x86-64 baseline the library is built for.
#pragma once

namespace platform {

// Whether the processor and the operating system support AVX (256-bit vectors and their state).
// Any thread; worked out once.
bool cpuHasAvx();

// Whether the audio code takes its AVX paths: the processor has AVX and tests have not turned them
// off. Any thread.
bool useAvx();
// Tests: false keeps the audio code on its baseline paths, to exercise them on any processor.
void allowAvx(bool allowed);

}  // namespace platform
