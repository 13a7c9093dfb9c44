// The voice bank's chunk renderer, written once over eight-lane vector types and compiled once per
// instruction set: VoiceBankAvx2.cpp and VoiceBankAvx512.cpp each define the types (D8: eight
// doubles, F8: eight floats, I8: eight 32-bit integers, MD and MF: lane masks of D8 and F8
// comparisons) and their operations, then include this file inside an anonymous namespace. Not a
// header for anything else.
//
// A chunk runs in control steps of 8 samples. Each step takes every lane's control values, works
// out the oscillators' increments, tables and shapes and the filter's coefficients, then runs four
// stages over the step's samples: both oscillators of every lane, the voice's mixing (ring
// modulator, distortion, FM input), the filter, and the sum of the lanes into the output, lane by
// lane in voice order. Every operation is the one the voice's module runs, in the same order and
// precision (see the modules' own kernels), so the sound is the modules' own, bit for bit.

using voicebank::Chunk;
using voicebank::kLanes;
using voicebank::kStepLength;

constexpr int kAllLanes = (1 << kLanes) - 1;

// The anti-denormal pattern every voice buffer starts a block with: -1e-7 at even samples.
[[gnu::always_inline]] inline float patternAt(int n) { return (n & 1) != 0 ? 1e-7f : -1e-7f; }

// ---- Oscillators

// One oscillator of every lane during a step.
struct Osc {
    D8 phase, inc, split, slopeA, slopeB;
    F8 amp;
    I8 table;  // where each lane's table starts, in floats from the chunk's table base
    I8 zoneOffset;
};

// How the symmetry bends the table positions in a step (OscDigital3_c's pair shapes), for every
// lane at once or lane by lane.
enum Shape { kUndistorted = 0, kLower = 1, kHigher = 2, kMixed = 3, kPerLane = 4 };

struct ShapeMasks {
    MD undistorted, lower, higher;  // the other lanes are mixed
};

template <int M>
[[gnu::always_inline]] inline D8 tablePosition(D8 p, const Osc& o, const ShapeMasks& m) {
    if constexpr (M == kUndistorted) {
        (void)o;
        (void)m;
        return p;
    } else {
        const D8 low = p * o.slopeA;
        const D8 high = (p - o.split) * o.slopeB + d8(512.0);
        if constexpr (M == kLower) return min(low, high);
        else if constexpr (M == kHigher) return max(low, high);
        else if constexpr (M == kMixed) return select(cmplt(p, o.split), low, high);
        else {
            D8 t = select(cmplt(p, o.split), low, high);
            t = select(m.higher, max(low, high), t);
            t = select(m.lower, min(low, high), t);
            return select(m.undistorted, p, t);
        }
    }
}

// One sample of one oscillator in every lane: wrap, bend, interpolate, scale, advance.
template <int M, bool Gather>
[[gnu::always_inline]] inline F8 oscSample(Osc& o, const ShapeMasks& m, const float* base) {
    o.phase = select(cmpge(o.phase, d8(1024.0)), o.phase - d8(1024.0), o.phase);
    const D8 t = tablePosition<M>(o.phase, o, m);
    const I8 whole = truncate(t);  // t >= 0: truncation is the floor
    const F8 frac = toF8(t - toD8(whole));
    F8 x0, x1;
    if constexpr (Gather) gatherPairs(base, o.table + (whole & i8(1023)), x0, x1);
    else loadPairs(base, o.table + (whole & i8(1023)), x0, x1);
    const F8 r = ((f8(1.0f) - frac) * x0 + frac * x1) * o.amp;
    o.phase = o.phase + o.inc;
    return r;
}

