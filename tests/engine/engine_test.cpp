// Engine start, stop and the frame on the headless kit: the display's byte count, teardown and its log
// lines, clicks into the show and the order of one frame.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/engine.h"
#include "engine/frame_timer.h"
#include "engine/globals.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap.h"
#include "platform/scene/texture.h"
#include "platform/system/clock.h"
#include "tests/engine/engine_test_support.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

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
using enginetest::WritePng;

// Fixture for the headless tests. Each one gets its own show folder and clock, and starts the
// display itself, through Start3D or StartShow, because SetUp only prepares the backend and the
// files.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestEngine(clock);
        // The same 640 x 480 that these tests pass to Start3D; no window or OpenGL is needed for
        // it.
        UseNullBackend(640, 480);
        BuildShowFolder();
        WritePng("Data/Hide Menus.png", 64, 64, 255, 255, 255, 30);
    }

    void TearDown() override { EndTestEngine(); }

    // What the kiosk does from Start3D to its first frame, plus a button and a burst of sparks.
    void StartShow()
    {
        // A failed ASSERT inside a helper only returns from that helper. This wrapper makes
        // StartShow stop too, before it creates a button on a show that did not start.
        ASSERT_NO_FATAL_FAILURE(StartShowAtFirstSet());
        ASSERT_NE(CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk), nullptr);
        SpawnSparkBurst(0.0f, 0.0f, 0.0f, 5, 1.0f);
    }

    static void Frames(int count)
    {
        // Each round updates before it renders, with no Flip. The second argument of UpdateShow is
        // 1, so every frame measures its own deltaTime.
        for (int i = 0; i < count; ++i)
        {
            UpdateShow(0, 1);
            RenderWorld();
        }
    }

    TempShowFolder folder;
    StepClock clock;
};

// Everything End3D must leave behind for the next Start3D.
void ExpectEngineEmpty()
{
    EXPECT_TRUE(allSets.empty());
    EXPECT_EQ(activeSet, nullptr);
    // End3D must leave an empty tool set, not a null one. The ASSERT leaves this function on null,
    // before the lines below dereference it.
    ASSERT_NE(toolSet, nullptr);
    EXPECT_TRUE(toolSet->name.empty());
    EXPECT_TRUE(toolSet->nextSet.empty());
    EXPECT_TRUE(toolSet->sprites.empty() && toolSet->pictures.empty());
    EXPECT_TRUE(toolSet->backgrounds.empty() && toolSet->bgpictures.empty());
    EXPECT_TRUE(poolList.empty());
    EXPECT_TRUE(freedPools.empty());
    EXPECT_TRUE(sparkList.empty());
    EXPECT_TRUE(osdItemList.empty());
    EXPECT_TRUE(menuList.empty());
    EXPECT_TRUE(showingBackgrounds.empty());
    // A count of zero covers the cameras, pivots and sprites together, so an entity that no list
    // holds any more is still noticed.
    EXPECT_EQ(CountEntities(), 0);
    EXPECT_TRUE(TextureList().empty());
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
    EXPECT_FALSE(GraphicsOpen());
}

TEST_F(EngineTest, SetUpRunsOnce)
{
    backgroundChangeTime = 7000; // as the kiosk sets it after the set-up
    // The fixture has already started the engine, so this is a repeated call. If it assigned its
    // defaults again, the 7000 would be lost.
    InitEngineModule();
    EXPECT_EQ(backgroundChangeTime, 7000);
}

TEST_F(EngineTest, Start3DCountsTheScreenBuffersBeforeTheSparkPicture)
{
    LogCapture log(3);
    // A leftover value shows whether Start3D begins its count afresh: if it merely added to the
    // old total, the result below would be 12345 too high.
    vramReserved = 12345;
    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    // The spark template is the last picture Start3D loads.
    EXPECT_EQ(lastTextureBytes, 128 * 128 * 4);
    // 2,457,600 bytes for the screen buffers plus 65,536 for the spark picture gives 2,523,136. A
    // reset placed after the picture load would lose the second part.
    EXPECT_EQ(vramReserved, int64_t{640} * 480 * 8 + lastTextureBytes);
    EXPECT_EQ(log.Count("- Starting 3D"), 1);
    EXPECT_TRUE(cam);
    EXPECT_TRUE(overlayCam);
    // The menus and the OSD hang from the overlay camera, which is why the click tests project
    // menu pictures through overlayCam and set pictures through cam.
    EXPECT_EQ(GetParent(menuRoot), overlayCam);
    EXPECT_EQ(GetParent(osdPivot), overlayCam);
    EXPECT_TRUE(sparkTemplate);
}

