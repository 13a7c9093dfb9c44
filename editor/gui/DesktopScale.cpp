#include "editor/gui/DesktopScale.h"

#include <xcb/xcb.h>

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

}  // namespace

int scaleFromDesktop(std::string_view resources, std::string_view gdkScale) {
    if (gdkScale == "2") return 2;
    // A line "Xft.dpi:\t192".
    std::size_t at = 0;
    while ((at = resources.find("Xft.dpi", at)) != std::string_view::npos) {
        if (at == 0 || resources[at - 1] == '\n') {
            std::size_t p = at + 7;
            while (p < resources.size() && (resources[p] == ':' || resources[p] == ' ' || resources[p] == '\t')) ++p;
            double dpi = 0;
            while (p < resources.size() && resources[p] >= '0' && resources[p] <= '9') dpi = dpi * 10 + (resources[p++] - '0');
            return dpi >= 168 ? 2 : 1;
        }
        at += 7;
    }
    return 1;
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
