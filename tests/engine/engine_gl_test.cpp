// The engine on a real display (Xvfb and Mesa): the display's byte count, a whole show from its first set
// to the follow-up, and the display opened and closed again.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/gl.h"
#include "platform/scene/texture.h"
#include "platform/system/clock.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using enginetest::BuildShowFolder;
using enginetest::EndTestEngine;
using enginetest::LogCapture;
using enginetest::StartShowAtFirstSet;
using enginetest::StartTestEngine;
using enginetest::StepClock;
using enginetest::TempShowFolder;

// gtest builds a new fixture for each test. The folder and clock members exist before SetUp and
// are destroyed after TearDown, so the clock handed to StartTestEngine is still alive when
// EndTestEngine runs.
class EngineGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestEngine(clock);
        UseGlBackend();
        BuildShowFolder();
        // Picture for the button that the open-and-close test creates with CreateOSDItem; that
        // call must not return null.
        enginetest::WritePng("Data/Hide Menus.png", 64, 64, 255, 255, 255, 30);
    }

    void TearDown() override { EndTestEngine(); }

    // Pixels of the back buffer brighter than black.
    static int LitPixels()
    {
        const int32_t w = GraphicsWidth();
        const int32_t h = GraphicsHeight();
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        // Packs the rows without padding, so glReadPixels fills exactly the w * h * 4 bytes
        // allocated above, whatever alignment was set before.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        // Steps one RGBA pixel at a time and ignores alpha. A pixel counts once however many
        // channels pass: (25, 0, 0) is lit, (24, 24, 24) is not.
        for (size_t i = 0; i < rgba.size(); i += 4)
            lit += (rgba[i] > 24 || rgba[i + 1] > 24 || rgba[i + 2] > 24) ? 1 : 0;
        return lit;
    }

    TempShowFolder folder;
    StepClock clock;
};

TEST_F(EngineGlTest, WindowCountsItsScreenBuffersAndTheSparkPicture)
{
    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    EXPECT_EQ(GraphicsWidth(), 640);
    EXPECT_EQ(GraphicsHeight(), 480);
    EXPECT_EQ(lastTextureBytes, 128 * 128 * 4);
    // 640 * 480 * 8 is 2,457,600 and the 128 x 128 picture adds 65,536, so 2,523,136 is expected.
    // The braced int64_t makes the product 64-bit.
    EXPECT_EQ(vramReserved, int64_t{640} * 480 * 8 + 128 * 128 * 4);
}

TEST_F(EngineGlTest, ShowRunsFromItsFirstSetToTheFollowUp)
{
    // Must exist before the show starts, or the "- Starting 3D" line counted below would be
    // missed.
    LogCapture log(10);
    clock.step = 20;
    StartShowAtFirstSet();
    ASSERT_EQ(activeSet->name, "First");

    int frames = 0;
    // activeSet is tested before its name is read. The cap of 20000 frames turns a show that stays
    // on First into a failed assertion instead of an endless loop.
    while (activeSet && activeSet->name == "First" && frames < 20000)
    {
        UpdateShow(1, 1);
        RenderWorld();
        Flip(0);
        ++frames;
    }
    ASSERT_NE(activeSet, nullptr);
    ASSERT_EQ(activeSet->name, "Second") << "after " << frames << " frames";

    // Let the follow-up's pictures fly in, then look at the frame.
    for (int i = 0; i < 100; ++i)
    {
        UpdateShow(1, 1);
        RenderWorld();
        Flip(0);
    }
    // This frame is measured between RenderWorld and Flip, because the back buffer's contents
    // can't be relied on after a swap.
    UpdateShow(1, 1);
    RenderWorld();
    // 640 * 480 / 50 is 6144, so just over 2 percent of the pixels must be lit.
    EXPECT_GT(LitPixels(), 640 * 480 / 50) << "the rendered frame is empty";
    Flip(0);

    EXPECT_EQ(log.Count("- Starting 3D"), 1);
    EXPECT_EQ(log.Count("Loading Menu Menus/Main"), 1);
    const int first = log.IndexOf("- Loading set display for: First");
    const int second = log.IndexOf("- Loading set display for: Second");
    ASSERT_GE(first, 0);
    // Comparing the positions proves the order of the loads, which the counts below can't show.
    ASSERT_GT(second, first);
    EXPECT_EQ(log.Count("- Loading set display for: First"), 1);
    EXPECT_EQ(log.Count("- Loading set display for: Second"), 1);
    EXPECT_GE(log.Count(" - Set Load Complete"), 2);

    // Called here rather than left to TearDown, because log is a local and is gone by then.
    End3D();
    EXPECT_EQ(log.Count("- 3D Ended Cleanly"), 1);
    EXPECT_EQ(log.Count("killing menus"), 1);
}

TEST_F(EngineGlTest, DisplayOpensAndClosesAgainWithNothingLeft)
{
    // The second run starts from whatever the first End3D left behind, so leftovers that hinder a
    // restart show up here.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Holding this pointer keeps the old tool set alive, so a new one can't reuse its address
        // and the EXPECT_NE below is a real test.
        const std::shared_ptr<TImageSet> previousTool = toolSet;
        StartShowAtFirstSet();
        ASSERT_NE(CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk), nullptr);
        SpawnSparkBurst(0.0f, 0.0f, 0.0f, 10, 1.0f);
        for (int i = 0; i < 30; ++i)
        {
            UpdateShow(0, 1);
            RenderWorld();
            Flip(0);
        }
        End3D();
        EXPECT_TRUE(allSets.empty());
        EXPECT_EQ(activeSet, nullptr);
        EXPECT_NE(toolSet, previousTool);
        EXPECT_TRUE(toolSet->name.empty() && toolSet->backgrounds.empty() && toolSet->sprites.empty());
        EXPECT_TRUE(poolList.empty() && freedPools.empty());
        EXPECT_TRUE(sparkList.empty() && osdItemList.empty() && menuList.empty());
        EXPECT_TRUE(showingBackgrounds.empty());
        EXPECT_EQ(CountEntities(), 0);
        EXPECT_TRUE(TextureList().empty());
        EXPECT_EQ(totalElements, 0);
        EXPECT_EQ(loadedRam, 0.0);
        EXPECT_FALSE(GraphicsOpen());
    }
}

} // namespace
} // namespace lumivane
