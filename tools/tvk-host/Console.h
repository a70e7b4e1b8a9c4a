#pragma once
// What tvk-host asks of the console it runs in; one backend per target (Console_posix.cpp,
// Console_win32.cpp).

namespace console {

/// Whether standard error is a terminal (on Windows a console), where a line can rewrite itself.
bool standardErrorIsTerminal();

/// While one lives, Ctrl-C does not end the process but is noted for interrupted() to tell: on
/// Linux SIGINT, on Windows the console's Ctrl-C and Ctrl-Break events (which wine makes of a
/// SIGINT). A second Ctrl-C ends the process as if none were caught, so that a run that hangs
/// in its clean-up can still be ended. At most one lives at a time; interrupted() may be called
/// from any thread.
class InterruptCatcher {
public:
    InterruptCatcher();
    /// Gives Ctrl-C back to what handled it before.
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    bool interrupted() const;
};

} // namespace console
