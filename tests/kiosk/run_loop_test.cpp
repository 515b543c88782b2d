// The kiosk's run loop on the headless kit: operator keys, touches and dragging, and the statistics text.
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/set.h"
#include "kiosk/kiosk.h"
#include "kiosk/settings.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lumivane
{
namespace
{

using enginetest::BuildShowFolder;
using enginetest::EndTestEngine;
using enginetest::LogCapture;
using enginetest::StartTestEngine;
using enginetest::StepClock;
using enginetest::SwitchToFirstSet;
using enginetest::TempShowFolder;
using enginetest::WritePng;

// Letter key codes run in alphabetical order from keyA, so N is keyA + 13.
constexpr int keyN = keyA + ('N' - 'A');

// Queues a full press and release before the handler runs. The tests rely on the press still being
// seen afterwards, although the key is already up by then.
void PressKey(int key, int mods = 0)
{
    InjectKeyDown(key, mods);
    InjectKeyUp(key, mods);
}

// The kiosk's normal start from the display on, in the current show folder: the toggle pictures, a
// 640 x 480 display, the toggles, the menus and the tool set's first set.
void StartKioskShow()
{
    WritePng("Data/Hide Menus.png", 64, 64, 255, 255, 255, 30);
    WritePng("Data/Show Menus.png", 64, 64, 200, 200, 200, 31);
    FlushKeyStates();
    FlushMouseStates();
    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    PlaceMenuToggles();
    LoadMenus();
    ASSERT_NO_FATAL_FAILURE(SwitchToFirstSet());
}

class KioskShow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestEngine(clock);
        autoActivateMs = 0;
        dragElements = 1;
        UseNullBackend(640, 480);
        BuildShowFolder();
        ASSERT_NO_FATAL_FAILURE(StartKioskShow());
        ASSERT_EQ(activeSet->name, "First");
    }

    // Runs even when SetUp stopped early. The engine is ended here, while folder and clock still
    // exist, because members are destroyed only after TearDown.
    void TearDown() override
    {
        FlushKeyStates();
        FlushMouseStates();
        EndTestEngine();
        dragElements = 0;
    }

    // The screen pixel under an element's sprite.
    static void ScreenPoint(const TElement& element, int& x, int& y)
    {
        // The result goes out through x and y because ASSERT_TRUE needs a function returning void.
        // If the projection fails, both keep the values the caller gave them.
        float fx = 0.0f;
        float fy = 0.0f;
        ASSERT_TRUE(CameraProjectPoint(cam, EntityX(element.sprite, 1), EntityY(element.sprite, 1),
                                       EntityZ(element.sprite, 1), fx, fy));
        // The cast drops the fraction, so 320.7 becomes pixel 320.
        x = static_cast<int>(fx);
        y = static_cast<int>(fy);
    }

    TempShowFolder folder;
    StepClock clock;
};

TEST_F(KioskShow, TheFirstShapeKeyPressedWinsTheFrame)
{
    // Both presses are waiting when the first call runs. That call may use up only the 3; the 5
    // has to stay queued for the second call.
    PressKey(key0 + 3);
    PressKey(key0 + 5);
    HandleKioskKeys();
    EXPECT_EQ(activeSet->activeShape, 3);
    HandleKioskKeys();
    EXPECT_EQ(activeSet->activeShape, 5);

    struct ShapeKeyCase
    {
        int key;
        int shape;
    };
    const ShapeKeyCase cases[] = {{key0, 10},      {keyA + 16, 11}, {keyA + 22, 12}, {keyA + 4, 13},
                                  {keyA + 17, 14}, {keyA + 19, 15}, {keyA + 24, 16}, {keyA + 20, 17},
                                  {keyA + 8, 18},  {key0 + 1, 1}};
    for (const ShapeKeyCase& c : cases)
    {
        SCOPED_TRACE(c.shape);
        PressKey(c.key);
        HandleKioskKeys();
        EXPECT_EQ(activeSet->activeShape, c.shape);
    }
}

