/*
 * Brings the home edition up and down in a fixed order: settings are loaded before the window
 * opens and saved after it returns. Without a display it leaves before StartEngine, so there is no
 * engine to stop.
 */
#include "home/home_main.h"

#include "embedded/assets_home.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "home/config.h"
#include "home/splash.h"
#include "home/volumes.h"
#include "home/window.h"
#include "platform/gui/gui.h"
#include "platform/system/app.h"

#include <cstdio>

namespace lumivane
{

int HomeMain()
{
    RegisterHomeAssets();
    InitDisplayModule();
    InitVolumeModule();
    if (!InitGui())
    {
        std::fprintf(stderr, "lumivane-home needs a graphical desktop: no display could be opened.\n");
        return 1;
    }
    InitEngineModule();
    InitHomeTables();
    SetAppTitle("Lumivane Home");
    logLevel = 0;
    StartEngine();
    LoadConfig();
    ShowSplash();
    RunHomeWindow();
    SaveConfig();
    StopEngine();
    return 0;
}

} // namespace lumivane
