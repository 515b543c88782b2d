#pragma once

#include "platform/system/monitors.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivane
{

// One monitor of the start-up enumeration.
struct TDisplay
{
    std::int32_t id = 0;     // 1-based position in the enumeration
    std::int32_t handle = 0; // the system's number for the monitor (SDL display index)
    std::int32_t x = 0;      // left edge on the virtual screen
    std::int32_t y = 0;      // top edge on the virtual screen
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Every monitor, in enumeration order, filled once by InitDisplayModule.
extern std::vector<std::shared_ptr<TDisplay>> displayList;

// Where the monitors come from. The default asks SDL (QueryMonitors); tests describe one, two or no
// monitors.
class DisplayProvider
{
public:
    virtual ~DisplayProvider() = default;
    // False when there is no desktop to ask (no video): then GetDisplayInfo returns -1.
    virtual bool Query(std::vector<MonitorRect>& monitors, DesktopMode& desktop) = 0;
};

// Installs `provider` (not owned; nullptr restores SDL) and forgets the enumeration, so the next
// InitDisplayModule enumerates again through it.
void SetDisplayProvider(DisplayProvider* provider);

// Enumerates the monitors once (later calls do nothing); monitors attached later are not seen.
void InitDisplayModule();

// Display n is the monitor with id n + 1 (0 the first enumerated); -1 the whole virtual screen (the
// union of all monitors). Depth and hertz are the desktop's whatever n is. Returns -1 without touching
// the outputs when there is no desktop; otherwise 0, leaving width and height untouched for a display
// number with no monitor. Enumerates first if InitDisplayModule has not run.
std::int32_t GetDisplayInfo(std::int32_t& width, std::int32_t& height, std::int32_t& depth,
                            std::int32_t& hertz, std::int32_t n);

// One value of GetDisplayInfo, starting from 0 (so 0 when unknown).
std::int32_t DisplayWidth(std::int32_t n);
std::int32_t DisplayHeight(std::int32_t n);
std::int32_t DisplayDepth(std::int32_t n);
std::int32_t DisplayHertz(std::int32_t n);

} // namespace lumivane
