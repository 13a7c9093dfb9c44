// The scale the user's desktop asks for: 2 on a HiDPI screen (GDK_SCALE=2, or an Xft.dpi of 168 or
// more in the X resources of $DISPLAY), else 1. Read once per process (a short connection of its own
// to the X server, the first time). Any thread.
#pragma once

#include <string_view>

namespace gui {

int desktopScale();

// The scale a resource-manager text (the root window's RESOURCE_MANAGER property) and a GDK_SCALE
// value ask for (empty: not set). For tests.
int scaleFromDesktop(std::string_view resources, std::string_view gdkScale);

}  // namespace gui
