// Four state-variable filters of one type side by side in 256-bit vectors, for FilterSV3Kernel_c.
// Built for AVX: call it only when the processor has AVX (platform::cpuHasAvx).
#pragma once

namespace filtersv3 {

// The four filters' state (read and written back) and their block's inputs; lane i is filter i.
struct QuadBlock {
    double lp1[4], bp1[4], lp2[4], bp2[4];
    float g[4], q[4], level[4], levelInc[4], k[4], fmValue[4];
    const float* in[4];
    const float* fm[4];  // all null: the plain kernel; all set: the FM kernel
    const float* cutoff[4];
    const float* resonance[4];
    const float* amplitude[4];
};

// The kernel (plain, or FM when the block has FM inputs) of type 1..8 on four filters: count samples, each filter's output added into out
// in lane order. Audio thread.
__attribute__((target("avx"))) void runQuadAvx(int type, QuadBlock& block, float* out, int count);

}  // namespace filtersv3
