// The compile-time description of the state-variable filter's eight types, shared by its kernels.
#pragma once

namespace filtersv3 {

// What distinguishes the eight types: input scale, stage-1 clamp, the stage-2 input, the stage-2
// clamp, the output and its gain. Everything is known at compile time, so each type gets its own loop.
enum Stage2 { kNone, kFromLow, kFromHigh, kFromBand, kFromNotch };
enum Output { kLow, kHigh, kBand, kNotch };

template <int T>
struct Traits {
    static constexpr bool fullScale = T == 1 || T == 7;   // LP12 and BR12 take the input unscaled
    static constexpr double s = fullScale ? 1.0 : 0.7;
    static constexpr double limit1 = fullScale ? 1.0 : 0.75;
    // BR24 has no output gain in the plain kernel; with FM every type but LP12 and BR12 has 0.71.
    static constexpr double gain = (fullScale || T == 8) ? 1.0 : 1.42;
    static constexpr double gainFm = fullScale ? 0.5 : 0.71;
    static constexpr bool highPass = T == 3 || T == 4;
    static constexpr int stage2 = T == 2   ? kFromLow
                                  : T == 4 ? kFromHigh
                                  : T == 6 ? kFromBand
                                  : T == 8 ? kFromNotch
                                           : kNone;
    static constexpr bool clamp2 = T == 2 || T == 8;
    static constexpr int output = (T == 1 || T == 2)   ? kLow
                                  : (T == 3 || T == 4) ? kHigh
                                  : (T == 5 || T == 6) ? kBand
                                                       : kNotch;
};

}  // namespace filtersv3