// Both oscillators over a step's samples. The oscillators are copied into locals, so that the
// stores of the results cannot make the compiler keep the phases in memory.
template <int M, bool Gather>
[[gnu::noinline]] void runOscillators(Osc& aState, Osc& bState, const ShapeMasks masks, const float* base, int len,
                                      F8* ra, F8* rb) {
    Osc a = aState, b = bState;
    for (int i = 0; i < len; ++i) {
        ra[i] = oscSample<M, Gather>(a, masks, base);
        rb[i] = oscSample<M, Gather>(b, masks, base);
    }
    aState.phase = a.phase;
    bState.phase = b.phase;
}

// runOscillators with the table samples gathered where the backend has gathers and the chunk asks
// for them, loaded otherwise.
template <int M>
[[gnu::always_inline]] inline void oscillators(const Chunk& c, Osc& a, Osc& b, const ShapeMasks masks, int len, F8* ra,
                                               F8* rb) {
    if constexpr (kGatherPairs) {
        if (c.gather) {
            runOscillators<M, true>(a, b, masks, c.tableBase, len, ra, rb);
            return;
        }
    }
    runOscillators<M, false>(a, b, masks, c.tableBase, len, ra, rb);
}

// Where each lane's current table starts, in floats from base.
inline I8 tableOffsets(const voicebank::OscLanes& l, const float* base, int stride) {
    alignas(32) int at[kLanes];
    for (int i = 0; i < kLanes; ++i) at[i] = floatsBetween(base, l.tables[i]) + l.tableZone[i] * stride;
    return load(at);
}

// The pitch part of a control step: zone (and table), increment.
inline void pitchStep(Osc& o, voicebank::OscLanes& l, int which, F8 pitch, const F8 baseIncrement, Chunk& c) {
    const F8 m = min(max(pitch, f8(-1.0f)), f8(1.0f));  // a NaN gives -1
    const I8 offset = truncate(m * f8(16.01f));
    const int changed = differentLanes(offset, o.zoneOffset);
    if (changed != 0) {
        alignas(32) int offsets[kLanes];
        store(offsets, offset);
        bool tables = false;
        for (int i = 0; i < kLanes; ++i) {
            if ((changed & (1 << i)) == 0) continue;
            l.zoneOffset[i] = offsets[i];
            if (i >= c.lanes) continue;
            const int zone = c.lookup(c.lookupContext, which, i, offsets[i] * 3 + l.baseKey[i]);
            if (zone >= 0 && zone != l.tableZone[i]) {
                l.tableZone[i] = zone;
                tables = true;
            }
        }
        o.zoneOffset = offset;
        if (tables) {
            for (int i = c.lanes; i < kLanes; ++i) l.tableZone[i] = l.tableZone[0];
            o.table = tableOffsets(l, c.tableBase, c.tableStride);
        }
    }
    // e^4 approximates 16^m; at most 1024 per sample.
    const D8 md = toD8(m);
    D8 e = md * d8(0.05362607007876781) + d8(0.2480732860777168);
    e = e * md + d8(0.695218770961068);
    e = e * md + d8(1.0);
    const D8 e2 = e * e;
    F8 increment = toF8((e2 * e2) * toD8(baseIncrement));
    for (MF big = cmpgt(increment, f8(1024.0f)); any(big); big = cmpgt(increment, f8(1024.0f))) {
        increment = select(big, increment * f8(0.5f), increment);
    }
    o.inc = toD8(increment);
}

// The symmetry part: split and slopes; returns u (0.05..1.95).
inline F8 symmetryStep(Osc& o, F8 symmetry, F8 offset) {
    F8 u = symmetry * f8(0.95f) + offset;
    u = min(max(u, f8(0.05f)), f8(1.95f));  // a NaN gives 0.05
    o.split = toD8(u) * d8(512.0);
    o.slopeA = toD8(f8(1.0f) / u);
    o.slopeB = toD8(f8(1.0f) / (f8(2.0f) - u));
    return u;
}

// ---- Filter (FilterSV3Kernel_c's passes, lane by lane)

struct Pass {
    D8 f, fh, h, q, a, b, c, d;
    D8 a2, b2, c2, d2;
};

struct FilterState {
    D8 lp1, bp1, lp2, bp2;
};