TEST_F(KioskShow, NStepsTheShapeAndShiftNTheSet)
{
    // Holding a shared_ptr keeps the first set alive, so the comparison below cannot match a new
    // set placed at a reused address.
    const std::shared_ptr<TImageSet> first = activeSet;
    PressKey(keyN);
    HandleKioskKeys();
    EXPECT_EQ(activeSet, first);
    // "First" has one queued shape: the next step is the leaving move.
    EXPECT_EQ(activeSet->activeShape, 100);

    // Shift goes down before N and comes up only after the handler has run, so the held key and
    // the modifier bits agree while N is handled.
    InjectKeyDown(keyLShift, modShift);
    PressKey(keyN, modShift);
    HandleKioskKeys();
    InjectKeyUp(keyLShift, 0);
    ASSERT_NE(activeSet, nullptr);
    EXPECT_EQ(activeSet->name, "Second");
}

TEST_F(KioskShow, TheKeyLeftOfOneTogglesTheStatistics)
{
    statsOverlay = 0;
    PressKey(keyTilde);
    HandleKioskKeys();
    EXPECT_EQ(statsOverlay, 1);
    PressKey(keyTilde);
    HandleKioskKeys();
    EXPECT_EQ(statsOverlay, 0);
}

TEST_F(KioskShow, ATouchIsHandledOnceAndItsStackFollowsAHeldPointer)
{
    // The sprite's pixel is read only after 200 frames, so that a picture still travelling when
    // the set opens is not clicked at an outdated position.
    KioskRun run;
    for (int i = 0; i < 200; ++i)
        run.Frame();
    const std::shared_ptr<TElement> picture = activeSet->sprites.front();
    int x = 0;
    int y = 0;
    ScreenPoint(*picture, x, y);

    // Capturing starts after the warm-up frames, so the count covers only what the click and the
    // later frames log.
    LogCapture log(1);
    InjectMouseDown(mouseLeft, x, y);
    run.Frame();
    // Whichever picture lies nearest under the pointer is the one touched, once, and held for dragging.
    const std::shared_ptr<TElement> touched = run.DragCandidate();
    ASSERT_NE(touched, nullptr);
    const std::string touchedLine = "Touched " + EntityName(touched->sprite);
    EXPECT_EQ(log.Count(touchedLine), 1);
    // A touched element can be part of a stack. Dragging is measured at its topmost parent, whose
    // destination entity is the one that moves.
    const std::shared_ptr<TElement> top = touched->TopParentElement();
    ASSERT_NE(top, nullptr);

    // Held at the same place for less than 150 ms: the stack stays where the touch put it.
    const float openX = EntityX(top->destination);
    for (int i = 0; i < 10; ++i)
        run.Frame();
    EXPECT_FLOAT_EQ(EntityX(top->destination), openX);

    // Held longer and moved: the destination follows the pointer at its own depth.
    InjectMouseMove(x + 100, y);
    // These ten frames take the hold past the 150 ms limit. Only the direction is checked: a
    // pointer 100 pixels further right must give a larger X.
    for (int i = 0; i < 10; ++i)
        run.Frame();
    EXPECT_GT(EntityX(top->destination), openX);

    // Released: no candidate any more.
    InjectMouseUp(mouseLeft, x + 100, y);
    run.Frame();
    EXPECT_EQ(run.DragCandidate(), nullptr);
    EXPECT_EQ(log.Count(touchedLine), 1);
}

TEST_F(KioskShow, ADragCandidateDoesNotOutliveItsSet)
{
    KioskRun run;
    for (int i = 0; i < 200; ++i)
        run.Frame();
    const std::shared_ptr<TElement> picture = activeSet->sprites.front();
    int x = 0;
    int y = 0;
    ScreenPoint(*picture, x, y);
    InjectMouseDown(mouseLeft, x, y);
    run.Frame();
    // Without a candidate here, the null check at the end would pass without proving anything.
    ASSERT_NE(run.DragCandidate(), nullptr);

    // The set changes while the button is still held.
    InjectKeyDown(keyLShift, modShift);
    PressKey(keyN, modShift);
    run.Frame();
    InjectKeyUp(keyLShift, 0);
    run.Frame();
    EXPECT_EQ(run.DragCandidate(), nullptr);
    // The button comes up only after the check, so the candidate cannot have been dropped because
    // of a release.
    InjectMouseUp(mouseLeft, x, y);
}

