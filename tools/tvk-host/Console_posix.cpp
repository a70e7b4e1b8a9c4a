// POSIX backend of the console (Linux).
#include "Console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace console {

namespace {

// Written by the signal handler, which may touch nothing but lock-free atomics.
std::atomic<bool> interruptSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previousAction {};

void noteInterrupt(int) { interruptSeen.store(true); }

} // namespace

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

InterruptCatcher::InterruptCatcher()
{
    interruptSeen.store(false);
    // A run that its parent told to ignore Ctrl-C (a background job of a shell without job
    // control) keeps ignoring it, as on Windows, where the console then calls no handler.
    ::sigaction(SIGINT, nullptr, &previousAction);
    if (previousAction.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // Reset after the first: a second Ctrl-C ends the process. Restart: the adapter's waits and
    // the file writes never see EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

InterruptCatcher::~InterruptCatcher() { ::sigaction(SIGINT, &previousAction, nullptr); }

bool InterruptCatcher::interrupted() const { return interruptSeen.load(); }

} // namespace console
