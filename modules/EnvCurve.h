// The curved stage of an envelope: a stage from a start level to a target over n control steps is
// split into up to 32 linear pieces (about one per 12.5 ms) that follow a power curve. The envelope
// hands the pieces to its voice one after the other. Audio thread only; no allocation.
#pragma once

class EnvCurve_c {
public:
    static constexpr int kMaxPieces = 32;

    struct Piece {
        float endLevel = 0.0f;
        float increment = 0.0f;
        int steps = 0;
    };

    // Forgets all pieces.
    void clear() {
        index_ = 0;
        count_ = 0;
    }

    // Splits the stage start -> target of n control steps with the curve value cv (0.15..1.85; below 1
    // fast first, 1 straight, above 1 slow first). controlRate is in control steps per second.
    // Returns false and changes nothing when the rate gives less than one step per 12.5 ms.
    bool build(float start, float target, int n, float cv, float controlRate);

    // Moves to the next piece; false when there is none.
    bool advance() {
        ++index_;
        return index_ < count_;
    }

    // Enters the pieces at a level between the stage's start and its target (a release that starts
    // below the level it was computed from). The matching piece becomes current with its remaining
    // steps; when no piece spans the level, the last piece becomes current with 1 step and no slope.
    void enterAt(float level);

    const Piece& current() const { return pieces_[index_ < count_ ? index_ : (count_ > 0 ? count_ - 1 : 0)]; }
    const Piece& piece(int i) const { return pieces_[i < 0 ? 0 : (i >= kMaxPieces ? kMaxPieces - 1 : i)]; }
    int index() const { return index_; }
    int count() const { return count_; }
    float startLevel() const { return start_; }

private:
    Piece pieces_[kMaxPieces];
    int index_ = 0;
    int count_ = 0;
    float start_ = 0.0f;
};
