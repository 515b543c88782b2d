// The monitor list and the desktop mode, asked of SDL video.
#include "platform/system/monitors.h"

#include "platform/system/video.h"

#include <SDL.h>

namespace lumivane
{

bool QueryMonitors(std::vector<MonitorRect>& monitors, DesktopMode& desktop)
{
    // The subsystem is reference-counted: init/quit here leaves a display opened by the scene alone.
    if (!InitVideo())
        return false;
    std::vector<MonitorRect> found;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i)
    {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        found.push_back({i, bounds.x, bounds.y, bounds.w, bounds.h});
    }
    DesktopMode mode;
    SDL_DisplayMode sdlMode{};
    if (count > 0 && SDL_GetDesktopDisplayMode(0, &sdlMode) == 0)
    {
        // Bytes per pixel, not bits: a 24-bit desktop stored in 32-bit pixels reports 32, as the
        // desktop depth is usually quoted.
        mode.depth = static_cast<int>(SDL_BYTESPERPIXEL(sdlMode.format)) * 8;
        mode.hertz = sdlMode.refresh_rate;
    }
    QuitVideo();
    monitors = std::move(found);
    desktop = mode;
    return true;
}

} // namespace lumivane
