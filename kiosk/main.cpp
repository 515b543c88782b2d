// lumivane-kiosk: runs the show unattended from the kiosk folder it is started in.
#include "engine/decode_ahead.h"
#include "engine/log.h"
#include "kiosk/kiosk.h"
#include "platform/system/process.h"

#include <cstdio>
#include <exception>

int main()
{
    int status = 1;
    try
    {
        status = lumivane::KioskMain();
    }
    catch (const std::exception& error)
    {
        lumivane::LogMessage(std::string("Fatal error: ") + error.what(), 1);
        std::fprintf(stderr, "lumivane-kiosk: %s\n", error.what());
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
