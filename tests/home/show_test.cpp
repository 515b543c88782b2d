// The home show on the null render backend: buttons, clicks, keys, fades and the frame, with the
// clock and the input injected.
#include "embedded/assets_home.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/osd.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "home/collect.h"
#include "home/config.h"
#include "home/show.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using hometest::ClockScope;
using hometest::TempFolder;
using hometest::WritePng;

// Shape numbers. They index maxPictures and are also the ids under which GetOSDItem finds the
// shape buttons.
constexpr int32_t circle = 1;
constexpr int32_t wall = 8;
constexpr int32_t screenW = 1920;
constexpr int32_t screenH = 1080;

TEST(SpeedKeys, DoubleHalveAndResetWithinTheirBounds)
{
    // One frame: the keys pressed before it, then the speed and text expected after it. The speed
    // carries over from row to row.
    struct Step
    {
        std::vector<int> keys; // pressed before this frame
        float speed;
        const char* text;
    };
    // The repeated rows press once more at the bounds 32 and 0.25 and must change nothing. In the
    // row with three keys Up alone counts, taking 1 to 2, and the empty row after it shows that
    // Down and Space were not kept for later.
    const Step steps[] = {
        {{keyUp}, 2.0f, "fast forward x2"},
        {{keyUp}, 4.0f, "fast forward x4"},
        {{keyUp}, 8.0f, "fast forward x8"},
        {{keyUp}, 16.0f, "fast forward x16"},
        {{keyUp}, 32.0f, "fast forward x32"},
        {{keyUp}, 32.0f, "fast forward x32"},
        {{keySpace}, 1.0f, ""},
        {{keyDown}, 0.5f, "slow 50 percent"},
        {{keyDown}, 0.25f, "slow 25 percent"},
        {{keyDown}, 0.25f, "slow 25 percent"},
        {{keySpace}, 1.0f, ""},
        {{keyUp, keyDown, keySpace}, 2.0f, "fast forward x2"},
        {{}, 2.0f, "fast forward x2"},
    };
    FlushKeyStates();
    float speed = 1.0f;
    int frame = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE("frame " + std::to_string(++frame));
        for (const int key : step.keys)
        {
            // Pressed and released before the frame looks: a short tap must count although the key
            // is no longer down.
            InjectKeyDown(key, 0);
            InjectKeyUp(key, 0);
        }
        speed = ApplySpeedKeys(speed);
        FlushKeyStates(); // as the show's key handling does, so presses not asked for are dropped
        // Exact comparison is fine here, as every speed is a power of two and a float holds it
        // without rounding.
        EXPECT_EQ(speed, step.speed);
        EXPECT_EQ(SpeedText(speed), step.text);
    }
    FlushEvents();
}

TEST(ShapeButtonLayout, OfferedShapesFollowThePicturesPerSet)
{
    InitShapeModule();
    InitHomeTables();
    EXPECT_EQ(OfferedShapeButtons(20), (std::vector<int32_t>{1, 3, 7, 8, 14, 17})) << "shape 4 needs 40";
    EXPECT_EQ(OfferedShapeButtons(200).size(), 7u);
    EXPECT_EQ(OfferedShapeButtons(5), (std::vector<int32_t>{8}));
}