// A kiosk whose only set follows itself ("Tools.set" -> A, A -> A), with the two menu toggles and a menu
// whose head picture switches to the set "Gone".
class KioskSelfFollowingSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestEngine(clock);
        autoActivateMs = 0;
        UseNullBackend(640, 480);
        enginetest::WriteText("Tools.set", "\n\n1\n0\nA\n0\n");
        enginetest::WriteText("Sets/A.set", "Alpha\n\n1\n3\nA\n0\n");
        enginetest::WriteText("Sets/Gone.set", "Beta\n\n1\n0\n\n0\n");
        WritePng("Pictures/Alpha/a1.png", 64, 64, 220, 80, 80, 11);
        WritePng("Pictures/Alpha/a2.png", 64, 48, 80, 220, 80, 12);
        WritePng("Pictures/Beta/b1.png", 64, 64, 220, 220, 80, 14);
        WritePng("Menus/Main/m1.png", 64, 64, 240, 240, 240, 19);
        enginetest::WriteText("Menus/Main/Triggers.vnt", "m1.png\nGone\n");
        ASSERT_NO_FATAL_FAILURE(StartKioskShow());
        ASSERT_EQ(activeSet->name, "A");
        show = GetOSDItem(showMenusButton);
        ASSERT_NE(show, nullptr);
    }

    void TearDown() override
    {
        FlushKeyStates();
        FlushMouseStates();
        EndTestEngine();
    }

    // Runs frames until done() holds, at most `limit` of them; false when it never did.
    template <typename Done> bool RunUntil(KioskRun& run, Done done, int limit = 3000)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (done())
                return true;
            run.Frame();
        }
        return done();
    }

    // A left click where overlayCam sees the centre of `sprite`.
    static void ClickOverlay(KioskRun& run, Entity sprite)
    {
        float fx = 0.0f;
        float fy = 0.0f;
        ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(sprite, 1), EntityY(sprite, 1), EntityZ(sprite, 1),
                                       fx, fy));
        InjectMouseDown(mouseLeft, static_cast<int>(fx), static_cast<int>(fy));
        run.Frame();
        InjectMouseUp(mouseLeft, static_cast<int>(fx), static_cast<int>(fy));
        run.Frame();
    }

    TempShowFolder folder;
    StepClock clock;
    std::shared_ptr<TOSDITem> show;
};

TEST_F(KioskSelfFollowingSet, TheShowButtonComesBackAfterTheSetReloadsItself)
{
    KioskRun run;
    const std::shared_ptr<TImageSet> a = activeSet;
    const uint64_t firstLoad = setLoadCount;
    ASSERT_TRUE(RunUntil(run, [&] { return show->alpha >= 0.99f; })) << "the show button fades in at start";

    // A expires: both toggles fade out, then A follows itself and is loaded again as the same set.
    ASSERT_TRUE(RunUntil(run, [&] { return setLoadCount != firstLoad; })) << "the set never expired";
    EXPECT_EQ(activeSet, a);
    EXPECT_EQ(show->alpha, 0.0f) << "faded out for the expiry";

    ASSERT_TRUE(RunUntil(
        run, [&] { return show->alpha >= 0.99f; }, 1000))
        << "the show button stays away";

    // A click on it slides the column in.
    ClickOverlay(run, show->sprite);
    EXPECT_FLOAT_EQ(EntityX(menuTarget, 0), MenuShownPosition().x);
    EXPECT_EQ(show->alphaChange, -0.05f) << "the show button makes way for the hide button";
    EXPECT_TRUE(RunUntil(
        run, [] { return std::fabs(EntityX(menuRoot, 0) - MenuShownPosition().x) < 0.01f; }, 1000))
        << "the column never arrived";
}

TEST_F(KioskSelfFollowingSet, TheTogglesComeBackWhenATriggerFallsBackToTheSetOnShow)
{
    // "Gone" is listed (the trigger added it) but its file is deleted while the show runs. Its fallback,
    // the tool set's follow-up, is the set on show.
    ASSERT_NE(FindSet("Gone"), nullptr);
    std::filesystem::remove("Sets/Gone.set");
    KioskRun run;
    const std::shared_ptr<TImageSet> a = activeSet;
    SlideMenusIn(1);
    ASSERT_TRUE(RunUntil(
        run, [&] { return show->alpha == 0.0f && menuList[0]->element->AtDestination() != 0; }, 200));

    LogCapture log(2);
    const uint64_t loads = setLoadCount;
    ClickOverlay(run, menuList[0]->element->sprite);
    ASSERT_EQ(log.Count("Menu item m1.png triggered switch to Gone"), 1);
    EXPECT_EQ(log.Count("Deleting Gone set from list"), 1);
    EXPECT_EQ(setLoadCount, loads + 1) << "the set on show was loaded again";
    EXPECT_EQ(activeSet, a);

    // The trigger hid both toggles for the load; the show button comes back.
    EXPECT_TRUE(RunUntil(
        run, [&] { return show->alpha >= 0.99f; }, 1000));
}

