/*
 * Answers questions about monitor sizes from a single cached enumeration. InitDisplayModule asks
 * the current provider once and fills displayList, the desktop mode and the virtual screen size;
 * GetDisplayInfo triggers that on first use and reads only the cache afterwards. The four
 * single-value functions go through GetDisplayInfo, and SetDisplayProvider resets the cache.
 */
#include "engine/display.h"

#include <algorithm>
#include <climits>

namespace lumivane
{

std::vector<std::shared_ptr<TDisplay>> displayList;

namespace
{
class SdlDisplayProvider : public DisplayProvider
{
public:
    bool Query(std::vector<MonitorRect>& monitors, DesktopMode& desktop) override
    {
        return QueryMonitors(monitors, desktop);
    }
};

SdlDisplayProvider sdlProvider;
DisplayProvider* provider = &sdlProvider;
bool displayModuleDone = false;
bool desktopAvailable = false;
DesktopMode desktopMode;
std::int32_t virtualWidth = 0;
std::int32_t virtualHeight = 0;
} // namespace

void SetDisplayProvider(DisplayProvider* newProvider)
{
    // The pointer is kept and first used at the next enumeration, so the provider must still exist
    // then.
    provider = newProvider != nullptr ? newProvider : &sdlProvider;
    displayModuleDone = false;
    displayList.clear();
}

void InitDisplayModule()
{
    if (displayModuleDone)
        return;
    // Set before the query, so a failed query also counts as done and is not repeated until
    // SetDisplayProvider clears the flag.
    displayModuleDone = true;
    displayList.clear();
    std::vector<MonitorRect> monitors;
    desktopMode = DesktopMode{};
    desktopAvailable = provider->Query(monitors, desktopMode);
    // The virtual screen is the bounding box of every monitor.
    std::int64_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    // Edges are 64-bit because x plus width can exceed 32 bits. Monitors at x -1280 (1280 wide)
    // and x 0 (1920 wide) give left -1280, right 1920 and a virtual width of 3200. With no monitor
    // the edges keep their start values, hence the separate 0 below.
    for (const MonitorRect& m : monitors)
    {
        auto display = std::make_shared<TDisplay>();
        displayList.push_back(display);
        display->id = static_cast<std::int32_t>(displayList.size());
        display->handle = m.index;
        display->x = m.x;
        display->y = m.y;
        display->width = m.width;
        display->height = m.height;
        left = std::min<std::int64_t>(left, m.x);
        top = std::min<std::int64_t>(top, m.y);
        right = std::max<std::int64_t>(right, static_cast<std::int64_t>(m.x) + m.width);
        bottom = std::max<std::int64_t>(bottom, static_cast<std::int64_t>(m.y) + m.height);
    }
    virtualWidth =
        monitors.empty() ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(right - left, INT_MAX));
    virtualHeight =
        monitors.empty() ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(bottom - top, INT_MAX));
}

std::int32_t GetDisplayInfo(std::int32_t& width, std::int32_t& height, std::int32_t& depth,
                            std::int32_t& hertz, std::int32_t n)
{
    InitDisplayModule();
    if (!desktopAvailable)
        return -1;
    depth = desktopMode.depth;
    hertz = desktopMode.hertz;
    if (n == -1)
    {
        width = virtualWidth;
        height = virtualHeight;
        return 0;
    }
    for (const auto& display : displayList)
    {
        // Widened before adding, so the largest n does not overflow. Display 0 matches id 1; an n
        // below -1 matches nothing.
        if (static_cast<std::int64_t>(display->id) == static_cast<std::int64_t>(n) + 1)
        {
            width = display->width;
            height = display->height;
            break;
        }
    }
    return 0;
}

namespace
{

struct DisplayFigures
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::int32_t hertz = 0;
};

// GetDisplayInfo's figures for display n; 0 where it writes none.
DisplayFigures ReadDisplayFigures(std::int32_t n)
{
    // The result code can be ignored: outputs left unwritten keep their initial 0.
    DisplayFigures f;
    GetDisplayInfo(f.width, f.height, f.depth, f.hertz, n);
    return f;
}

} // namespace

std::int32_t DisplayWidth(std::int32_t n)
{
    return ReadDisplayFigures(n).width;
}

std::int32_t DisplayHeight(std::int32_t n)
{
    return ReadDisplayFigures(n).height;
}

std::int32_t DisplayDepth(std::int32_t n)
{
    return ReadDisplayFigures(n).depth;
}

std::int32_t DisplayHertz(std::int32_t n)
{
    return ReadDisplayFigures(n).hertz;
}

} // namespace lumivane