TEST(ShapeButtonLayout, RowIsCentredAndRaisedIntoAnArch)
{
    const float h = 0.28125f; // 1080 / 1920 / 2
    std::vector<OSDPlace> places;
    // k is the middle of each button's place in a row of 6, so it runs 0.5, 1.5 and so on to 5.5.
    for (float k = 0.5f; k < 6.0f; k += 1.0f)
        places.push_back(ShapeButtonPlace(k, 6.0f, 0.075f, 0.075f, h));
    // Height of a button that is not raised: the lower edge of the view, plus the button's half
    // height, plus a margin of 0.01, which is -0.19625.
    const float base = -h + 0.075f + 0.01f;
    for (std::size_t i = 0; i < places.size(); ++i)
    {
        EXPECT_NEAR(places[i].x, -places[places.size() - 1 - i].x, 1e-6f) << "symmetric about 0";
        EXPECT_NEAR(places[i].y, places[places.size() - 1 - i].y, 1e-6f);
        if (i > 0)
        {
            EXPECT_NEAR(places[i].x - places[i - 1].x, 0.15f, 1e-6f) << "centres 0.15 apart";
        }
    }
    // At k = 0.5 the arch gives 1 - |0.5 / 6 - 0.5| * 2 = 1/6 of 0.075, a raise of 0.0125.
    EXPECT_NEAR(places.front().y - base, 0.075f / 6.0f, 1e-6f) << "the ends hardly raised";
    // At k = 2.5, next to the middle, the same formula gives 5/6 of 0.075, a raise of 0.0625.
    EXPECT_NEAR(places[2].y - base, 0.075f * (1.0f - std::fabs(2.5f / 6.0f - 0.5f) * 2.0f), 1e-6f);
}

// A show on the null backend over generated pictures: "pics" holds `count` of them.
class HomeShow : public ::testing::Test
{
protected:
    // The engine's tables, input state, event queue and clock are shared by the whole process, so
    // each test starts by setting them up afresh. The null backend is chosen here because
    // StartShow opens the window later.
    HomeShow()
    {
        RegisterHomeAssets();
        InitEngineModule();
        InitShapeModule();
        InitHomeTables();
        FlushKeyStates();
        FlushMouseStates();
        FlushEvents();
        SetClockSource(&clock_);
        UseNullBackend(screenW, screenH);
    }
    // The body runs before the members are destroyed, so the clock source is unset while clock_
    // still exists. The terminate request has to be cleared as well, because it stays set once
    // made and would end the next test's show.
    ~HomeShow() override
    {
        End3D();
        SetClockSource(nullptr);
        ClearAppTerminateRequest();
        FlushKeyStates();
        FlushMouseStates();
        FlushEvents();
        UseGlBackend();
    }

    // Opens the show with count pictures in sets of at most perSetMost, and lays out the buttons.
    int32_t StartShow(int count, int32_t perSetMost)
    {
        // The seed differs per file, so no two pictures have the same noise.
        for (int i = 0; i < count; ++i)
            WritePng("pics/p" + std::to_string(i) + ".png", 48, 32, static_cast<uint32_t>(i + 1));
        EXPECT_TRUE(Start3D(screenW, screenH, 32, 1, 60, ""));
        // Set after Start3D, because opening the window lowers maxPictures itself, and before
        // GenerateSets, which splits by it: 40 pictures at 20 per set make two sets.
        maxPictures[circle] = perSetMost;
        std::vector<std::string> pictures;
        CollectPictures("pics", 1, 0, 0, pictures);
        const int32_t perSet = GenerateSets(pictures, circle, 600, 1);
        // Needs the pictures per set, since that number decides which shape buttons are offered.
        LayoutOSD(perSet);
        BeginShow(state_);
        return perSet;
    }

    // The screen pixel over a button's centre (buttons hang 1 unit before overlayCam: x -1..1).
    static void PixelOf(const std::shared_ptr<TOSDITem>& button, int32_t& x, int32_t& y)
    {
        const float h = aspectHW2 / 2.0f;
        // Maps x from -1..1 to 0..1920, so a button at x = 0 is clicked at pixel 960.
        x = static_cast<int32_t>((EntityX(button->sprite) + 1.0f) / 2.0f * screenW);
        // Y is turned round: it grows upwards in the scene but downwards on the screen, so the top
        // edge h becomes pixel 0 and -h becomes screenH.
        y = static_cast<int32_t>((h - EntityY(button->sprite)) / (2.0f * h) * screenH);
    }

    // Only injects the input. Nothing reacts until the next ShowFrame, so a test calls Frame or
    // ShowFrame afterwards.
    void Click(const std::shared_ptr<TOSDITem>& button)
    {
        int32_t x = 0;
        int32_t y = 0;
        PixelOf(button, x, y);
        InjectMouseMove(x, y);
        InjectMouseDown(mouseLeft, x, y);
        InjectMouseUp(mouseLeft, x, y);
    }

