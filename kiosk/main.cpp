// lumivane-kiosk: runs the show unattended from the kiosk folder it is started in.
#include "engine/log.h"
#include "kiosk/kiosk.h"

#include <cstdio>
#include <exception>

int main()
{
    try
    {
        return lumivane::KioskMain();
    }
    catch (const std::exception& error)
    {
        lumivane::LogMessage(std::string("Fatal error: ") + error.what(), 1);
        std::fprintf(stderr, "lumivane-kiosk: %s\n", error.what());
        return 1;
    }
}