TEST_F(EngineTest, Start3DReportsADisplayThatCannotOpen)
{
    // A video driver without OpenGL: every fallback fails too.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "video already set up in this process";
    // SDL reads this variable when its video part is initialised, so it must be set before
    // Start3D. That is also why the test is skipped when video is already up.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    UseGlBackend();
    LogCapture log(3);
    EXPECT_FALSE(Start3D(640, 480, 32, 2, 0, ""));
    // The environment belongs to the whole process, so the dummy driver must not stay selected for
    // later tests.
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(GraphicsOpen());
    // A failed start must leave no byte count and, as checked below, no camera.
    EXPECT_EQ(vramReserved, 0);
    EXPECT_FALSE(cam);
    EXPECT_EQ(log.Count("Could not open a 3D display (OpenGL 3.3 is needed)"), 1);
    UseNullBackend(640, 480);
}

// One log level and the exact lines End3D should write at that level; why names the case in a
// failure message.
struct TeardownLogCase
{
    int32_t level;
    std::vector<std::string> want;
    const char* why;
};

TEST_F(EngineTest, End3DLogsItsStepsByLevel)
{
    const std::vector<std::string> all = {"killing cameras",   "killing sets", "killing pools",
                                          "killing sparks",    "killing OSDs", "killing menus",
                                          "- 3D Ended Cleanly"};
    const TeardownLogCase cases[] = {
        {10, all, "the kiosk's level shows every step"},
        {9, {"- 3D Ended Cleanly"}, "below 10 only the end"},
        {3, {"- 3D Ended Cleanly"}, "the end is a level-3 line"},
        {2, {}, "below 3 nothing"},
    };
    for (const TeardownLogCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Started before the capture exists, so the lines of Start3D don't mix with those of the
        // teardown.
        ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
        LogCapture log(c.level);
        End3D();
        std::vector<std::string> texts = log.Texts();
        // Erasing the first element of an empty vector is undefined, so this must be an ASSERT.
        // Even at level 2 the revision line is expected.
        ASSERT_FALSE(texts.empty());
        texts.erase(texts.begin()); // "Rev Num: 1.00000000"
        // Comparing whole vectors checks order as well as content. At level 9 the six "killing"
        // lines drop out and one line is left; at level 2 none is left.
        EXPECT_EQ(texts, c.want);
    }
}

TEST_F(EngineTest, ShowStartsAndEndsCleanlyTwice)
{
    std::shared_ptr<TImageSet> previousTool;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        StartShow();
        // These checks make sure there is something to tear down; otherwise the empty lists after
        // End3D would prove little.
        ASSERT_EQ(menuList.size(), 1u);
        ASSERT_FALSE(poolList.empty());
        ASSERT_FALSE(toolSet->backgrounds.empty());
        Frames(60);
        EXPECT_FALSE(showingBackgrounds.empty());
        // Taken before End3D and held across it, so the old object stays alive and the new tool
        // set must have a different address.
        previousTool = toolSet;
        End3D();
        ExpectEngineEmpty();
        EXPECT_NE(toolSet, previousTool);
    }
}