    // Moves the clock first, so the frame sees ms as time passed. The clock also gains 1 ms at
    // every reading, so real steps are slightly longer than ms.
    void Frame(uint32_t ms = 16)
    {
        clock_.Advance(ms);
        ShowFrame(state_);
    }

    // Mean alpha over all buttons, or 0 when there are none, which avoids dividing by zero.
    static float MeanAlpha()
    {
        float sum = 0.0f;
        for (const auto& item : osdItemList)
            sum += item->alpha;
        return osdItemList.empty() ? 0.0f : sum / static_cast<float>(osdItemList.size());
    }

    // First member, so destroyed last: it saves maxPictures before a test changes it and restores
    // it when everything else is gone.
    hometest::ShapeTablesScope tables_;
    TempFolder folder_;
    hometest::AutoClock clock_;
    ShowState state_;
};

TEST_F(HomeShow, OneSetHasOnlyTheExitAndShapeButtons)
{
    EXPECT_EQ(SetOSDFade(0.1f, 0.5f), 0.0f) << "no buttons yet: a mean of 0, no division";
    ASSERT_EQ(StartShow(20, 100), 20);
    EXPECT_EQ(allSets.size(), 1u);
    EXPECT_EQ(GetOSDItem(nextSetButton), nullptr);
    EXPECT_EQ(GetOSDItem(previousSetButton), nullptr);
    EXPECT_EQ(GetOSDItem(progressBarButton), nullptr);
    const auto exit = GetOSDItem(exitButton);
    ASSERT_NE(exit, nullptr);
    EXPECT_NEAR(SpriteScaleX(exit->sprite), 0.075f * 0.65f, 1e-6f);
    // The exit button's half width is 0.075 * 0.65 = 0.04875, so with the margin of 0.01 its
    // centre lies at x = -0.94125.
    EXPECT_NEAR(EntityX(exit->sprite), -1.0f + 0.075f * 0.65f + 0.01f, 1e-6f) << "top-left";
    EXPECT_NEAR(EntityY(exit->sprite), aspectHW2 / 2.0f - 0.075f * 0.65f - 0.01f, 1e-6f);
    // The six are the shapes offered for 20 pictures: 1, 3, 7, 8, 14 and 17.
    EXPECT_EQ(osdItemList.size(), 7u) << "the exit button and six shape buttons";
    for (const auto& item : osdItemList)
        EXPECT_EQ(item->alpha, 0.0f) << "every button starts invisible";

    // Left and Right do nothing with one set.
    const auto first = activeSet;
    InjectKeyDown(keyRight, 0);
    InjectKeyDown(keyLeft, 0);
    // 1 means the show goes on, 0 that it ends.
    EXPECT_EQ(HandleShowKeys(), 1);
    EXPECT_EQ(activeSet, first);
}

TEST_F(HomeShow, TwoSetsAddNextPreviousAndTheProgressBar)
{
    ASSERT_EQ(StartShow(40, 20), 20);
    ASSERT_EQ(allSets.size(), 2u);
    const auto previous = GetOSDItem(previousSetButton);
    const auto next = GetOSDItem(nextSetButton);
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(GetOSDItem(progressBarButton), nullptr);
    EXPECT_NEAR(SpriteAngle(previous->sprite), 180.0f, 1e-4f);
    EXPECT_LT(EntityX(previous->sprite), 0.0f);
    EXPECT_GT(EntityX(next->sprite), 0.0f);
    EXPECT_NEAR(EntityY(previous->sprite), EntityY(next->sprite), 1e-6f);
}

