// lumivane-home: the home edition, a window to choose pictures and shapes for a full-screen show.
#include "engine/decode_ahead.h"
#include "engine/log.h"
#include "home/home_main.h"
#include "platform/system/process.h"

#include <cstdio>
#include <exception>
#include <string>

int main()
{
    int status = 1;
    try
    {
        status = lumivane::HomeMain();
    }
    catch (const std::exception& error)
    {
        lumivane::LogMessage(std::string("Fatal error: ") + error.what(), 1);
        std::fprintf(stderr, "lumivane-home: %s\n", error.what());
        // The immediate exit: the log closed, full screen left, and no destructor run on a display
        // that may still be open.
        lumivane::EndProgram(1);
        return 1;
    }
    // A decode still running (cancelled, but blocked in the kernel) must never run under the libraries'
    // teardown that returning from main starts: the program then leaves without it.
    if (!lumivane::AwaitDecodeWorkers(2000))
        lumivane::EndProgram(status);
    return status;
}
