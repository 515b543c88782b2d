// Shared by the main window's tests: what the window stands on in both, with and without a display.
#pragma once

#include "embedded/assets_home.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/shapes.h"
#include "home/config.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>

namespace lumivane::hometest
{

// The shape tables kept, a temporary current folder with HOME inside it and one monitor; the fixture
// installs the monitor and calls PrepareWindowGlobals() before it opens the window.
class WindowTestBase : public ::testing::Test
{
protected:
    // The engine and home globals as the window starts with them: its assets, the engine and shape
    // modules, the home defaults, 512-pixel textures in the home edition's video memory budget.
    static void PrepareWindowGlobals()
    {
        RegisterHomeAssets();
        InitEngineModule();
        InitShapeModule();
        ResetHomeGlobals();
        textureLevel = 3;
        vramScope = homeVramScope;
    }

    ShapeTablesScope tables_;
    TempFolder folder_;
    EnvOverride homeDir_{"HOME", folder_.Path("home")};
    OneMonitor monitor_;
};

} // namespace lumivane::hometest
