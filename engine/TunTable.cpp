#include "engine/TunTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Support.h"
#include "platform/AudioThread.h"

namespace tun {

namespace {

// Blanks, tabs and control characters; bytes 128..255 count as well (the text is taken as signed).
bool isBlank(char c) { return static_cast<signed char>(c) < '!'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void buildEqual(float* frequencies) {
    if (frequencies == nullptr) return;
    for (int n = 0; n < kTableSize; ++n) {
        frequencies[n] = static_cast<float>(kBaseFrequency * std::pow(2.0, n * 0.083333333333333));
    }
}

double centsToFrequency(double cents) { return kBaseFrequency * std::pow(2.0, cents * 0.00083333333333333); }

LineResult parseLine(const char* line, int& index, float& cents) {
    index = 0;
    cents = 0.0f;
    if (line == nullptr) return LineResult::Ignored;
    const char* p = line;
    while (*p != 0 && isBlank(*p)) ++p;
    static const char kKey[] = "note";
    for (int k = 0; k < 4; ++k) {
        if (lower(p[k]) != kKey[k]) return LineResult::Ignored;  // also stops at the terminator
    }
    p += 4;

    // Index: digits, blanks skipped wherever they stand; the first other character must be "=".
    int n = 0;
    for (;; ++p) {
        const char c = *p;
        if (c == 0) return LineResult::Invalid;  // the line ended before "="
        if (isBlank(c)) continue;
        if (!isDigit(c)) break;
        if (n <= 1000) n = n * 10 + (c - '0');  // anything above 127 ends as 127
    }
    if (*p != '=') return LineResult::Invalid;
    ++p;

    // Value in cents: integer digits, then optionally "." or "," and fraction digits, nothing else.
    float value = 0.0f;
    bool fraction = false;
    float weight = 0.1f;
    for (;; ++p) {
        const char c = *p;
        if (c == 0) break;
        if (isBlank(c)) continue;
        if (isDigit(c)) {
            if (fraction) {
                value += static_cast<float>(c - '0') * weight;
                weight *= 0.1f;
            } else {
                value = value * 10.0f + static_cast<float>(c - '0');
            }
            continue;
        }
        if (!fraction && (c == '.' || c == ',')) {
            fraction = true;
            continue;
        }
        return LineResult::Invalid;
    }
    // A value so large that its frequency is no longer a number would poison every voice.
    if (!std::isfinite(static_cast<float>(centsToFrequency(value)))) return LineResult::Invalid;
    index = n > 127 ? 127 : n;
    cents = value;
    return LineResult::Valid;
}

LineResult applyPiece(char* piece, float* frequencies) {
    std::size_t len = std::strlen(piece);
    if (len > 0 && piece[len - 1] == '\n') piece[--len] = 0;
    if (len > 0 && piece[len - 1] == '\r') piece[--len] = 0;
    if (len > 0 && piece[len - 1] == '\n') piece[--len] = 0;
    int index = 0;
    float cents = 0.0f;
    const LineResult r = parseLine(piece, index, cents);
    if (r == LineResult::Valid) frequencies[index] = static_cast<float>(centsToFrequency(cents));
    return r;
}

bool loadFile(const char* path, float* frequencies) {
    if (frequencies == nullptr || path == nullptr || path[0] == 0) return false;
    if (std::strlen(path) >= static_cast<std::size_t>(kMaxPiece)) return false;
    if (platform::refuseOnAudioThread("reading a tuning file")) return false;
    // Not blocking on a pipe and never reading a device: only regular files are tuning files.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* f = ::fdopen(fd, "r");
    if (f == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    char piece[kMaxPiece + 1];
    while (std::fgets(piece, sizeof piece, f) != nullptr) {
        if (applyPiece(piece, frequencies) == LineResult::Invalid) ok = false;
    }
    std::fclose(f);
    return ok;
}

bool loadText(const char* data, std::size_t size, float* frequencies) {
    if (frequencies == nullptr || data == nullptr) return false;
    bool ok = true;
    char piece[kMaxPiece + 1];
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(kMaxPiece) && pos < size) {
            const char c = data[pos++];
            piece[n++] = c;
            if (c == '\n') break;
        }
        piece[n] = 0;  // like fgets: a zero byte inside ends the text of the piece
        if (applyPiece(piece, frequencies) == LineResult::Invalid) ok = false;
    }
    return ok;
}

Analysis analyze(const float* f) {
    Analysis a;
    if (f == nullptr) return a;
    const float b = safeDivide(f[43], f[42]);
    bool uniform = std::isfinite(b) && b > 0.0f;
    for (int i = 44; uniform && i <= 78; ++i) {
        const float d = safeDivide(f[i], f[i - 1]);
        const float r = safeDivide(b, d);
        if (!(r >= 0.97f && r <= 1.03f)) uniform = false;
    }
    if (uniform) a.semitoneScale = std::log(b) * 17.31234f;

    float best = f[60];
    for (int n = 61; n <= 126; ++n) {
        const float distance = std::fabs(f[n] * 0.5f - f[60]);
        if (distance < best) {
            best = distance;
            a.notesPerOctave = n - 60;
        }
    }
    return a;
}

}  // namespace tun
