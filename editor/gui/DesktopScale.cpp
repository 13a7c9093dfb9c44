#include "editor/gui/DesktopScale.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace gui {
namespace {

// The text of the root window's RESOURCE_MANAGER property ("" when there is no display or none).
std::string resourceManagerText() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    std::string text;
    if (c != nullptr && xcb_connection_has_error(c) == 0) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem > 0) {
            xcb_get_property_cookie_t cookie =
                xcb_get_property(c, 0, it.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
            if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
                text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                std::free(reply);
            }
        }
    }
    if (c != nullptr) xcb_disconnect(c);
    return text;
}

// A positive decimal number filling the text (blanks around it allowed); 0 otherwise. Read the
// same in every locale (a host may have set one with a decimal comma).
double positiveNumber(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0.0;
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The value of the resource line "Xft.dpi:\t192" (0 when there is none). The last line counts,
// as it does for xrdb.
double xftDpi(std::string_view resources) {
    double dpi = 0.0;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        constexpr std::string_view kName = "Xft.dpi";
        if (line.substr(0, kName.size()) != kName) continue;
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        dpi = positiveNumber(line);
    }
    return dpi;
}

}  // namespace

int zoomForScale(double scale) { return scale >= 1.75 ? 2 : 1; }

int scaleFromDesktop(std::string_view resources, std::string_view gdkScale) {
    return zoomForScale(std::max(positiveNumber(gdkScale), xftDpi(resources) / 96.0));
}

int desktopScale() {
    static std::once_flag once;
    static int scale = 1;
    std::call_once(once, [] {
        const char* gdk = std::getenv("GDK_SCALE");
        const char* display = std::getenv("DISPLAY");
        const std::string resources = display != nullptr && *display != 0 ? resourceManagerText() : std::string();
        scale = scaleFromDesktop(resources, gdk != nullptr ? gdk : "");
    });
    return scale;
}

}  // namespace gui
