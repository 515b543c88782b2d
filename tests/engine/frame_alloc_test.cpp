// Once a show runs, a frame allocates nothing: a regression here would show up as a stutter in a kiosk
// that runs for weeks. Counted with the allocation counter behind global operator new.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/system/clock.h"
#include "platform/system/memory.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace lumivane
{
namespace
{

using enginetest::BuildShowFolder;
using enginetest::EndTestEngine;
using enginetest::StepClock;
using enginetest::SwitchToFirstSet;
using enginetest::TempShowFolder;
using enginetest::WritePng;
using enginetest::WriteText;

void Frame()
{
    UpdateShow(1, 1);
    RenderWorld();
    Flip(0);
}

class FrameAllocations : public ::testing::Test
{
protected:
    void TearDown() override { EndTestEngine(); }

    TempShowFolder folder;
    StepClock clock;
};

TEST_F(FrameAllocations, RunningShowAllocatesNothing)
{
    SetClockSource(&clock);
    ResetTuningGlobals();
    memoryLimit = 1 << 30;
    InitEngineModule();
    UseNullBackend(640, 480);
    // The first set without a time limit (its shape never changes) and with two backgrounds of its own
    // that take turns every half second, so the cross-fade runs during the counted frames.
    BuildShowFolder(0);
    WriteText("Sets/First.set", "Alpha\nClouds\n1\n0\nSecond\n0\n");
    WritePng("Pictures/Clouds/c1.png", 64, 64, 200, 200, 220, 40);
    WritePng("Pictures/Clouds/c2.png", 64, 64, 180, 180, 200, 41);
    WritePng("Data/Hide Menus.png", 64, 64, 255, 255, 255, 42);
    WritePng("Data/Show Menus.png", 64, 64, 255, 255, 255, 43);
    backgroundChangeTime = 500;

    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    LoadMenu("Menus/Main");
    ASSERT_NE(CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk), nullptr);
    ASSERT_NE(CreateOSDItem("Data/Show Menus.png", 1001, ButtonPicture::Disk), nullptr);
    ASSERT_NO_FATAL_FAILURE(SwitchToFirstSet());
    ASSERT_EQ(activeSet->name, "First");

    // Warm-up: pictures fly in; a picture and a menu are opened, the menu column slides, sparks burst
    // and die, the buttons fade.
    for (int i = 0; i < 120; ++i)
        Frame();
    const std::shared_ptr<TElement> picture = activeSet->sprites.front();
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(CameraProjectPoint(cam, EntityX(picture->sprite, 1), EntityY(picture->sprite, 1),
                                   EntityZ(picture->sprite, 1), x, y));
    ASSERT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y)), 2);
    menuList.front()->MakeActive(menuList.front()->element);
    SlideMenusOut(0, 0);
    for (int i = 0; i < 200 || !sparkList.empty(); ++i)
    {
        ASSERT_LT(i, 5000) << "the sparks never died";
        Frame();
    }

    const int64_t before = AllocationCount();
    for (int i = 0; i < 300; ++i)
        Frame();
    EXPECT_EQ(AllocationCount(), before);
    // The frames did show something: the first set is still on and its backgrounds took turns.
    EXPECT_EQ(activeSet->name, "First");
    EXPECT_FALSE(showingBackgrounds.empty());
}

} // namespace
} // namespace lumivane
