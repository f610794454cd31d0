// Whether a program's window could open on what the environment offers: it
// cannot when no display server is named for the platform asked for (or the
// default one), when each one named fails to open (an X server without the
// screen asked for among them), or when the started toolkit's platform
// found no screen.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/display_check.h"
#include "test_util.h"

#include <xcb/xcb.h>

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
        // The X platform alone cannot use a Wayland display, nor the
        // reverse.
        {nullptr, "wayland-0", "xcb", true},
        {":0", nullptr, "wayland", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "(unset)"));
        EXPECT_EQ(DisplayMissing({c.display, c.wayland, c.platform}), c.missing);
    }
}

// The verdict and its reason, with probes that open only the displays
// named ":0" (X) and "/run/user/7/wayland-0" (Wayland), find the server of
// ":0.5" without its screen 5, and record what they were asked.
TEST(DisplayCheck, NamedDisplaysAreTriedAndTheFailuresNamed) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        const char* runtimeDir;
        DisplayVerdict verdict;
        std::string reason;
        std::vector<std::string> tried;  // "x:NAME" and "wl:PATH", in order
    };
    const std::string none = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, DisplayVerdict::NoneNamed, none, {}},
        {nullptr, "wayland-0", "xcb", "/run/user/7", DisplayVerdict::NoneNamed,
         "no display was found (DISPLAY is not set)", {}},
        {":0", nullptr, "wayland", "/run/user/7", DisplayVerdict::NoneNamed,
         "no display was found (WAYLAND_DISPLAY is not set)", {}},
        {":0", nullptr, nullptr, nullptr, DisplayVerdict::Usable, "", {"x::0"}},
        {":97", nullptr, nullptr, nullptr, DisplayVerdict::CannotOpen, "the X display \":97\" could not be opened",
         {"x::97"}},
        {":97", nullptr, "xcb", nullptr, DisplayVerdict::CannotOpen, "the X display \":97\" could not be opened",
         {"x::97"}},
        {"otherhost:97.0", nullptr, "xcb:dpi=96", nullptr, DisplayVerdict::CannotOpen,
         "the X display \"otherhost:97.0\" could not be opened", {"x:otherhost:97.0"}},
        // A platform that needs no display server: nothing is tried.
        {":97", nullptr, "offscreen", nullptr, DisplayVerdict::Usable, "", {}},
        {":97", nullptr, "xcb;offscreen", nullptr, DisplayVerdict::Usable, "", {}},
        // Wayland sockets lie in XDG_RUNTIME_DIR unless named by their path.
        {nullptr, "wayland-0", nullptr, "/run/user/7", DisplayVerdict::Usable, "", {"wl:/run/user/7/wayland-0"}},
        {nullptr, "/run/user/7/wayland-0", "wayland", nullptr, DisplayVerdict::Usable, "",
         {"wl:/run/user/7/wayland-0"}},
        {nullptr, "wayland-9", "wayland-egl", "/run/user/7", DisplayVerdict::CannotOpen,
         "the Wayland display \"wayland-9\" could not be opened", {"wl:/run/user/7/wayland-9"}},
        {nullptr, "wayland-0", nullptr, nullptr, DisplayVerdict::CannotOpen,
         "the Wayland display \"wayland-0\" could not be opened", {}},
        // Either display serves the default platform.
        {":97", "wayland-0", nullptr, "/run/user/7", DisplayVerdict::Usable, "",
         {"x::97", "wl:/run/user/7/wayland-0"}},
        {":0", "wayland-9", nullptr, "/run/user/7", DisplayVerdict::Usable, "", {"x::0"}},
        {":97", "wayland-9", nullptr, "/run/user/7", DisplayVerdict::CannotOpen,
         "neither the X display \":97\" nor the Wayland display \"wayland-9\" could be opened",
         {"x::97", "wl:/run/user/7/wayland-9"}},
        // A server that answers without the screen asked for: the display
        // does not open, and the line says why.
        {":0.5", nullptr, "xcb", nullptr, DisplayVerdict::CannotOpen,
         "the X display \":0.5\" could not be opened (the X server has no screen 5)", {"x::0.5"}},
        {":0.5", "wayland-9", nullptr, "/run/user/7", DisplayVerdict::CannotOpen,
         "neither the X display \":0.5\" nor the Wayland display \"wayland-9\" could be opened (the X server has no "
         "screen 5)",
         {"x::0.5", "wl:/run/user/7/wayland-9"}},
        {":0.5", "wayland-0", nullptr, "/run/user/7", DisplayVerdict::Usable, "",
         {"x::0.5", "wl:/run/user/7/wayland-0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "(unset)") +
                     " XDG_RUNTIME_DIR=" + (c.runtimeDir ? c.runtimeDir : "(unset)"));
        std::vector<std::string> tried;
        const TDisplayProbes probes{[&](const std::string& name) -> TXDisplayTry {
                                        tried.push_back("x:" + name);
                                        if (name == ":0") return {std::make_shared<int>(0), -1};
                                        if (name == ":0.5") return {nullptr, 5};
                                        return {};
                                    },
                                    [&](const std::string& path) {
                                        tried.push_back("wl:" + path);
                                        return path == "/run/user/7/wayland-0";
                                    }};
        const TDisplayCheck check = CheckDisplay({c.display, c.wayland, c.platform, c.runtimeDir}, probes);
        EXPECT_EQ(check.Verdict, c.verdict);
        EXPECT_EQ(check.Reason, c.reason);
        EXPECT_EQ(tried, c.tried);
        // Only the X display that answered is held open.
        EXPECT_EQ(check.Hold != nullptr, c.verdict == DisplayVerdict::Usable && !c.tried.empty() && c.tried.back() == "x::0");
    }
}