template <int T>
[[gnu::always_inline]] inline Pass passFrom(D8 f, D8 h, D8 q) {
    using Tr = filtersv3::Traits<T>;
    const D8 one = d8(1.0);
    Pass p;
    p.f = f;
    p.q = q;
    p.h = Tr::highPass ? h : one;
    p.fh = Tr::highPass ? f * h : f;
    p.d = one - p.fh * q;
    p.a = one - f * p.fh;
    p.b = f * p.d;
    p.c = f * p.fh;
    if constexpr (Tr::stage2 != filtersv3::kNone) {
        const D8 ff = f * f;
        p.d2 = one - f;
        p.a2 = one - ff;
        p.b2 = f * p.d2;
        p.c2 = ff;
    } else {
        p.d2 = p.a2 = p.b2 = p.c2 = d8(0.0);
    }
    return p;
}

// Keeps each lane within +-limit (a NaN becomes the lower bound), only when some lane is outside:
// the clamp stays out of the sample-to-sample dependency chain.
[[gnu::always_inline]] inline D8 clampRare(D8 v, double limit) {
    if (__builtin_expect(anyOutside(v, limit), 0)) return min(max(v, d8(-limit)), d8(limit));
    return v;
}

template <int T>
[[gnu::always_inline]] inline D8 filterPass(FilterState& st, D8 x, const Pass& p) {
    using namespace filtersv3;
    using Tr = Traits<T>;
    const D8 sx = Tr::fullScale ? x : d8(Tr::s) * x;
    D8 hp1 = d8(0.0);
    if constexpr (Tr::highPass || Tr::stage2 == kFromHigh || Tr::stage2 == kFromNotch || Tr::output == kNotch) {
        hp1 = (sx - p.q * st.bp1) - st.lp1;
        if constexpr (Tr::highPass) hp1 = hp1 * p.h;
    }
    const D8 bp1 = p.d * st.bp1 + p.fh * (sx - st.lp1);
    const D8 lp1 = clampRare(p.a * st.lp1 + (p.b * st.bp1 + p.c * sx), Tr::limit1);
    st.bp1 = bp1;
    st.lp1 = lp1;
    if constexpr (Tr::stage2 == kNone) {
        if constexpr (Tr::output == kLow) return lp1;
        else if constexpr (Tr::output == kHigh) return hp1;
        else if constexpr (Tr::output == kBand) return bp1;
        else return lp1 + hp1;
    } else {
        D8 in2;  // stage 1's output, rounded to single precision
        if constexpr (Tr::stage2 == kFromLow) in2 = lp1;
        else if constexpr (Tr::stage2 == kFromHigh) in2 = hp1;
        else if constexpr (Tr::stage2 == kFromBand) in2 = bp1;
        else in2 = lp1 + hp1;
        in2 = toD8(toF8(in2));
        D8 hp2 = d8(0.0);
        if constexpr (Tr::output == kHigh || Tr::output == kNotch) hp2 = (in2 - st.bp2) - st.lp2;
        const D8 bp2 = p.d2 * st.bp2 + p.f * (in2 - st.lp2);
        D8 lp2 = p.a2 * st.lp2 + (p.b2 * st.bp2 + p.c2 * in2);
        if constexpr (Tr::clamp2) lp2 = clampRare(lp2, 1.0);
        st.bp2 = bp2;
        st.lp2 = lp2;
        if constexpr (Tr::output == kLow) return lp2;
        else if constexpr (Tr::output == kHigh) return hp2;
        else if constexpr (Tr::output == kBand) return bp2;
        else return lp2 + hp2;
    }
}

// The FM kernel's half-pass coefficient from the smoothed FM value v and the coefficient g.
[[gnu::always_inline]] inline F8 halfPassCoefficient(F8 v, F8 g) {
    const F8 b = v * f8(0.819f) + f8(1.0f);
    F8 gp = ((b * b) * b) * g;
    gp = min(max(gp, f8(0.0001f)), f8(1.0f));
    return ((f8(2.0f) - gp) * gp) * f8(0.5f);
}