TEST(StatsOverlay, LinesForFixedFigures)
{
    ResetTuningGlobals();
    // The formatter reads this local object through a global pointer, so the pointer is reset to
    // null before the test returns. 1310720 of 2621440 gives the expected 50%.
    FixedMemoryFigure memory(1310720);
    SetMemoryFigure(&memory);
    totalElements = 50;
    pictureLimit = 200;
    memoryLimit = 2621440;
    // 3145728 / 1048576 = 3, the figure shown in Mb.
    loadedRam = 3145728.0;
    vramReserved = 16777216;
    vramScope = 67108864;

    TImageSet set;
    set.name = "Night Sky";
    set.vramsize = 4194304;
    set.activeShape = 8;
    set.timeLeft = 1500;
    set.viewDuration = 20000;

    StatsOverlayText text;
    FormatStatsOverlay(text, &set);
    const char* const want[] = {
        "Total Elements: 50/200 - 25%",
        "Target Mem: 1310720/2621440 - 50%",
        "Loaded RAM: 3145728b - 3Mb",
        "Reserved VRAM: 16777216/67108864 - 25%",
        "--------------------------------",
        "Set: Night Sky",
        "Est. VRAM: 4194304",
        "Elements: 0 - 0 reserved",
        "Backgrounds: 0 - 0 reserved",
        "Active Shape: 8 - Wall",
        "Time Left: 1500/20000",
    };
    // The count is asserted first because the loop below reads eleven lines.
    ASSERT_EQ(text.count, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(text.lines[static_cast<size_t>(i)], want[i]);

    // While the set leaves there is no shape line; the time line moves up.
    set.activeShape = 100;
    FormatStatsOverlay(text, &set);
    ASSERT_EQ(text.count, 10);
    EXPECT_EQ(text.lines[9], "Time Left: 1500/20000");

    // Without a set only the engine's figures show; a zero limit reads 0 %.
    pictureLimit = 0;
    FormatStatsOverlay(text, nullptr);
    // The same text object is filled three times. Its count falls from 11 to 10 to 4, so each call
    // must start afresh rather than append.
    ASSERT_EQ(text.count, 4);
    EXPECT_EQ(text.lines[0], "Total Elements: 50/0 - 0%");

    SetMemoryFigure(nullptr);
    ResetTuningGlobals();
    totalElements = 0;
    loadedRam = 0.0;
}

// One picture limit and the first line it must give while totalElements stays at 50. Limits of
// zero or less have to be caught before the division: 50/-100 would otherwise read -50%.
struct PercentCase
{
    int32_t pictureLimit;
    const char* want;
    const char* why;
};
constexpr PercentCase percentCases[] = {
    {200, "Total Elements: 50/200 - 25%", "an ordinary limit"},
    {0, "Total Elements: 50/0 - 0%", "no limit to compare with"},
    {-100, "Total Elements: 50/-100 - 0%", "a negative limit from the settings file shows no share"},
};

TEST(StatsOverlay, LimitsOfZeroOrBelowReadZeroPercent)
{
    ResetTuningGlobals();
    FixedMemoryFigure memory(0);
    SetMemoryFigure(&memory);
    totalElements = 50;
    StatsOverlayText text;
    for (const PercentCase& c : percentCases)
    {
        SCOPED_TRACE(c.why);
        pictureLimit = c.pictureLimit;
        FormatStatsOverlay(text, nullptr);
        ASSERT_GE(text.count, 1);
        EXPECT_EQ(text.lines[0], c.want);
    }
    SetMemoryFigure(nullptr);
    ResetTuningGlobals();
    totalElements = 0;
}

} // namespace
} // namespace lumivane
