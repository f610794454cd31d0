// Whether Velmarch's window could open on what the environment offers: it
// cannot when no display server is named and the platform asked for (or the
// default one) needs one.
#include <gtest/gtest.h>

#include "apps/velmarch/display_check.h"

namespace quor {
namespace {

TEST(DisplayCheck, MissingOnlyWhenThePlatformNeedsADisplayAndNoneIsNamed) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        bool missing;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {nullptr, nullptr, "xcb", true},
        {nullptr, nullptr, "wayland", true},
        {nullptr, nullptr, "wayland-egl;xcb", true},
        {nullptr, nullptr, "xcb:dpi=96", true},
        {":0", nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, false},
        {nullptr, nullptr, "offscreen", false},
        {nullptr, nullptr, "minimal", false},
        {nullptr, nullptr, "vnc:size=800x600", false},
        {nullptr, nullptr, "eglfs", false},
        {nullptr, nullptr, "linuxfb", false},
        {nullptr, nullptr, "xcb;offscreen", false},
        // Not known here: Qt says what it makes of it.
        {nullptr, nullptr, "someplatform", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "(unset)"));
        EXPECT_EQ(DisplayMissing({c.display, c.wayland, c.platform}), c.missing);
    }
}

}  // namespace
}  // namespace quor