TEST_F(HomeShow, NextSetClickIsQuickOnlyForASetLoadedBefore)
{
    ASSERT_EQ(StartShow(40, 20), 20);
    // The buttons start at alpha 0, so they are first brought up to 0.9.
    SetOSDFade(0.1f, 0.9f);
    const auto first = activeSet;
    const std::size_t sparks = sparkList.size();

    // The second set loads its pictures behind the loading display: more than a second.
    Click(GetOSDItem(nextSetButton));
    Frame();
    const auto second = activeSet;
    EXPECT_NE(second, first);
    EXPECT_EQ(sparkList.size(), sparks) << "a slow switch makes no sparks";
    EXPECT_TRUE(MousePointerHidden());
    EXPECT_EQ(GetOSDItem(exitButton)->alpha, 0.0f);
    // Not merely invisible: with a change of 0 they are not on their way back in either.
    EXPECT_EQ(GetOSDItem(exitButton)->alphaChange, 0.0f);

    // Back to the first set, loaded already: quick.
    SetOSDFade(0.1f, 0.9f);
    // With two sets, the one after the second is the first again.
    Click(GetOSDItem(nextSetButton));
    Frame();
    EXPECT_EQ(activeSet, first);
    // A quick switch adds 26 sparks.
    EXPECT_EQ(sparkList.size(), sparks + 26);
    EXPECT_GE(GetOSDItem(exitButton)->alpha, 0.9f) << "a quick switch gives the buttons their alpha back";
    EXPECT_FALSE(MousePointerHidden());

    // The previous set (the second, loaded too) is quick as well.
    SetOSDFade(0.1f, 0.9f);
    Click(GetOSDItem(previousSetButton));
    Frame();
    EXPECT_EQ(activeSet, second);
    // Two quick switches, 2 * 26 = 52: the sparks of the first are still in the list.
    EXPECT_EQ(sparkList.size(), sparks + 52);
}

TEST_F(HomeShow, ProgressBarAndCurrentShapeClicksDoNothing)
{
    ASSERT_EQ(StartShow(40, 20), 20);
    SetOSDFade(0.1f, 0.9f);
    Frame();
    const auto set = activeSet;
    const std::size_t sparks = sparkList.size();
    Click(GetOSDItem(progressBarButton));
    Frame();
    // The sets were generated with this shape, so the click asks for what is already shown.
    Click(GetOSDItem(circle));
    Frame();
    EXPECT_EQ(activeSet, set);
    EXPECT_EQ(set->activeShape, circle);
    EXPECT_EQ(sparkList.size(), sparks);
    EXPECT_EQ(state_.running, 1);
}

TEST_F(HomeShow, ShapeButtonSwitchesEverySetToThatShape)
{
    ASSERT_EQ(StartShow(40, 20), 20);
    SetOSDFade(0.1f, 0.9f);
    const std::size_t sparks = sparkList.size();
    Click(GetOSDItem(wall));
    Frame();
    EXPECT_EQ(activeSet->activeShape, wall);
    EXPECT_EQ(sparkList.size(), sparks + 26);
    for (const auto& set : allSets)
    {
        // Each set, not just the active one, holds exactly one queued shape, so a later set will
        // not go back to the old shape.
        ASSERT_EQ(set->shapesQue.size(), 1u);
        EXPECT_EQ(set->shapesQue.front().value, wall);
    }
    // The active shape's button is the big yellow one.
    EXPECT_NEAR(SpriteScaleX(GetOSDItem(wall)->sprite), 0.075f, 1e-6f);
    // The other shape buttons have 0.6 of the active one's size: 0.075 * 0.6 = 0.045.
    EXPECT_NEAR(SpriteScaleX(GetOSDItem(circle)->sprite), 0.045f, 1e-6f);
}

TEST_F(HomeShow, ExitButtonEndsTheShowAfterThisFrame)
{
    ASSERT_EQ(StartShow(20, 100), 20);
    SetOSDFade(0.1f, 0.9f);
    Click(GetOSDItem(exitButton));
    // Calls ShowFrame directly instead of Frame, because its return value is what is checked.
    EXPECT_EQ(ShowFrame(state_), 0);
}

TEST_F(HomeShow, EscapeAndTerminateEndTheShowAndDrainTheQueue)
{
    ASSERT_EQ(StartShow(20, 100), 20);
    InjectKeyDown(keyEscape, 0);
    EXPECT_EQ(HandleShowKeys(), 0);
    EXPECT_EQ(QueuedEventCount(), 0u);
    EXPECT_EQ(HandleShowKeys(), 1) << "the press was taken";
    // Unlike the key press, this request is not used up by being seen, so both calls below return
    // 0.
    RequestAppTerminate();
    EXPECT_EQ(HandleShowKeys(), 0);
    EXPECT_EQ(HandleShowKeys(), 0) << "the request stays";
}

