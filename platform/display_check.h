#pragma once
// Whether a program's window can open on the display the environment
// offers, checked before the window toolkit starts: the toolkit aborts the
// program with its own platform-plugin text when the platform it picks
// cannot reach a display server (none is named, the one named does not
// answer, or its server has no screen of the number the name asks for).
// And checked once more when the toolkit has started: a platform that needs
// no display server can still come up with no screen (a frame buffer that
// is not there), and the toolkit then crashes or aborts on the first widget
// made. The programs say instead, in a plain line, that their window needs
// a display and what is wrong, and end with status 1.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quor {

// What the check reads; a null pointer is an unset variable.
struct TDisplayEnvironment {
    const char* Display = nullptr;         // DISPLAY, or the program's -display argument
    const char* WaylandDisplay = nullptr;  // WAYLAND_DISPLAY
    const char* QpaPlatform = nullptr;     // QT_QPA_PLATFORM, or the program's -platform argument
    const char* XdgRuntimeDir = nullptr;   // XDG_RUNTIME_DIR, where a Wayland display's socket lies
};

// The process's own environment, with the toolkit's -platform and -display
// arguments (also written with "--") taking the place of the variables, as
// the toolkit takes them.
TDisplayEnvironment CurrentDisplayEnvironment(int argc = 0, char** argv = nullptr);

// True when no display server that the platform asked for (or the default
// one) would use is named: neither DISPLAY nor WAYLAND_DISPLAY is set and
// QT_QPA_PLATFORM is unset, empty or names only platforms that draw on a
// display server (xcb, wayland and its variants). A platform that needs
// none (offscreen, minimal, vnc, eglfs, linuxfb, ...) or one this check
// does not know is left to the toolkit.
bool DisplayMissing(const TDisplayEnvironment& env);

enum class DisplayVerdict {
    Usable,      // a display answers, or the platform needs none (or is not known here)
    NoneNamed,   // DisplayMissing holds
    CannotOpen,  // each display named for the platform failed to open
    NoScreen,    // the toolkit started, but its platform found no screen
};

struct TDisplayCheck {
    DisplayVerdict Verdict = DisplayVerdict::Usable;
    // What is wrong, to follow "needs a display, and ": "no display was
    // found (...)", "the X display ":97" could not be opened" or "the
    // platform "linuxfb" found no screen". Empty when usable.
    std::string Reason;
    // The connection to the X display that answered, open for as long as
    // this is held: an X server whose last client leaves resets itself and
    // refuses connections meanwhile (a bare virtual server does), so the
    // check's connection must outlive the window's own first one.
    std::shared_ptr<void> Hold;
};

// What trying an X display gave: the open connection, or null when it did
// not open; then, when its server answered but has no screen of the number
// the name asks for (":0.5" on a server with one screen), that number.
struct TXDisplayTry {
    std::shared_ptr<void> Open;
    int MissingScreen = -1;
};

// How a named display is tried: an X display by its DISPLAY text, a
// Wayland one by the path of its socket. Tests replace them.
struct TDisplayProbes {
    std::function<TXDisplayTry(const std::string&)> OpenXDisplay;
    std::function<bool(const std::string&)> WaylandSocketOpens;
};

// Connects as the toolkit would: the X protocol's handshake (so a server
// that refuses us counts as not opening) asking for the screen the name
// names, a connection to the Wayland socket.
TDisplayProbes SystemDisplayProbes();

TDisplayCheck CheckDisplay(const TDisplayEnvironment& env, const TDisplayProbes& probes);

// "<program>: <window> needs a display, and <reason>." and, when `hint` is
// not empty, the hint on a line of its own.
std::string NoDisplayMessage(std::string_view program, std::string_view window, const TDisplayCheck& check,
                             std::string_view hint = {});

// For a program's main(), before the toolkit starts: checks the process's
// own environment and arguments; when the window cannot open, writes
// NoDisplayMessage to standard error and returns false (the program then
// ends with status 1). The X connection that answered stays open until the
// program ends.
bool WindowCanOpen(int argc, char** argv, std::string_view program, std::string_view window,
                   std::string_view hint = {});

// The check once the toolkit has started (its application object made, no
// widget yet): NoScreen, naming the platform, when `screenFound` is false.
TDisplayCheck CheckScreen(bool screenFound, std::string_view platform);

// For a program's main(), right after the application object is made and
// before any widget: when the platform found no screen, writes
// NoDisplayMessage to standard error and returns false (the program then
// ends with status 1). The toolkit's own warnings on why may precede it.
bool WindowHasAScreen(bool screenFound, std::string_view platform, std::string_view program,
                      std::string_view window, std::string_view hint = {});

}  // namespace quor
