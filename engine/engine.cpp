#include "engine/engine.h"

#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/display.h"
#include "engine/frame_timer.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "platform/scene/display.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "platform/system/clock.h"
#include "platform/system/input.h"
#include "platform/system/process.h"
#include "platform/system/random.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

namespace
{

constexpr int32_t leavingShape = 100;
// The window opened as a last resort when the size asked for is unusable.
constexpr int32_t fallbackWindowWidth = 1024;
constexpr int32_t fallbackWindowHeight = 768;

bool engineModuleReady = false;

// The X server ended under the program: the immediate exit follows at once, and this is its line.
void LogLostDisplay()
{
    LogMessage("Lost the display", 1);
}

// The display as asked for, then desktop full screen, then a window: a kiosk left with a mode the
// monitor refuses still shows something.
bool OpenDisplay(int32_t width, int32_t height, int32_t depth, int32_t mode, int32_t hertz)
{
    if (width > 0 && height > 0 && Graphics3D(width, height, depth, mode, hertz))
        return true;
    LogMessage("Could not open the display at " + std::to_string(width) + "x" + std::to_string(height) +
                   ", trying the desktop",
               1);
    const int32_t desktopWidth = DisplayWidth(0);
    const int32_t desktopHeight = DisplayHeight(0);
    if (desktopWidth > 0 && desktopHeight > 0 &&
        Graphics3D(desktopWidth, desktopHeight, DisplayDepth(0), 1, DisplayHertz(0)))
        return true;
    LogMessage("Could not open the desktop display, trying a window", 1);
    const int32_t windowWidth = width > 0 ? width : fallbackWindowWidth;
    const int32_t windowHeight = height > 0 ? height : fallbackWindowHeight;
    return Graphics3D(windowWidth, windowHeight, depth, 2, 0);
}

} // namespace

void InitEngineModule()
{
    if (engineModuleReady)
        return;
    engineModuleReady = true;
    // Settings, cameras, the frame timer and links keep their state in globals that start at their
    // initial values; the units below set up their tables, lists and embedded files.
    InitPictureModule();
    InitShapeModule();
    InitBackgroundModule();
    InitSparkModule();
    InitMenuModule();
    // Reached through the units above.
    InitPoolModule();
    InitImageSetModule();
    InitOSDModule();
    InitProgressModule();
}

void StartEngine()
{
    SeedRandom(GetMillisecs());
    OpenLog();
    SetLostDisplayCallback(LogLostDisplay);
    UpdateDeltaTime();
}

void StopEngine()
{
    CloseLog();
}

bool Start3D(int32_t width, int32_t height, int32_t depth, int32_t mode, int32_t hertz,
             const std::string& sparkPath)
{
    LogMessage("- Starting 3D", 3);
    vramReserved = 0;
    if (!OpenDisplay(width, height, depth, mode, hertz))
    {
        LogMessage("Could not open a 3D display (OpenGL 3.3 is needed)", 1);
        return false;
    }
    // The screen buffers of the size actually opened: 4 bytes a pixel, twice. Counted before the spark
    // template, the buttons and the tool set add theirs.
    vramReserved = static_cast<int64_t>(GraphicsHeight()) * GraphicsWidth() * 4 * 2;
    InitCameras();
    LoadSparkTemplate(sparkPath);
    CreateMenuPivots();
    CreateOSDPivot();
    ClearTextureFilters();
    return true;
}

void End3D()
{
    // Sets before pools, and the kit's world only once every engine list has let its entities go.
    LogMessage("killing cameras", 10);
    FreeCameras();
    LogMessage("killing sets", 10);
    FreeAllSets();
    LogMessage("killing pools", 10);
    FreeAllPools();
    // Its elements are freed by now; kept, they would come back as dead backgrounds in the next show.
    showingBackgrounds.clear();
    LogMessage("killing sparks", 10);
    FreeSparkSystem();
    LogMessage("killing OSDs", 10);
    FreeAllOSDItems();
    LogMessage("killing menus", 10);
    FreeAllMenus();
    ClearWorld(1, 1, 1);
    ClearTextureList();
    EndGraphics();
    ShowMousePointer();
    LogMessage("- 3D Ended Cleanly", 3);
}

int HandleShowInput(int32_t x, int32_t y, std::shared_ptr<TElement>* hit)
{
    if (hit != nullptr)
        hit->reset();
    std::shared_ptr<TElement> touched = HandleMenuHit(x, y);
    if (touched)
    {
        // Read after the menu handled the touch: when it switched sets, the new set's pictures close.
        if (const std::shared_ptr<TImageSet> set = activeSet)
            set->DeactivateAllElements();
        if (hit != nullptr)
            *hit = std::move(touched);
        return 1;
    }
    const std::shared_ptr<TImageSet> set = activeSet;
    if (!set)
        return 0;
    touched = set->HandleInputHit(x, y);
    if (!touched)
        return 0;
    if (hit != nullptr)
        *hit = std::move(touched);
    return 2;
}

void UpdateShow(uint8_t autoSwitch, int32_t measureFrame)
{
    if (measureFrame != 0)
        UpdateDeltaTime();
    if (IsMouseDown(mouseLeft))
        SpawnSparkAtScreen(static_cast<float>(MouseX()), static_cast<float>(MouseY()));

    int32_t openCount = 0;
    {
        // Held for the call: a switch inside may drop the set from every list.
        const std::shared_ptr<TImageSet> set = activeSet;
        if (set)
            openCount = set->Update(deltaTime, autoSwitch);
    }

    // The set step may have switched sets, and a set that loads measures the frame anew: activeSet and
    // deltaTime are read again from here on.
    if (UpdateBackgrounds(deltaTime) != 0)
    {
        TImageSet* current = activeSet.get();
        const bool leaving =
            current == nullptr || current->expired != 0 || current->activeShape == leavingShape;
        ShowNextBackground(leaving ? toolSet->backgrounds : current->backgrounds);
    }
    UpdateOSDItems(deltaTime);
    UpdateMenus(deltaTime);
    UpdateSparks(deltaTime);
    UpdateCamera(deltaTime, openCount);
}

} // namespace lumivane