TEST_F(HomeShow, IdlePointerFadesTheButtonsOutAndAMoveBringsThemBack)
{
    ASSERT_EQ(StartShow(20, 100), 20);
    SetOSDFade(0.1f, 0.9f);
    // Just under the limit of 4000 ms without a movement, so nothing fades yet.
    Frame(3900);
    EXPECT_FALSE(MousePointerHidden());
    EXPECT_GT(GetOSDItem(exitButton)->alpha, 0.5f);
    Frame(200); // more than 4000 ms without a movement
    // The frame before brought the idle time to about 4100 ms and started the fade; this one gives
    // it the time to finish.
    Frame(2000);
    EXPECT_TRUE(MousePointerHidden());
    for (const auto& item : osdItemList)
        EXPECT_EQ(item->alpha, 0.0f);
    InjectMouseMove(700, 300);
    Frame();
    EXPECT_FALSE(MousePointerHidden());
    EXPECT_GT(GetOSDItem(exitButton)->alpha, 0.0f);
    // A positive change shows that the buttons are still fading in.
    EXPECT_GT(GetOSDItem(exitButton)->alphaChange, 0.0f);
}

TEST_F(HomeShow, ExpiredSetHandsOverOnlyOnceEveryButtonHasFadedOut)
{
    ASSERT_EQ(StartShow(40, 20), 20);
    SetOSDFade(0.1f, 0.9f);
    Frame();
    const auto first = activeSet;
    first->ExpireSet(0);
    ASSERT_NE(first->expired, 0);
    bool switched = false;
    // At 50 ms a frame this allows about 10 seconds of show time, so the loop ends even if the set
    // is never handed over.
    for (int frame = 0; frame < 200 && !switched; ++frame)
    {
        // Taken before the frame, because a switch changes the alphas itself and would hide what
        // they were when it was decided.
        const float meanBefore = MeanAlpha();
        Frame(50);
        if (activeSet != first)
        {
            switched = true;
            EXPECT_EQ(meanBefore, 0.0f) << "handed over while buttons were still visible";
        }
    }
    EXPECT_TRUE(switched);
}

TEST_F(HomeShow, SpeedTextWithoutAnExitButtonIsSkipped)
{
    // Does the steps of StartShow by hand, leaving out LayoutOSD, so that the show runs with no
    // buttons.
    for (int i = 0; i < 10; ++i)
        WritePng("pics/p" + std::to_string(i) + ".png", 48, 32, static_cast<uint32_t>(i + 1));
    ASSERT_TRUE(Start3D(screenW, screenH, 32, 1, 60, ""));
    std::vector<std::string> pictures;
    CollectPictures("pics", 1, 0, 0, pictures);
    ASSERT_GT(GenerateSets(pictures, circle, 600, 1), 0);
    BeginShow(state_); // no buttons at all
    InjectKeyDown(keyUp, 0);
    Frame();
    // The key still works; only the text is left out.
    EXPECT_EQ(state_.speed, 2.0f);
    EXPECT_EQ(state_.speedText, "") << "nothing is drawn, so nothing is formatted";
}

TEST_F(HomeShow, FramesAllocateNothingOnceRunning)
{
    ASSERT_EQ(StartShow(20, 100), 20);
    // The speed stays at 2 from here on, so its text does not change while allocations are
    // counted.
    InjectKeyDown(keyUp, 0); // the speed text is made once, while warming up
    SetOSDFade(0.1f, 0.9f);
    // Until every picture has taken its place once (the scene's lists have grown to their size).
    for (int i = 0; i < 600; ++i)
        Frame();
    const int64_t before = AllocationCount();
    for (int i = 0; i < 200; ++i)
        Frame();
    // Exact on purpose: a single allocation in any of the 200 frames fails the test.
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
} // namespace lumivane
