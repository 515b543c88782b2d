#pragma once

#include <vector>

namespace lumivane
{

// One monitor as the windowing system places it on the virtual screen.
struct MonitorRect
{
    int index = 0; // the system's number for it (the SDL display index)
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The desktop's mode: colour depth in bits per pixel (32 for the usual 24-bit colour in 32-bit
// pixels) and refresh rate in hertz (0 when unknown).
struct DesktopMode
{
    int depth = 0;
    int hertz = 0;
};

// Asks SDL video (initialised for the call if needed, then released again) for the monitors in its
// order and the desktop mode of the first one. False, with both outputs untouched, when there is no
// video (no X display).
bool QueryMonitors(std::vector<MonitorRect>& monitors, DesktopMode& desktop);

} // namespace lumivane
