// The X connection breaking under the program (the server ended, the session logged out) ends it
// through the immediate exit, with the lost-display line in its log.
#include "platform/system/process.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <csignal>

namespace lumivane
{

namespace
{
// Xlib calls exit() when this returns, so it never does.
int OnXConnectionLost(Display*)
{
    EndProgramForLostDisplay();
    // Only with a test exit handler installed: the process must end all the same, without destructors.
    _exit(1);
}

void IgnoreBrokenPipe(int) {}
} // namespace

void CatchLostDisplay()
{
    XSetIOErrorHandler(OnXConnectionLost);
    // A write to the closed X socket raises SIGPIPE before Xlib sees the error. A handler that does
    // nothing (rather than SIG_IGN, which programs started later would inherit) turns it into EPIPE.
    struct sigaction current
    {
    };
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    {
        struct sigaction quiet
        {
        };
        quiet.sa_handler = IgnoreBrokenPipe;
        sigemptyset(&quiet.sa_mask);
        quiet.sa_flags = SA_RESTART;
        sigaction(SIGPIPE, &quiet, nullptr);
    }
}

} // namespace lumivane