// Once the toolkit has started: a platform that came up with no screen is
// named; one with a screen is usable and nothing is said.
TEST(DisplayCheck, PlatformWithoutAScreenIsNamed) {
    const TDisplayCheck none = CheckScreen(false, "linuxfb");
    EXPECT_EQ(none.Verdict, DisplayVerdict::NoScreen);
    EXPECT_EQ(NoDisplayMessage("Rostrel", "its window", none),
              "Rostrel: its window needs a display, and the platform \"linuxfb\" found no screen.");
    const TDisplayCheck found = CheckScreen(true, "xcb");
    EXPECT_EQ(found.Verdict, DisplayVerdict::Usable);
    EXPECT_EQ(found.Reason, "");
    EXPECT_TRUE(WindowHasAScreen(true, "xcb", "Rostrel", "its window"));
}

TEST(DisplayCheck, MessageSaysTheWindowNeedsADisplay) {
    const TDisplayCheck check{DisplayVerdict::CannotOpen, "the X display \":97\" could not be opened", nullptr};
    EXPECT_EQ(NoDisplayMessage("Pennick", "its window", check),
              "Pennick: its window needs a display, and the X display \":97\" could not be opened.");
    EXPECT_EQ(NoDisplayMessage("Velmarch", "the model window", check, "To run: velmarch RUN.ini"),
              "Velmarch: the model window needs a display, and the X display \":97\" could not be opened.\n"
              "To run: velmarch RUN.ini");
}

// The toolkit's own -platform and -display arguments (also with "--") take
// the place of the variables; other arguments are left alone.
TEST(DisplayCheck, ToolkitArgumentsTakeThePlaceOfTheVariables) {
    char prog[] = "pennick", platformArg[] = "-platform", offscreen[] = "offscreen", displayArg[] = "--display",
         named[] = ":5", other[] = "-style", fusion[] = "fusion", last[] = "-display";
    {
        char* argv[] = {prog, other, fusion, platformArg, offscreen, displayArg, named, nullptr};
        const TDisplayEnvironment env = CurrentDisplayEnvironment(7, argv);
        ASSERT_NE(env.QpaPlatform, nullptr);
        ASSERT_NE(env.Display, nullptr);
        EXPECT_STREQ(env.QpaPlatform, "offscreen");
        EXPECT_STREQ(env.Display, ":5");
    }
    {
        // A last argument without its value changes nothing.
        char* argv[] = {prog, last, nullptr};
        const TDisplayEnvironment env = CurrentDisplayEnvironment(2, argv);
        EXPECT_EQ(env.Display, std::getenv("DISPLAY"));
        EXPECT_EQ(env.QpaPlatform, std::getenv("QT_QPA_PLATFORM"));
    }
}

