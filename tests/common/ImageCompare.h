// Test helper: compares a rendered image with a reference PNG (golden image) within a tolerance.
//
// Two pixels match when no channel (red, green, blue, alpha) differs by more than
// channelTolerance; the images match when they have the same size and at most
// maxDifferingFraction of their pixels differ. On a mismatch the actual image and a diff image
// (differing pixels red over a faded copy of the reference) are written to failureDir, named
// after the reference: NAME-actual.png and NAME-diff.png.
//
// With ZELKA_UPDATE_GOLDEN=1 in the environment, the actual image is written over the reference
// (created if missing) and the comparison passes.
#pragma once

#include <string>

typedef struct _cairo_surface cairo_surface_t;

struct ImageCompareOptions {
    int channelTolerance = 2;
    double maxDifferingFraction = 0.001;
    std::string failureDir;  // empty: the current directory
};

struct ImageCompareResult {
    bool match = false;
    bool updated = false;        // the reference was (re)written
    long differingPixels = 0;
    int maxChannelDelta = 0;
    std::string message;         // what went wrong, with the paths of the files written
    std::string actualPath;
    std::string diffPath;
};

// actual is an image surface (ARGB32 or RGB24, RGB24 compares as opaque).
ImageCompareResult compareSurfaceToPng(cairo_surface_t* actual, const std::string& referencePng,
                                       const ImageCompareOptions& options = {});
ImageCompareResult comparePngs(const std::string& actualPng, const std::string& referencePng,
                               const ImageCompareOptions& options = {});