TEST_F(EngineTest, ClicksGoToTheMenusFirstThenToThePictures)
{
    StartShow();
    Frames(200);
    LogCapture log(1);

    // A picture of the set on show: 2, and the touched element is handed out.
    const std::shared_ptr<TElement> picture = activeSet->sprites.front();
    float x = 0.0f;
    float y = 0.0f;
    // Projects the sprite's present position to a pixel, so the click follows the layout instead
    // of relying on fixed coordinates. The casts below cut off the fraction.
    ASSERT_TRUE(CameraProjectPoint(cam, EntityX(picture->sprite, 1), EntityY(picture->sprite, 1),
                                   EntityZ(picture->sprite, 1), x, y));
    std::shared_ptr<TElement> hit;
    EXPECT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y), &hit), 2);
    ASSERT_NE(hit, nullptr);
    // The expected name comes from hit, not from picture, so the test doesn't insist on which
    // element lies in front at that pixel.
    EXPECT_EQ(log.Count("Touched " + EntityName(hit->sprite)), 1);
    EXPECT_NE(activeSet->GetActiveElement(), nullptr);

    // A menu picture: 1, and the set's open pictures close.
    const std::shared_ptr<TElement> head = menuList.front()->element;
    ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(head->sprite, 1), EntityY(head->sprite, 1),
                                   EntityZ(head->sprite, 1), x, y));
    // hit still holds the picture from the click before, so the next check also proves that it is
    // overwritten.
    EXPECT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y), &hit), 1);
    EXPECT_EQ(hit, head);
    EXPECT_EQ(head->active, 1);
    EXPECT_EQ(activeSet->GetActiveElement(), nullptr);

    // Without a pointer for the element the result is the same.
    const std::shared_ptr<TElement> reopened = activeSet->sprites.front();
    ASSERT_TRUE(CameraProjectPoint(cam, EntityX(reopened->sprite, 1), EntityY(reopened->sprite, 1),
                                   EntityZ(reopened->sprite, 1), x, y));
    EXPECT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y)), 2);

    // Empty space: 0, every menu and every picture closes.
    EXPECT_EQ(HandleShowInput(1, 1, &hit), 0);
    // hit held the menu head until now; a click that finds nothing must clear it rather than leave
    // the old element.
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(head->active, 0);
    EXPECT_EQ(activeSet->GetActiveElement(), nullptr);
}

TEST_F(EngineTest, MenuTouchThatSwitchesSetsClosesTheNewSetsPictures)
{
    StartShow();
    Frames(10);
    const std::shared_ptr<TMenu> menu = menuList.front();
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(menu->element->sprite, 1),
                                   EntityY(menu->element->sprite, 1), EntityZ(menu->element->sprite, 1), x,
                                   y));
    ASSERT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y)), 1);
    // Moves only the menus, so the chain can unfold after the first click while the show itself
    // doesn't advance. The second item's position is read afterwards.
    for (int i = 0; i < 300; ++i)
        UpdateMenus(1.0f);
    // at() throws if the chain has fewer than two items, which fails the test instead of reading
    // past the end.
    const std::shared_ptr<TElement> second = menu->chain.at(1);
    ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(second->sprite, 1), EntityY(second->sprite, 1),
                                   EntityZ(second->sprite, 1), x, y));
    LogCapture log(1);
    EXPECT_EQ(HandleShowInput(static_cast<int32_t>(x), static_cast<int32_t>(y)), 1);
    EXPECT_EQ(log.Count("Menu item m2.png triggered switch to Second"), 1);
    ASSERT_NE(activeSet, nullptr);
    // No UpdateShow runs between the click and this check, so the switch must happen inside
    // HandleShowInput. Its closing of pictures must then apply to the new activeSet.
    EXPECT_EQ(activeSet->name, "Second");
    EXPECT_EQ(activeSet->GetActiveElement(), nullptr);
}

TEST_F(EngineTest, UnmeasuredFrameKeepsTheCallersDelta)
{
    StartShow();
    deltaTime = 2.5f; // the home edition's speed factor applied to its own measurement
    // With a second argument of 0 UpdateShow must leave deltaTime alone. 2.5 has an exact float
    // form, so the plain equality check is sound.
    UpdateShow(0, 0);
    EXPECT_EQ(deltaTime, 2.5f);
    UpdateShow(0, 1);
    EXPECT_NE(deltaTime, 2.5f);
}

