// Win32 backend of the console (Windows).
#include "Console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <io.h>

namespace console {

namespace {

// Written on the thread that the system starts for a console event.
std::atomic<bool> interruptSeen{false};

BOOL WINAPI noteInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // FALSE for the second: the next handler, in the end the system's, ends the process.
    return interruptSeen.exchange(true) ? FALSE : TRUE;
}

} // namespace

bool standardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

InterruptCatcher::InterruptCatcher()
{
    interruptSeen.store(false);
    ::SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

InterruptCatcher::~InterruptCatcher() { ::SetConsoleCtrlHandler(noteInterrupt, FALSE); }

bool InterruptCatcher::interrupted() const { return interruptSeen.load(); }

} // namespace console