// The system probes: a display number nothing answers on does not open; a
// virtual X server's display, where one is installed, does, and the check
// holds its connection open: the server resets itself when its last client
// leaves and refuses connections meanwhile, so without the hold the
// window's own connection, made right after the check, could fail.
TEST(DisplayCheck, SystemProbesConnectToTheServerAndHoldIt) {
    int unused = 97;
    while (unused < 200 && quor::testutil::xServerAnswers(unused)) ++unused;
    ASSERT_LT(unused, 200);
    const TDisplayProbes probes = SystemDisplayProbes();
    EXPECT_EQ(probes.OpenXDisplay(":" + std::to_string(unused)).Open, nullptr);
    EXPECT_EQ(probes.OpenXDisplay(":" + std::to_string(unused)).MissingScreen, -1);
    EXPECT_FALSE(probes.WaylandSocketOpens("/nonexistent/quor-wayland-0"));
    EXPECT_EQ(CheckDisplay({(":" + std::to_string(unused)).c_str(), nullptr, "xcb", nullptr}, probes).Verdict,
              DisplayVerdict::CannotOpen);

    const testutil::XvfbServer server;
    if (!server.installed) GTEST_SKIP() << "no /usr/bin/Xvfb to try a display that opens";
    ASSERT_FALSE(server.display.empty()) << "Xvfb gave no display number";
    const std::string name = server.display;
    // Rounds of a check and the toolkit's connection after it. Each round
    // ends with no client left, so the server resets: the next check may
    // meet the reset and is tried again (a count, not a time).
    int rounds = 0, usable = 0, secondOpened = 0;
    for (; rounds < 20; ++rounds) {
        TDisplayCheck check{DisplayVerdict::CannotOpen, "", nullptr};
        for (int tries = 0; tries < 10000 && check.Verdict != DisplayVerdict::Usable; ++tries)
            check = CheckDisplay({name.c_str(), nullptr, nullptr, nullptr}, probes);
        if (check.Verdict != DisplayVerdict::Usable) break;
        ++usable;
        EXPECT_NE(check.Hold, nullptr);
        xcb_connection_t* second = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(second) == 0) ++secondOpened;
        xcb_disconnect(second);
    }
    EXPECT_EQ(usable, 20) << name;
    EXPECT_EQ(secondOpened, 20) << name;
}

// A server with its one screen, 0: the display opens named with or
// without that screen; asked for a screen it does not have, it does not
// open, and the probe names the screen.
TEST(DisplayCheck, SystemProbeNamesTheScreenTheServerLacks) {
    // No reset between the probes: each one is the server's only client.
    const testutil::XvfbServer server({"-noreset"});
    if (!server.installed) GTEST_SKIP() << "no /usr/bin/Xvfb to ask for a screen";
    ASSERT_FALSE(server.display.empty()) << "Xvfb gave no display number";
    const TDisplayProbes probes = SystemDisplayProbes();
    for (const std::string& name : {server.display, server.display + ".0"}) {
        SCOPED_TRACE(name);
        const TXDisplayTry x = probes.OpenXDisplay(name);
        EXPECT_NE(x.Open, nullptr);
        EXPECT_EQ(x.MissingScreen, -1);
    }
    for (int screen : {1, 5}) {
        const std::string name = server.display + "." + std::to_string(screen);
        SCOPED_TRACE(name);
        const TXDisplayTry x = probes.OpenXDisplay(name);
        EXPECT_EQ(x.Open, nullptr);
        EXPECT_EQ(x.MissingScreen, screen);
        const TDisplayCheck check = CheckDisplay({name.c_str(), nullptr, "xcb", nullptr}, probes);
        EXPECT_EQ(check.Verdict, DisplayVerdict::CannotOpen);
        EXPECT_EQ(check.Reason, "the X display \"" + name + "\" could not be opened (the X server has no screen " +
                                    std::to_string(screen) + ")");
        EXPECT_EQ(check.Hold, nullptr);
    }
}

}  // namespace
}  // namespace quor