// ---- The chunk

// Control buffer row of every lane into c.controls[row][step][lane], eight steps at a time (the
// buffers hold kControlStride >= 32 values, so the last group of eight is inside them). A row of one
// step (a held row) or of up to four (a short chunk) takes fewer loads and shuffles: one float or
// four of each lane. The rows are stored whole, as the steps load them.
inline void transposeControl(Chunk& c, int row, int steps) {
    const int at = row * voicebank::kControlStride;
    if (steps == 1) {
        const float* const* p = c.control;
        store(c.controls[row][0], F8{_mm256_setr_ps(p[0][at], p[1][at], p[2][at], p[3][at], p[4][at], p[5][at],
                                                    p[6][at], p[7][at])});
        return;
    }
    if (steps <= 4) {
        // Lanes i and i + 4 in the halves of one register, then a 4 x 4 transpose in each half.
        __m256 r[4];
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm256_set_m128(_mm_loadu_ps(c.control[i + 4] + at), _mm_loadu_ps(c.control[i] + at));
        }
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        store(c.controls[row][0], F8{_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0))});
        store(c.controls[row][1], F8{_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2))});
        store(c.controls[row][2], F8{_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0))});
        store(c.controls[row][3], F8{_mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))});
        return;
    }
    for (int first = 0; first < steps; first += kLanes) {
        F8 lanes[kLanes], columns[kLanes];
        for (int i = 0; i < kLanes; ++i) lanes[i] = load(c.control[i] + at + first);
        transpose(lanes, columns);
        for (int s = 0; s < kLanes; ++s) store(c.controls[row][first + s], columns[s]);
    }
}

