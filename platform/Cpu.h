// What the processor offers beyond the x86-64 baseline the library is built for.
#pragma once

namespace platform {

// Whether the processor and the operating system support AVX (256-bit vectors and their state).
// Any thread; worked out once.
bool cpuHasAvx();

}  // namespace platform
