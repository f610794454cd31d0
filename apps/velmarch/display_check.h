#pragma once
// Whether the model window can open at all. Qt aborts the program with its
// own platform-plugin text when the platform it picks needs a display that
// is not there; Velmarch says instead what is missing and how to run the
// model without a window.
#include <string>

namespace quor {

// The environment the check reads; a null pointer is an unset variable.
struct TDisplayEnvironment {
    const char* Display = nullptr;         // DISPLAY
    const char* WaylandDisplay = nullptr;  // WAYLAND_DISPLAY
    const char* QpaPlatform = nullptr;     // QT_QPA_PLATFORM
};

// The process's own environment.
TDisplayEnvironment CurrentDisplayEnvironment();

// True when the window certainly cannot open: neither DISPLAY nor
// WAYLAND_DISPLAY is set and QT_QPA_PLATFORM is unset, empty or names only
// platforms that draw on a display server (xcb, wayland and its variants).
// A platform that needs none (offscreen, minimal, vnc, eglfs, linuxfb, ...)
// or one this check does not know is left to Qt.
bool DisplayMissing(const TDisplayEnvironment& env);

// What Velmarch prints when DisplayMissing holds.
std::string NoDisplayMessage();

}  // namespace quor