TEST_F(EngineTest, StepsAfterASetSwitchRunOnTheNewSetsClock)
{
    StartShow();
    ASSERT_EQ(activeSet->name, "First");
    // First has expired and every hand-over condition holds: only the tool set's background shows, fully
    // visible, and no spark is alive.
    FreeAllSparks();
    const std::shared_ptr<TElement> toolBackground = toolSet->backgrounds.front();
    toolBackground->alpha = 0.99f;
    toolBackground->changeTime = 5000.0f;
    // Replaces the whole list, so no background of First is left showing to hold up the hand-over.
    showingBackgrounds = {toolBackground};
    activeSet->expired = 1;
    SlideMenusOut(0, 0);

    // A frame measured before a long load: the load measures the frame anew, and the steps after the
    // switch use that, not the stale 50 delta units (which would land the column at once).
    deltaTime = 50.0f;
    // The 0 keeps UpdateShow from measuring at its start, so the stale 50 really is in force until
    // the set is loaded.
    UpdateShow(1, 0);
    ASSERT_EQ(activeSet->name, "Second");
    EXPECT_LT(deltaTime, 1.0f);
    // The menu column must still be more than 2 units from its hidden place. A step of 50 would
    // have brought it there and left almost no difference.
    EXPECT_GT(EntityX(menuRoot) - MenuHiddenPosition().x, 2.0f);
}

// The state of the active set, and whether the next background should then come from the tool set
// instead of the set itself.
struct BackgroundSourceCase
{
    uint8_t expired;
    // Goes into the set's activeShape; the case with 100 stands for the leaving move.
    int32_t shape;
    bool fromToolSet;
    const char* why;
};

TEST_F(EngineTest, NextBackgroundComesFromTheToolSetWhileTheSetLeaves)
{
    const BackgroundSourceCase cases[] = {
        {0, 1, false, "a set on show rotates its own backgrounds"},
        {1, 1, true, "an expired set waits on the tool set's"},
        {0, 100, true, "the leaving move brings in the tool set's"},
    };
    auto background = [](const std::string& name)
    {
        const TPixmap pixmap = CreatePixmap(32, 32, PF_RGBA8888);
        ClearPixels(pixmap, 0xFF808080u);
        auto element = std::make_shared<TElement>();
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning
        // void and this lambda returns the element.
        EXPECT_EQ(element->init(pixmap, name, 1, 0), 1);
        return element;
    };
    for (const BackgroundSourceCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Each case opens the display and closes it at the end of the loop, so no background or
        // set carries over into the next.
        ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
        const auto tools = background("tools");
        const auto own = background("own");
        const auto showing = background("showing");
        toolSet->backgrounds = {tools};
        auto set = std::make_shared<TImageSet>();
        set->name = "Own";
        set->backgrounds = {own};
        set->activeShape = c.shape;
        set->expired = c.expired;
        // The set is made by hand and not loaded, so the test has to supply its pivot before
        // UpdateShow works on it.
        set->anchorPivot = CreatePivot();
        activeSet = set;
        // A background whose time is up and that is fully visible: this frame starts the next one.
        showing->alpha = 0.99f;
        showing->changeTime = 0.0f;
        showingBackgrounds = {showing};

        UpdateShow(0, 0);
        // The old background stays at index 0 and the new one is appended. The ASSERT guards the
        // index 1 used next.
        ASSERT_EQ(showingBackgrounds.size(), 2u);
        // Expired 0 with shape 1 expects own. Either expired 1 or shape 100 alone is enough to
        // expect tools.
        EXPECT_EQ(showingBackgrounds[1], c.fromToolSet ? tools : own);
        End3D();
    }
}

TEST_F(EngineTest, FramesWithoutAnActiveSetDoNothingHarmful)
{
    // Start3D alone loads no set, so activeSet is still null for the calls below.
    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    std::shared_ptr<TElement> hit;
    EXPECT_EQ(HandleShowInput(320, 240, &hit), 0);
    EXPECT_EQ(hit, nullptr);
    // The first argument is 1, as in the frames that switch sets, so that path must cope with a
    // null activeSet too. Nothing is asserted afterwards: the test passes if both calls return.
    UpdateShow(1, 1);
    RenderWorld();
}

} // namespace
} // namespace lumivane