template <int T, bool Fm>
void renderChunk(Chunk& c) {
    using Tr = filtersv3::Traits<T>;
    using namespace voicebank;
    // Lanes beyond the chunk's voices repeat lane 0 (their results are never summed).
    for (int i = c.lanes; i < kLanes; ++i) {
        c.control[i] = c.control[0];
        for (voicebank::OscLanes& l : c.osc) {
            l.phase[i] = l.phase[0];
            l.zoneOffset[i] = l.zoneOffset[0];
            l.tableZone[i] = l.tableZone[0];
            l.tables[i] = l.tables[0];
            l.baseIncrement[i] = l.baseIncrement[0];
            l.baseKey[i] = l.baseKey[0];
            l.symmetryOffset[i] = l.symmetryOffset[0];
        }
        c.ringLevel[i] = c.ringLevel[0];
        c.ringLevelInc[i] = c.ringLevelInc[0];
        c.ringMix[i] = c.ringMix[0];
        c.ringMixInc[i] = c.ringMixInc[0];
        c.lp1[i] = c.lp1[0];
        c.bp1[i] = c.bp1[0];
        c.lp2[i] = c.lp2[0];
        c.bp2[i] = c.bp2[0];
        c.g[i] = c.g[0];
        c.q[i] = c.q[0];
        c.level[i] = c.level[0];
        c.levelInc[i] = c.levelInc[0];
        c.fmValue[i] = c.fmValue[0];
        c.k[i] = c.k[0];
    }
    // The control values as rows of eight lanes per step. The buffers that follow only the block
    // hold one value in every step when no voice has per-step routes: only their first step is taken.
    const int steps = (c.count + kStepLength - 1) / kStepLength;
    int stepOf[voicebank::kControlRows] = {};
    const auto take = [&c, &stepOf, steps](int row, bool stepped) {
        stepOf[row] = stepped ? 1 : 0;
        transposeControl(c, row, stepped ? steps : 1);
    };
    const bool held = c.blockRows;
    take(kOsc1Pitch, true);
    take(kOsc2Pitch, true);
    take(kCutoff, true);
    take(kAmplitude, true);
    take(kOsc1Amp, !held);
    take(kOsc1Sym, !held);
    take(kOsc2Amp, !held);
    take(kOsc2Sym, !held);
    take(kResonance, !held);
    if (c.ringOnly) {
        take(kRingLevel, !held);
        take(kRingMix, !held);
        take(kOsc1Direct, !held);
    }
    if (c.noiseIntoFilter) take(kNoiseLevel, !held);
    if (Fm) take(kFmDepth, !held);
    const auto controlAt = [&c, &stepOf](int row, int step) { return load(c.controls[row][step * stepOf[row]]); };

    Osc osc[2];
    F8 baseIncrement[2], symmetryOffset[2];
    for (int o = 0; o < 2; ++o) {
        voicebank::OscLanes& l = c.osc[o];
        osc[o].phase = load(l.phase);
        osc[o].zoneOffset = load(l.zoneOffset);
        osc[o].table = tableOffsets(l, c.tableBase, c.tableStride);
        baseIncrement[o] = load(l.baseIncrement);
        symmetryOffset[o] = load(l.symmetryOffset);
    }
    F8 ringLevel = load(c.ringLevel), ringLevelInc = load(c.ringLevelInc);
    F8 ringMix = load(c.ringMix), ringMixInc = load(c.ringMixInc);
    FilterState st{load(c.lp1), load(c.bp1), load(c.lp2), load(c.bp2)};
    F8 g = load(c.g), q = load(c.q), level = load(c.level), levelInc = load(c.levelInc), v = load(c.fmValue);
    const F8 k = load(c.k);
    const F8 curveA = f8(c.curveA), curveB = f8(c.curveB), curveC = f8(c.curveC);

    F8 ra[kStepLength], rb[kStepLength], x[kStepLength], fm[kStepLength], y[kStepLength];
    // What a step works out from control values that repeat the last step's (bit for bit) is the
    // same again: the oscillators' increments and tables, their shapes, the filter's coefficients.
    F8 lastPitch[2] = {f8(0.0f), f8(0.0f)}, lastSymmetry[2] = {f8(0.0f), f8(0.0f)}, lastF = f8(0.0f), lastQ = f8(0.0f);
    bool pitchKnown = false, symmetryKnown = false, passKnown = false;
    int undistorted = 0, lower = 0, higher = 0;
    Pass pass{};
    for (int start = 0, step = 0; start < c.count; start += kStepLength, ++step) {
        const int len = c.count - start < kStepLength ? c.count - start : kStepLength;

        // ---- Control step: oscillators.
        osc[0].amp = controlAt(kOsc1Amp, step);
        osc[1].amp = controlAt(kOsc2Amp, step);
        const F8 pitch[2] = {controlAt(kOsc1Pitch, step), controlAt(kOsc2Pitch, step)};
        if (!pitchKnown || !sameBits(pitch[0], lastPitch[0]) || !sameBits(pitch[1], lastPitch[1])) {
            pitchStep(osc[0], c.osc[0], 0, pitch[0], baseIncrement[0], c);
            pitchStep(osc[1], c.osc[1], 1, pitch[1], baseIncrement[1], c);
            lastPitch[0] = pitch[0];
            lastPitch[1] = pitch[1];
            pitchKnown = true;
        }
        const F8 symmetry[2] = {controlAt(kOsc1Sym, step), controlAt(kOsc2Sym, step)};
        if (!symmetryKnown || !sameBits(symmetry[0], lastSymmetry[0]) || !sameBits(symmetry[1], lastSymmetry[1])) {
            const F8 ua = symmetryStep(osc[0], symmetry[0], symmetryOffset[0]);
            const F8 ub = symmetryStep(osc[1], symmetry[1], symmetryOffset[1]);
            // Each voice's shape from both its oscillators, as the pair takes it.
            const int atMost1 = bits(cmple(ua, f8(1.0f))) & bits(cmple(ub, f8(1.0f)));
            const int atLeast1 = bits(cmpge(ua, f8(1.0f))) & bits(cmpge(ub, f8(1.0f)));
            undistorted = atMost1 & atLeast1;
            lower = atMost1 & ~undistorted;
            higher = atLeast1 & ~undistorted;
            lastSymmetry[0] = symmetry[0];
            lastSymmetry[1] = symmetry[1];
            symmetryKnown = true;
        }
        if (undistorted == kAllLanes) {
            oscillators<kUndistorted>(c, osc[0], osc[1], ShapeMasks{}, len, ra, rb);
        } else if (lower == kAllLanes) {
            oscillators<kLower>(c, osc[0], osc[1], ShapeMasks{}, len, ra, rb);
        } else if (higher == kAllLanes) {
            oscillators<kHigher>(c, osc[0], osc[1], ShapeMasks{}, len, ra, rb);
        } else if ((undistorted | lower | higher) == 0) {
            oscillators<kMixed>(c, osc[0], osc[1], ShapeMasks{}, len, ra, rb);
        } else {
            const ShapeMasks masks{laneMask(undistorted), laneMask(lower), laneMask(higher)};
            oscillators<kPerLane>(c, osc[0], osc[1], masks, len, ra, rb);
        }

        // ---- The voice's mixing: the filter's input (x) and FM input (fm).
        F8 directGain = f8(0.0f), noiseGain = f8(0.0f), fmGain = f8(0.0f);
        if (c.ringOnly) {
            ringLevelInc = (controlAt(kRingLevel, step) - ringLevel) * f8(0.125f);
            const F8 mix = min(max(controlAt(kRingMix, step), f8(0.0f)), f8(1.0f));
            ringMixInc = (mix - ringMix) * f8(0.125f);
            directGain = controlAt(kOsc1Direct, step);
        }
        if (c.noiseIntoFilter) noiseGain = controlAt(kNoiseLevel, step);
        if (Fm) fmGain = controlAt(kFmDepth, step);
        for (int i = 0; i < len; ++i) {
            const int n = start + i;
            const F8 pattern = f8(patternAt(n));
            // The oscillators' buffers: one shared, or one each for the ring modulator.
            F8 in, a = pattern, b = pattern;
            if (c.ringOnly) {
                a = pattern + ra[i];
                b = pattern + rb[i];
                in = pattern;
            } else {
                in = (pattern + ra[i]) + rb[i];
            }
            const F8 noise = c.noise != nullptr ? pattern + load(c.noise + n * kLanes) : pattern;
            if (c.noiseIntoFilter) in = in + noiseGain * noise;
            if (c.ringOnly) {
                ringMix = ringMix + ringMixInc;
                ringLevel = ringLevel + ringLevelInc;
                in = in + (((f8(1.0f) - ringMix) + ringMix * a) * b) * ringLevel;
                in = in + directGain * a;
            }
            if (c.curve == kHard) {
                in = in * (curveA / (abs(in) + curveB) + curveC);
            } else if (c.curve == kSoft) {
                in = (((f8(1.0f) - abs(in)) * f8(4.0f) + f8(1.0f)) * in) * curveA + curveB * in;
            }
            x[i] = in;
            if (Fm) fm[i] = fmGain * (c.fmSource == 0 ? a : (c.fmSource == 1 ? b : noise));
        }

        // ---- Filter: the control step, then the samples.
        const F8 r = min(max(controlAt(kResonance, step) * f8(0.9f), f8(0.0f)), f8(0.9f));
        q = f8(1.0f) - (f8(2.0f) - r) * r;
        levelInc = (controlAt(kAmplitude, step) - level) * f8(0.125f);
        {
            const F8 u = min(max(controlAt(kCutoff, step), f8(0.0f)), f8(1.0f));
            const F8 xs = f8(10.0f) * u - f8(5.0f);
            F8 e = xs * f8(0.0008231205f) + f8(0.015773937f);
            e = e * xs + f8(0.17450295f);
            e = e * xs + f8(1.0f);
            e = e * e;
            e = e * e;
            g = (e * f8(0.03125f)) * k + f8(0.8f) * g;
        }
        if constexpr (!Fm) {
            const F8 f = (f8(2.0f) - g) * g;
            if (!passKnown || !sameBits(f, lastF) || !sameBits(q, lastQ)) {
                pass = passFrom<T>(toD8(f), toD8(f8(1.0f) - f * f8(0.5f)), toD8(q));
                lastF = f;
                lastQ = q;
                passKnown = true;
            }
            const Pass p = pass;
            for (int i = 0; i < len; ++i) {
                level = level + levelInc;
                D8 o = filterPass<T>(st, toD8(x[i]), p);
                if constexpr (Tr::gain != 1.0) o = d8(Tr::gain) * o;
                y[i] = toF8(o * toD8(level));
            }
        } else {
            const D8 qd = toD8(q);
            for (int i = 0; i < len; ++i) {
                level = level + levelInc;
                const F8 m = fm[i] * f8(0.25f);
                const F8 v1 = m + f8(0.75f) * v;
                v = m + f8(0.75f) * v1;
                const F8 fp1 = halfPassCoefficient(v1, g);
                const F8 fp2 = halfPassCoefficient(v, g);
                // The pass coefficients of each half-pass; the high-pass factor comes from the first.
                const D8 h = toD8(f8(1.0f) - fp1 * f8(0.5f));
                const Pass p1 = passFrom<T>(toD8(fp1), h, qd);
                const Pass p2 = passFrom<T>(toD8(fp2), h, qd);
                const D8 input = toD8(x[i]);
                const D8 first = toD8(toF8(filterPass<T>(st, input, p1)));  // rounded to float
                const D8 second = filterPass<T>(st, input, p2);
                y[i] = toF8(((first + second) * d8(Tr::gainFm)) * toD8(level));
            }
        }

        // ---- The lanes into the output, in lane (voice) order.
        float* const out = c.out + start;
        if (len == kStepLength) {
            F8 columns[kLanes];
            transpose(y, columns);
            F8 sum = load(out);
            for (int lane = 0; lane < c.lanes; ++lane) sum = sum + columns[lane];
            store(out, sum);
        } else {
            alignas(32) float values[kStepLength][kLanes];
            for (int i = 0; i < len; ++i) store(values[i], y[i]);
            for (int i = 0; i < len; ++i) {
                float sum = out[i];
                for (int lane = 0; lane < c.lanes; ++lane) sum += values[i][lane];
                out[i] = sum;
            }
        }
    }

    // ---- The state back.
    for (int o = 0; o < 2; ++o) store(c.osc[o].phase, osc[o].phase);
    store(c.ringLevel, ringLevel);
    store(c.ringLevelInc, ringLevelInc);
    store(c.ringMix, ringMix);
    store(c.ringMixInc, ringMixInc);
    store(c.lp1, st.lp1);
    store(c.bp1, st.bp1);
    store(c.lp2, st.lp2);
    store(c.bp2, st.bp2);
    store(c.g, g);
    store(c.q, q);
    store(c.level, level);
    store(c.levelInc, levelInc);
    store(c.fmValue, v);
}

// The filter types the instrument offers (LP12, LP24, HP12, BP12), each with and without FM.
void render(Chunk& c) {
    switch ((c.filterType << 1) | (c.fm ? 1 : 0)) {
    case 2: renderChunk<1, false>(c); break;
    case 3: renderChunk<1, true>(c); break;
    case 4: renderChunk<2, false>(c); break;
    case 5: renderChunk<2, true>(c); break;
    case 6: renderChunk<3, false>(c); break;
    case 7: renderChunk<3, true>(c); break;
    case 10: renderChunk<5, false>(c); break;
    case 11: renderChunk<5, true>(c); break;
    default: break;  // VoiceBank_c hands only these types to a kernel
    }
}
