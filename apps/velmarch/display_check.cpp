/*
 * Decides, on Unix other than macOS, whether the Qt window certainly cannot open, using only three
 * environment variables. On every other platform DisplayMissing returns false.
 * CurrentDisplayEnvironment keeps the getenv pointers without copying them, so they are read as
 * they stand when the check runs.
 */
#include "apps/velmarch/display_check.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace quor {

#if defined(__unix__) && !defined(__APPLE__)
namespace {

// A null pointer and an empty value both count as unset.
bool isSet(const char* v) { return v && *v; }

// Platforms that open their windows on an X or Wayland display server.
bool needsDisplayServer(std::string_view platform) {
    // Matching the "wayland" prefix also covers variants such as "wayland-egl".
    return platform == "xcb" || platform.substr(0, 7) == "wayland";
}

}  // namespace
#endif

TDisplayEnvironment CurrentDisplayEnvironment() {
    return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM")};
}

bool DisplayMissing(const TDisplayEnvironment& env) {
#if defined(__unix__) && !defined(__APPLE__)
    // Either display variable being set is enough; the platform list is then not looked at.
    if (isSet(env.Display) || isSet(env.WaylandDisplay)) return false;
    // "name[:options]", several separated by ";" tried in turn.
    const std::string_view list = env.QpaPlatform ? env.QpaPlatform : "";
    std::size_t start = 0;
    // The <= lets an empty or unset list pass through once as a single empty entry, which is
    // skipped. For example, "xcb;offscreen" returns false at "offscreen", while "xcb; wayland:opt"
    // and an unset variable both reach true.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        std::string_view entry = list.substr(start, end - start);
        // Options after ":" are cut off before spaces are trimmed.
        entry = entry.substr(0, entry.find(':'));
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (!entry.empty() && !needsDisplayServer(entry)) return false;
        start = end + 1;
    }
    return true;
#else
    (void)env;
    // Off Linux-style Unix, whether the window can open is left to Qt.
    return false;
#endif
}

std::string NoDisplayMessage() {
    return "Velmarch: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the model window "
           "cannot open.\n"
           "To run the model without a window, name a run's ini file: velmarch RUN.ini";
}

}  // namespace quor
