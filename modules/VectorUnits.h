// The widest vector instructions the instrument's audio code may use beyond the AVX its baseline
// paths check for (platform::useAvx): AVX2 and AVX-512 (F, DQ, VL, BW), as the processor and the
// operating system offer them. Tests and benchmarks may limit them to run every path.
//
// Threads: any thread. The processor is examined once, at the first call (call usableBits once on
// the UI thread before rendering, so that the audio thread does not do it).
#pragma once

namespace vectorunits {

// 512, 256 or 0: the widest vectors the processor and the system offer (0: no AVX2).
int offeredBits();
// The widest the audio code takes: the offered width within the limit, 0 while AVX is switched off
// (platform::allowAvx).
int usableBits();
// The widest vectors allowed: 512 (the default), 256 or 0 (none beyond AVX).
void limitBits(int bits);

// Whether the 512-bit paths may gather: on processors with AVX-512 whose system reports them not
// affected by gather data sampling (where its mitigation is in force, or the system does not say, a
// gather costs more than the loads it replaces). Examined once, at the first call, which reads a
// system file: call it on the UI thread before rendering. Any thread.
bool fastGather();
// Tests: gathers allowed (the default) or not.
void allowGather(bool allowed);

}  // namespace vectorunits
