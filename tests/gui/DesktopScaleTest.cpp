// The one rule from a scale factor to the panel's zoom (1.75 and up is 200 %), for a host's announced
// scale and for the desktop's GDK_SCALE and Xft.dpi alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/gui/DesktopScale.h"

TEST(ZoomForScale, From1Point75OnThePanelIs200Percent) {
    struct Case {
        double scale;
        int zoom;
    };
    const Case cases[] = {
        {0.0, 1},  {-2.0, 1}, {0.5, 1}, {1.0, 1}, {1.25, 1}, {1.5, 1},  {1.7499, 1},
        {1.75, 2}, {1.8, 2},  {2.0, 2}, {2.5, 2}, {3.0, 2},  {4.0, 2},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::zoomForScale(c.scale), c.zoom) << c.scale;
}

// GDK_SCALE as a number (any factor from 1.75), Xft.dpi / 96 by the same rule, the larger of the two.
TEST(DesktopScale, GdkScaleAndXftDpiFollowTheSameRule) {
    struct Case {
        const char* resources;
        const char* gdk;
        int zoom;
    };
    const Case cases[] = {
        // GDK_SCALE alone: every integer from 2, and fractions from 1.75.
        {"", "1", 1},
        {"", "2", 2},
        {"", "3", 2},
        {"", "4", 2},
        {"", "2.0", 2},
        {"", "1.75", 2},
        {"", "1.5", 1},
        {"", " 2 ", 2},
        // Not a positive number: as if unset.
        {"", "0", 1},
        {"", "-2", 1},
        {"", "2x", 1},
        {"", "abc", 1},
        {"", "nan", 1},
        {"", "inf", 1},
        {"Xft.dpi:\t192\n", "abc", 2},
        // Xft.dpi: 168 (1.75 x 96) and up, fractions included.
        {"Xft.dpi:\t168.0\n", "", 2},
        {"Xft.dpi:\t167.9\n", "", 1},
        {"Xft.dpi:\t288\n", "", 2},
        {"Xft.dpi:\t144\n", "", 1},
        {"  Xft.dpi :  192\n", "", 2},
        {"Xft.dpiScale:\t192\n", "", 1},  // another resource
        {"Xft.dpi:\tlarge\n", "", 1},
        {"Xft.dpi:\t192", "", 2},         // no newline at the end
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", "", 2},  // the last one counts
        // The larger of the two.
        {"Xft.dpi:\t96\n", "3", 2},
        {"Xft.dpi:\t192\n", "1", 2},
        {"Xft.dpi:\t120\n", "1.5", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::scaleFromDesktop(c.resources, c.gdk), c.zoom)
            << "resources '" << c.resources << "' GDK_SCALE '" << c.gdk << "'";
}
