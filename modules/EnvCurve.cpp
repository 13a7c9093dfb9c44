/*
 * Splits one envelope stage into linear pieces that trace a power curve, and lets a release that
 * starts below its computed level join those pieces partway. build fixes the piece count, the end
 * levels, the step counts and the slopes, and resets the current piece to the first. enterAt then
 * picks the piece that spans a given level and trims its steps. The envelope reads each piece's
 * increment and steps into its cells, and calls advance when a piece ends.
 */
#include "modules/EnvCurve.h"

#include <cmath>

bool EnvCurve_c::build(float start, float target, int n, float cv, float controlRate) {
    // Control steps in 12.5 ms: the length of one piece.
    const int q = static_cast<int>(controlRate * 0.0125f);
    if (q < 1) return false;
    if (n < 1) n = 1;

    int p = 1;
    // Example: controlRate 1000 gives q = 12; with n = 100 that makes p = int(100 / 12 + 0.5) = 8.
    // A stage that moves by at most 0.02 stays a single piece.
    if (std::fabs(start - target) > 0.02f) p = static_cast<int>(static_cast<double>(n) / q + 0.5);
    if (p < 1) p = 1;
    if (p > kMaxPieces) p = kMaxPieces;

    // The curve knob stays inside 0.15..1.85; keep the exponent finite whatever arrives.
    if (cv < 0.01f) cv = 0.01f;
    if (cv > 1.99f) cv = 1.99f;
    const bool fastFirst = cv <= 1.0f;
    // cv 0.5 gives e = 2 and f = 1 - (1 - r)^2; cv 1 gives a straight line; cv 1.5 gives e = 2 and
    // f = r^2.
    const double e = fastFirst ? 1.0 / cv : 1.0 / (2.0 - cv);

    // r stops at 0.999999, so a slow-first stage ends a hair short of its target.
    const double span = 0.999999 / p;
    float previous = start;
    int used = 0;
    for (int i = 0; i < p; ++i) {
        const double r = (i + 1) * span;
        const double f = fastFirst ? 1.0 - std::pow(1.0 - r, e) : std::pow(r, e);
        const float level = start + static_cast<float>(f) * (target - start);
        // The remaining steps are shared among the remaining pieces, so the last pieces take the
        // remainder. With n = 100 and p = 8 the pieces get 12, 12, 12, 12, 13, 13, 13 and 13
        // steps, which sum to n.
        int steps = (n - used) / (p - i);
        if (steps < 1) steps = 1;
        used += steps;
        pieces_[i].endLevel = level;
        pieces_[i].steps = steps;
        pieces_[i].increment = (level - previous) / static_cast<float>(steps);
        previous = level;
    }
    start_ = start;
    index_ = 0;
    count_ = p;
    return true;
}

void EnvCurve_c::enterAt(float level) {
    if (count_ < 1) return;
    float b = start_;
    for (int i = 0; i < count_; ++i) {
        Piece& piece = pieces_[i];
        const float end = piece.endLevel;
        const float lo = b < end ? b : end;
        const float hi = b < end ? end : b;
        // b is the start level of this piece. The first piece whose range holds the level wins.
        if (level >= lo && level <= hi) {
            float d = 0.0f;
            if (end == b) {
                d = std::fabs(piece.increment) > 1e-10f ? 1.0f : 0.0f;
            } else {
                d = (level - b) / (end - b);
                if (d > 1.0f) d = 1.0f;
                if (d < 0.0f) d = 0.0f;
            }
            // The steps already covered are dropped and the slope is kept. Example: a piece from
            // 1.0 to 0.8 over 12 steps entered at 0.9 gives d = 0.5, so 6 steps are left.
            int remaining = piece.steps - static_cast<int>(static_cast<float>(piece.steps) * d);
            if (remaining < 1) remaining = 1;
            piece.steps = remaining;
            index_ = i;
            return;
        }
        b = end;
    }
    index_ = count_ - 1;
    pieces_[index_].steps = 1;
    pieces_[index_].increment = 0.0f;
}
