#include "platform/display_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quor {
namespace {

bool isSet(const char* v) { return v && *v; }

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Which display servers the platform list could use. A list of
// "name[:options]" entries separated by ";" is tried in turn by the
// toolkit, so one entry that needs no display server (or that this check
// does not know) leaves the whole question to the toolkit.
struct Wanted {
    bool x = false;
    bool wayland = false;
    bool serverless = false;
};

Wanted wantedServers(const char* platform) {
    Wanted w;
    const std::string_view list = platform ? platform : "";
    std::size_t start = 0;
    bool any = false;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        std::string_view entry = list.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        start = end + 1;
        if (entry.empty()) continue;
        any = true;
        if (entry == "xcb") w.x = true;
        else if (entry.substr(0, 7) == "wayland") w.wayland = true;
        else w.serverless = true;
    }
    // No platform asked for: the toolkit's default is X, or Wayland in a
    // Wayland session; either one named may serve.
    if (!any) w.x = w.wayland = true;
    return w;
}

// The socket a Wayland display name stands for: an absolute path as it is,
// else a name in XDG_RUNTIME_DIR. Empty when there is none to try.
std::string waylandSocket(const TDisplayEnvironment& env) {
    const std::string name = env.WaylandDisplay;
    if (!name.empty() && name.front() == '/') return name;
    if (!isSet(env.XdgRuntimeDir)) return "";
    return std::string(env.XdgRuntimeDir) + "/" + name;
}

// The toolkit asks for the screen the name names (":0.5": screen 5), and
// the connection fails when the server has no such screen; asked for none
// the library would open it regardless. The handshake alone does not show
// that the connection lasts: a server resetting after its last client left
// may still accept and greet a new one, then drop it with the reset. A
// request answered shows the server is past that.
TXDisplayTry openXDisplay(const std::string& name) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name.c_str(), &screen);
    const int error = xcb_connection_has_error(c);
    // The library checks the number itself; a count of the server's screens
    // checks it as well where it does not.
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN ||
        (error == 0 && (screen < 0 || screen >= xcb_setup_roots_length(xcb_get_setup(c))))) {
        xcb_disconnect(c);
        return {nullptr, screen};
    }
    xcb_get_input_focus_reply_t* answer =
        error == 0 ? xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr) : nullptr;
    std::free(answer);
    if (!answer || xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return {};
    }
    return {std::shared_ptr<void>(c, [](void* open) { xcb_disconnect(static_cast<xcb_connection_t*>(open)); }), -1};
}

bool unixSocketOpens(const std::string& path) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

TDisplayEnvironment CurrentDisplayEnvironment(int argc, char** argv) {
    TDisplayEnvironment env{std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"),
                            std::getenv("XDG_RUNTIME_DIR")};
    for (int i = 1; argv && i + 1 < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
        if (arg == "-platform") env.QpaPlatform = argv[++i];
        else if (arg == "-display") env.Display = argv[++i];
    }
    return env;
}

bool DisplayMissing(const TDisplayEnvironment& env) {
    const Wanted w = wantedServers(env.QpaPlatform);
    if (w.serverless) return false;
    return !(w.x && isSet(env.Display)) && !(w.wayland && isSet(env.WaylandDisplay));
}

TDisplayProbes SystemDisplayProbes() { return {openXDisplay, unixSocketOpens}; }

TDisplayCheck CheckDisplay(const TDisplayEnvironment& env, const TDisplayProbes& probes) {
    const Wanted w = wantedServers(env.QpaPlatform);
    if (w.serverless) return {DisplayVerdict::Usable, {}, nullptr};
    const bool xNamed = w.x && isSet(env.Display);
    const bool waylandNamed = w.wayland && isSet(env.WaylandDisplay);
    if (!xNamed && !waylandNamed) {
        const char* unset = w.x && w.wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                            : w.x            ? "DISPLAY is not set"
                                             : "WAYLAND_DISPLAY is not set";
        return {DisplayVerdict::NoneNamed, std::string("no display was found (") + unset + ")", nullptr};
    }
    std::vector<std::string> failed;
    std::string why;
    if (xNamed) {
        TXDisplayTry x = probes.OpenXDisplay(env.Display);
        if (x.Open) return {DisplayVerdict::Usable, {}, std::move(x.Open)};
        failed.push_back("the X display " + inQuotes(env.Display));
        if (x.MissingScreen >= 0) why = " (the X server has no screen " + std::to_string(x.MissingScreen) + ")";
    }
    if (waylandNamed) {
        const std::string socket = waylandSocket(env);
        if (!socket.empty() && probes.WaylandSocketOpens(socket)) return {DisplayVerdict::Usable, {}, nullptr};
        failed.push_back("the Wayland display " + inQuotes(env.WaylandDisplay));
    }
    const std::string reason = failed.size() == 1 ? failed[0] + " could not be opened"
                                                  : "neither " + failed[0] + " nor " + failed[1] + " could be opened";
    return {DisplayVerdict::CannotOpen, reason + why, nullptr};
}

std::string NoDisplayMessage(std::string_view program, std::string_view window, const TDisplayCheck& check,
                             std::string_view hint) {
    std::string text = std::string(program) + ": " + std::string(window) + " needs a display, and " + check.Reason + ".";
    if (!hint.empty()) text += "\n" + std::string(hint);
    return text;
}

bool WindowCanOpen(int argc, char** argv, std::string_view program, std::string_view window, std::string_view hint) {
    const TDisplayCheck check = CheckDisplay(CurrentDisplayEnvironment(argc, argv), SystemDisplayProbes());
    if (check.Verdict == DisplayVerdict::Usable) {
        static std::shared_ptr<void> held;
        held = check.Hold;
        return true;
    }
    const std::string text = NoDisplayMessage(program, window, check, hint);
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

TDisplayCheck CheckScreen(bool screenFound, std::string_view platform) {
    if (screenFound) return {DisplayVerdict::Usable, {}, nullptr};
    return {DisplayVerdict::NoScreen, "the platform " + inQuotes(platform) + " found no screen", nullptr};
}

bool WindowHasAScreen(bool screenFound, std::string_view platform, std::string_view program, std::string_view window,
                      std::string_view hint) {
    const TDisplayCheck check = CheckScreen(screenFound, platform);
    if (check.Verdict == DisplayVerdict::Usable) return true;
    const std::string text = NoDisplayMessage(program, window, check, hint);
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

}  // namespace quor
