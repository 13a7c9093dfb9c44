// The scale the user's desktop asks for, and the one rule that turns any scale factor into the
// panel's zoom: 1.75 or more is the 200 % panel, less is 100 %. The desktop's factor is the larger
// of GDK_SCALE (GTK's window scale; 3 or 1.75 count too) and the X resources' Xft.dpi / 96 (168 dpi
// and up is 200 %). GDK_DPI_SCALE scales only GTK's text, not its windows, so it is left out (the
// usual HiDPI pair GDK_SCALE=2 GDK_DPI_SCALE=0.5 asks for a 2x window). Read once per process (a
// short connection of its own to the X server, the first time). Any thread.
#pragma once

#include <string_view>

namespace gui {

// 2 (the 200 % panel) for a scale factor of 1.75 or more, else 1; a host's announced scale (JUCE's
// 'PreS'/'AeCs') goes through the same rule.
int zoomForScale(double scale);

int desktopScale();

// The zoom a resource-manager text (the root window's RESOURCE_MANAGER property) and a GDK_SCALE
// value ask for (empty: not set; text that is not a positive number counts as not set). For tests.
int scaleFromDesktop(std::string_view resources, std::string_view gdkScale);

}  // namespace gui
