// Tuning-table maths on a plain array of 129 note frequencies (note n in Hz): the 12-tone equal
// table, the TUN file reader and the analysis of the loaded scale. NoteFreqTable_c runs these on its
// "Frequencies" parameter; they are kept apart so the reader can be tested and fuzzed on its own.
#pragma once

#include <cstddef>

namespace tun {

inline constexpr int kTableSize = 129;
// Longest piece of a line read at once; a longer line arrives in pieces treated as lines of their own.
inline constexpr int kMaxPiece = 319;
// Frequency of note 0 in 12-tone equal temperament (cents are counted from here: 6900 = 440 Hz).
inline constexpr double kBaseFrequency = 8.175798915643707;

// frequencies[n] = 8.1758 x 2^(n / 12) for n = 0..128.
void buildEqual(float* frequencies);
// Frequency of an absolute cents value (0 = note 0, 6900 = 440 Hz).
double centsToFrequency(double cents);

enum class LineResult {
    Ignored,  // not a "note" line: section headers, comments, other keys
    Valid,    // a "note" line that sets one entry
    Invalid,  // a "note" line that cannot be read: it changes nothing and the load reports false
};

// Reads one line (already without its line end): index 0..127 and the cents value on Valid.
// A "note" line that ends without "=" after its index is Invalid, as is one whose frequency would
// not be a finite number.
LineResult parseLine(const char* line, int& index, float& cents);

// One piece as it comes from the file: strips the line end ("\n", then "\r", then "\n"), parses, and
// on Valid stores the frequency. piece is changed.
LineResult applyPiece(char* piece, float* frequencies);

// Loads a TUN file over the table. False without a table, with an empty path or one of 319 characters
// or more, when the file cannot be opened or is not a regular file, or when any "note" line was
// invalid (the valid lines still apply). Entries the file does not list keep their values.
bool loadFile(const char* path, float* frequencies);
// The same on file contents held in memory (split into pieces exactly as the file reader does).
bool loadText(const char* data, std::size_t size, float* frequencies);

struct Analysis {
    int notesPerOctave = 12;
    float semitoneScale = 1.0f;
};
// Uniform step test over notes 42..78 (semitoneScale = ln(step) x 12 / ln 2 when uniform) and the
// octave size from note 60 (the note among 61..126 whose half frequency is nearest to note 60's).
Analysis analyze(const float* frequencies);

}  // namespace tun
