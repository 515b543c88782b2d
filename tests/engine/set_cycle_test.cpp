/*
 * Takes a TImageSet through its whole life without a real display. LoadSet starts the shape queue,
 * Update steps through it by view time or camera track, Deconstruct starts the leaving move
 * (activeShape 100), and ExpireSet or SwitchToNextSet hands over to a follow-up, with toolSet as
 * the fallback. The touch tests enter through HandleInputHit and watch which pictures are open.
 * All tests work on shared engine globals such as allSets, activeSet, toolSet and sparkList, so
 * the table-driven tests end each row with FreeAllSets to keep one row's sets out of the next.
 */
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/detail/set_list.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/entity.h"
#include "platform/system/memory.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using namespace settest;

// Makes a set in memory, without a set file, and enters it in allSets, where follow-ups are looked
// up by name. It does not load the set: a test either calls LoadSet or fills in the fields that
// its calls need. The view time is in milliseconds.
std::shared_ptr<TImageSet> ListedSet(const std::string& name, std::vector<int32_t> shapes,
                                     int32_t viewDuration)
{
    auto set = std::make_shared<TImageSet>();
    set->name = name;
    for (const int32_t shape : shapes)
        set->shapesQue.push_back(intobject::NewValue(shape));
    set->viewDuration = viewDuration;
    allSets.push_back(set);
    return set;
}

// One run of ShapesStepByViewTime: load a set with these shapes, call Update `frames` times with
// `delta`, then compare the shape and the time left.
struct StepCase
{
    std::vector<int32_t> shapes;
    int32_t viewDuration;
    int frames;
    float delta;
    // 100 here means that the queue is used up and the leaving move is running; it is not an entry
    // of the queue.
    int32_t wantShape;
    int32_t wantTimeLeft;
    const char* why;
};

// Worked example for the rows with 34 and 68 frames: delta 0.5 takes 30 ms a frame, so 1000 ms is
// down to 10 after 33 frames and to -20 in the 34th. The overshoot is not carried over, shape 8
// starts at 1000 again, and so the leaving move comes at exactly 2 x 34 = 68 frames. The last row
// needs integer exactness: a float has 24 significant bits and cannot hold INT32_MAX - 60.
const StepCase stepCases[] = {
    {{1, 8}, 0, 500, 1.0f, 1, 0, "without a view time a timed shape stays"},
    {{1, 8}, 1000, 1, 0.5f, 1, 970, "a frame counts delta x 60 ms"},
    {{1}, 100, 1, 0.5f, 1, 70, "100 - 0.5 x 60 truncates to 70"},
    {{1, 8}, 1000, 34, 0.5f, 8, 1000, "at 0 or below the next shape starts with the full time"},
    {{1, 8}, 1000, 68, 0.5f, 100, 0, "after the last shape the leaving move starts"},
    {{9, 1}, 1000, 5, 1.0f, 9, 1000, "track shapes are not counted down"},
    {{}, 0, 0, 1.0f, 100, 0, "an empty queue leaves right after loading"},
    {{1, 8}, -3000, 1, 0.1f, 8, -3000, "a negative view time ends each shape at its first frame"},
    {{1}, INT32_MAX, 1, 1.0f, 1, INT32_MAX - 60, "the longest view time counts down without overflow"},
};

class SetCycle : public SetTest
{
};

TEST_F(SetCycle, ShapesStepByViewTime)
{
    for (const StepCase& c : stepCases)
    {
        SCOPED_TRACE(c.why);
        const auto set = ListedSet("Steps", c.shapes, c.viewDuration);
        // With an empty queue LoadSet alone must reach the leaving move, which is why that row
        // runs no frames.
        set->LoadSet();
        for (int frame = 0; frame < c.frames; ++frame)
            set->Update(c.delta, 0);
        EXPECT_EQ(set->activeShape, c.wantShape);
        EXPECT_EQ(set->timeLeft, c.wantTimeLeft);
        FreeAllSets();
    }
}

TEST_F(SetCycle, AForcedShapeShowsAtOnceAndTheQueueContinuesBehindIt)
{
    const auto set = ListedSet("Forced", {1, 8, 2}, 5000);
    set->LoadSet();
    ASSERT_EQ(set->activeShape, 1);
    set->Update(1.0f, 0);

    // Shape 5 is not in the queue. It takes the place of the running shape 1 and gets the full
    // view time, although one frame has already been counted off. The queue position stays, so the
    // next step gives 8 and neither repeats 1 nor skips an entry.
    set->ForceShape(5);
    EXPECT_EQ(set->activeShape, 5);
    EXPECT_EQ(set->timeLeft, 5000);
    set->AdvanceShape(1, 0);
    EXPECT_EQ(set->activeShape, 8);
    set->AdvanceShape(1, 0);
    EXPECT_EQ(set->activeShape, 2);

    // A second showing starts from the whole queue again.
    set->LoadSet();
    // Stepping must therefore leave shapesQue itself intact: a set is shown many times from the
    // same queue.
    EXPECT_EQ(set->activeShape, 1);
}

// An element resting at world (x, y, z): sprite and destination in the same place.
std::shared_ptr<TElement> RestingAt(const std::string& name, float x, float y, float z)
{
    // With sprite and destination together the picture has no way left to go, so its distance is
    // fixed and the leaving delays can be worked out by hand.
    auto element = MakeElement(name, 64, 64);
    ShowEntity(element->sprite);
    PositionEntity(element->sprite, x, y, z, 1);
    PositionEntity(element->destination, x, y, z, 1);
    return element;
}

TEST_F(SetCycle, TheLeavingMoveSendsTheNearestFirst)
{
    // LoadSet is not called here, as the pictures have to stay where they are placed; the test
    // therefore fills in sprites, imagesLoaded and the anchor pivot itself.
    const auto set = ListedSet("Leaving", {}, 0);
    PositionEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
    const auto near = RestingAt("near", 0.0f, 0.0f, 5.0f);
    const auto far = RestingAt("far", 0.0f, 0.0f, 8.0f);
    const auto open = RestingAt("open", 0.0f, 0.0f, 4.0f);
    open->active = 1;
    // An arbitrary value that no delay formula gives here, so that any write to an open picture's
    // time shows up.
    open->changeTime = 12345.0f;
    set->sprites = {near, far, open};
    set->imagesLoaded = 1;
    set->anchorPivot = CreatePivot();

    set->Deconstruct();
    EXPECT_EQ(set->activeShape, 100);
    EXPECT_EQ(set->timeLeft, 0);
    // Distances count from the nearest element, open ones included (4 units).
    EXPECT_FLOAT_EQ(near->changeTime, 1.0f + 250.0f);
    // The delay is 1 ms plus 250 ms for each unit beyond the nearest picture: near is 5 - 4 = 1
    // unit behind, far 8 - 4 = 4 units.
    EXPECT_FLOAT_EQ(far->changeTime, 1.0f + 4.0f * 250.0f);
    EXPECT_EQ(open->changeTime, 12345.0f) << "an open picture leaves when its open time runs out";

    open->active = 0;
    // A second call works the delays out afresh from the positions. The picture at 4 units is
    // closed now, so it gets the shortest delay itself, while the other two keep theirs because
    // the nearest distance is the same.
    set->Deconstruct();
    EXPECT_FLOAT_EQ(near->changeTime, 251.0f);
    EXPECT_FLOAT_EQ(far->changeTime, 1.0f + 4.0f * 250.0f);
    EXPECT_FLOAT_EQ(open->changeTime, 1.0f);

    // With time left at the destination the set is not done yet.
    activeSet = set;
    // This frame counts only 0.001 x 60 = 0.06 ms, so even the shortest delay of 1 ms has not run
    // out.
    set->Update(0.001f, 1);
    EXPECT_EQ(set->expired, 0);
}

TEST_F(SetCycle, ThreeUnitsFartherLeaves750MsLater)
{
    const auto set = ListedSet("Leaving", {}, 0);
    PositionEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
    const auto near = RestingAt("near", 0.0f, 0.0f, 5.0f);
    const auto far = RestingAt("far", 0.0f, 0.0f, 8.0f);
    set->sprites = {near, far};
    set->anchorPivot = CreatePivot();
    set->Deconstruct();
    EXPECT_FLOAT_EQ(near->changeTime, 1.0f);
    // Without a nearer picture the count starts at 5 units: 1 + (8 - 5) x 250 = 751.
    EXPECT_FLOAT_EQ(far->changeTime, 751.0f);
}

TEST_F(SetCycle, ALeavingSetExpiresOnceEveryPictureHasArrived)
{
    const auto set = ListedSet("Leaving", {}, 0);
    set->sprites = {MakeElement("a", 64, 64), MakeElement("b", 64, 64)};
    // Set by hand because the pictures come from MakeElement and not from picture files.
    set->imagesLoaded = 1;
    vramReserved = 0;
    set->LoadSet();
    ASSERT_EQ(set->activeShape, 100);

    int frame = 0;
    // The frame limit turns a set that never expires into a failed check instead of an endless
    // loop.
    for (; frame < 5000 && set->expired == 0; ++frame)
    {
        set->Update(1.0f, 0);
        if (set->expired != 0)
        {
            // Checked in the very frame in which the set expires: a picture still on its way at
            // that moment would be cut off by the switch.
            for (const auto& element : set->sprites)
            {
                EXPECT_EQ(element->AtDestination(), 1);
                EXPECT_LE(element->changeTime, 0.0f);
            }
        }
    }
    EXPECT_EQ(set->expired, 1);
    EXPECT_GT(frame, 1);
    EXPECT_EQ(activeSet, set) << "without permission the expired set stays";
}

// What showingBackgrounds holds when the set expires; the test turns each value into a background
// and an alpha.
enum class Showing
{
    None,
    ToolVisible,
    ToolFading,
    OtherVisible,
};

struct ExpiryCase
{
    int permission;
    bool sparkAlive;
    bool toolHasBackgrounds;
    Showing showing;
    bool wantSwitch;
    const char* why;
};

// The first row allows the switch and the next five each change one condition of it. The last
// three repeat the question for a tool set without backgrounds, where nothing showing is no longer
// a reason to wait.
const ExpiryCase expiryCases[] = {
    {1, false, true, Showing::ToolVisible, true, "all clear: switch"},
    {0, false, true, Showing::ToolVisible, false, "no permission: wait"},
    {1, true, true, Showing::ToolVisible, false, "a spark alive: wait"},
    {1, false, true, Showing::ToolFading, false, "the tool background still fading in: wait"},
    {1, false, true, Showing::OtherVisible, false, "another set's background showing: wait"},
    {1, false, true, Showing::None, false, "nothing showing: bring in a tool background first"},
    {1, false, false, Showing::None, true, "no tool backgrounds and nothing showing: switch"},
    {0, false, false, Showing::None, false, "no tool backgrounds but no permission: wait"},
    {1, true, false, Showing::None, false, "no tool backgrounds but a spark alive: wait"},
};

TEST_F(SetCycle, AnExpiredSetHandsOverOnlyWhenEverythingAllows)
{
    for (const ExpiryCase& c : expiryCases)
    {
        SCOPED_TRACE(c.why);
        const auto from = ListedSet("From", {1}, 0);
        const auto to = ListedSet("To", {1}, 0);
        from->nextSet = "To";
        from->LoadSet();
        ASSERT_EQ(activeSet, from);

        const auto toolBackground = MakeElement("toolbg", 64, 64, 1);
        const auto otherBackground = MakeElement("otherbg", 64, 64, 1);
        if (c.toolHasBackgrounds)
            toolSet->backgrounds = {toolBackground};
        showingBackgrounds.clear();
        if (c.showing != Showing::None)
        {
            const auto& shown = c.showing == Showing::OtherVisible ? otherBackground : toolBackground;
            // 0.99 has to count as fully shown, while 0.5 is still fading in and holds the switch
            // back.
            shown->alpha = c.showing == Showing::ToolFading ? 0.5f : 0.99f;
            showingBackgrounds.push_back(shown);
        }
        if (c.sparkAlive)
            sparkList.push_back(std::make_shared<TSpark>());

        from->ExpireSet(c.permission);
        // Expiring and switching are separate: the set is marked as expired in every row, also
        // when it has to stay.
        EXPECT_EQ(from->expired, 1);
        EXPECT_EQ(activeSet == to, c.wantSwitch);
        // Bringing in the tool background takes up this call, so the set is still the active one
        // afterwards.
        if (c.showing == Showing::None && c.toolHasBackgrounds)
        {
            ASSERT_EQ(showingBackgrounds.size(), 1u);
            EXPECT_EQ(showingBackgrounds[0], toolBackground);
        }

        sparkList.clear();
        showingBackgrounds.clear();
        // This also has to leave toolSet without backgrounds: the last three rows put none in and
        // expect none.
        FreeAllSets();
    }
}

struct FallbackCase
{
    const char* nextSet;
    // Index of the entry drawn from nextSet, counted from 0: in "To," entry 0 is "To" and entry 1
    // is the empty one.
    int32_t draw;
    const char* toolNext;
    bool wantFallbackLine;
    bool wantExit;
    const char* why;
};

const FallbackCase fallbackCases[] = {
    {"To", 0, "", false, false, "a listed follow-up is loaded"},
    {"To,", 1, "To", true, false, "a trailing comma's empty entry falls back to the tool set"},
    {"", 0, "To", true, false, "an empty list has one empty entry"},
    {"Unlisted", 0, "To", true, false, "an unlisted name falls back to the tool set"},
    {"Unlisted", 0, "", true, true, "a tool set without targets ends the program"},
    {"Unlisted", 0, "Unlisted too", true, true, "so does one whose target is not listed"},
};

TEST_F(SetCycle, SwitchingFallsBackToTheToolSet)
{
    for (const FallbackCase& c : fallbackCases)
    {
        SCOPED_TRACE(c.why);
        const auto from = ListedSet("From", {1}, 0);
        const auto to = ListedSet("To", {1}, 0);
        from->nextSet = detail::ToSetList(c.nextSet);
        toolSet->nextSet = c.toolNext;
        // The first number picks From's follow-up; the second is for the tool set's own draw, if
        // it comes to that.
        random.script = {c.draw, 0};
        random.next = 0;
        exitCalls = 0;
        // -1 is a status the program never reports here, so a value left from the row before
        // cannot pass for a new exit.
        exitStatus = -1;
        from->LoadSet();

        // Opened after LoadSet, so that only lines written by the switch are counted.
        LogLines log;
        from->SwitchToNextSet();
        EXPECT_EQ(log.Count("Set From has no followup sets, using the toolset to start over"),
                  c.wantFallbackLine ? 1 : 0);
        EXPECT_EQ(log.Count("Tool set has no target sets. Please give tool set a start point."),
                  c.wantExit ? 1 : 0);
        // The recorded exit returns to its caller, so the code after a fatal error still runs here
        // and the test can go on.
        EXPECT_EQ(exitCalls, c.wantExit ? 1 : 0);
        if (c.wantExit)
            EXPECT_EQ(exitStatus, 1) << "a fatal data error must not report success";
        else
            EXPECT_EQ(activeSet, to);
        FreeAllSets();
    }
}

struct ToolDrawCase
{
    const char* toolNext;
    bool deleteDoomed; // the set file of the listed set "Doomed" is deleted before the draws
    bool wantExit;
    int wantPassedOver; // lines naming a follow-up that was passed over
    const char* why;
};

const ToolDrawCase toolDrawCases[] = {
    {"Kept, Gone", false, false, 1, "a name without a set is passed over, logged once"},
    {"Kept, Doomed", true, false, 1, "a set file deleted during the show: the listed one carries on"},
    {"Kept,", false, false, 0, "an empty entry names nothing and is skipped without a line"},
    {"Gone, Lost", false, true, 2, "with no listed follow-up the show ends"},
    {"Doomed", true, true, 1, "so it does once the only follow-up's deleted file is noticed"},
};

TEST_F(SetCycle, TheToolSetDrawsOnlyAmongListedFollowups)
{
    // Back to the built-in generator, since these rows need many varied draws; seeding it anew in
    // each row makes every run draw the same sequence.
    SetRandomSource(nullptr);
    for (const ToolDrawCase& c : toolDrawCases)
    {
        SCOPED_TRACE(c.why);
        SeedRandom(17);
        enginetest::WriteText("Sets/Kept.set", "\n\n1\n0\n\n0\n");
        enginetest::WriteText("Sets/Doomed.set", "\n\n1\n0\n\n0\n");
        ASSERT_EQ(AddSetByName("Kept"), 1);
        ASSERT_EQ(AddSetByName("Doomed"), 1);
        toolSet->nextSet = detail::ToSetList(c.toolNext);
        // Deleted only after AddSetByName has listed the set, so the list and the folder disagree
        // until the set is drawn.
        if (c.deleteDoomed)
            std::filesystem::remove("Sets/Doomed.set");
        exitCalls = 0;
        exitStatus = -1;

        // The tool set restarts the chain again and again, as at the end of every chain of a show.
        LogLines log;
        // Many draws are needed for two reasons: Doomed must come up at least once for its missing
        // file to be noticed, and a passed-over name must still give one line in all, not one per
        // draw. The loop stops at the first exit because the recorded exit does not end the
        // program.
        for (int draw = 0; draw < 40 && exitCalls == 0; ++draw)
            toolSet->SwitchToNextSet();
        EXPECT_EQ(exitCalls, c.wantExit ? 1 : 0);
        EXPECT_EQ(log.Count("Tool set has no target sets. Please give tool set a start point."),
                  c.wantExit ? 1 : 0);
        if (c.wantExit)
        {
            EXPECT_EQ(exitStatus, 1);
        }
        else
        {
            ASSERT_NE(activeSet, nullptr);
            EXPECT_EQ(activeSet->name, "Kept");
        }
        EXPECT_EQ(log.CountStarting("Tool set passes over "), c.wantPassedOver);
        if (c.deleteDoomed)
        {
            // Proves that the draws really reached Doomed; otherwise ending on Kept would say
            // nothing about deleted files.
            EXPECT_EQ(log.Count("Deleting Doomed set from list"), 1) << "the deleted file was drawn";
            EXPECT_EQ(log.Count("Tool set passes over Doomed: no such set is listed"), 1);
        }
        FreeAllSets();
    }
}

TEST_F(SetCycle, ADrawOverListedFollowupsUsesTheUsualNumbers)
{
    // Every follow-up listed: the draw is the one over the whole list, so the same number gives the
    // same set as ever.
    const auto a = ListedSet("A", {1}, 0);
    const auto b = ListedSet("B", {1}, 0);
    const auto c = ListedSet("C", {1}, 0);
    toolSet->nextSet = detail::ToSetList("A, B, C");
    random.script = {2};
    random.next = 0;
    toolSet->SwitchToNextSet();
    EXPECT_EQ(activeSet, c);

    // With B gone from the list the draw runs over A and C only: number 1 is C.
    std::erase(allSets, b);
    // In the full list number 1 would be B, so the draw has to number the listed names afresh.
    random.script = {1};
    random.next = 0;
    toolSet->SwitchToNextSet();
    EXPECT_EQ(activeSet, c);
    EXPECT_EQ(exitCalls, 0);
}

class SetTouch : public SetTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: it starts the null display and the cameras that everything
        // below uses.
        SetTest::SetUp();
        LoadSparkTemplate("");
        set = ListedSet("Touch", {1}, 0);
        set->anchorPivot = CreatePivot();
        set->activeShape = 1;
        activeSet = set;
        PositionEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
        RotateEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
        RotateEntity(cam, 0.0f, 0.0f, 0.0f, 0);
        a = RestingAt("a.bmp", -2.0f, 0.0f, 6.0f);
        b = RestingAt("b.bmp", 2.0f, 0.0f, 6.0f);
        set->sprites = {a, b};
    }
    // Screen pixels of the two pictures on the 640 x 480 null display (90 degree field of view).
    static constexpr int ax = 213;
    // With a 90 degree field of view half the width, 320 pixels, spans as many units as the depth.
    // At x = 2 and z = 6 that is 320 + 320 x 2 / 6 = 426.7, so 427, and 213 for x = -2. Moving the
    // pictures or changing the display size means working these out again.
    static constexpr int bx = 427;
    static constexpr int y = 240;
    std::shared_ptr<TImageSet> set;
    std::shared_ptr<TElement> a;
    std::shared_ptr<TElement> b;
};

TEST_F(SetTouch, TouchingAClosedPictureOpensItWithSparks)
{
    LogLines log;
    EXPECT_EQ(set->HandleInputHit(ax, y), a);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(a->changeTime, 30000.0f);
    EXPECT_EQ(log.Count("Touched a.bmp"), 1);
    EXPECT_EQ(sparkList.size(), 26u);
    EXPECT_EQ(set->GetActiveElement(), a);
    EXPECT_EQ(set->Update(0.001f, 0), 1) << "the open count is taken before the update";
}

TEST_F(SetTouch, TouchingAnOpenStackRestartsItsTimeWithoutClosingAnything)
{
    ASSERT_EQ(set->HandleInputHit(ax, y), a);
    // Stands for an open time that has almost run out, so that a restart is clearly visible.
    a->changeTime = 100.0f;
    EXPECT_EQ(set->HandleInputHit(ax, y), a);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(a->changeTime, 30000.0f);
}

TEST_F(SetTouch, TouchingAnotherClosedPictureClosesTheOpenOne)
{
    ASSERT_EQ(set->HandleInputHit(ax, y), a);
    EXPECT_EQ(set->HandleInputHit(bx, y), b);
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(set->GetActiveElement(), b);
}

TEST_F(SetTouch, TouchingNothingClosesEveryOpenPicture)
{
    ASSERT_EQ(set->HandleInputHit(ax, y), a);
    // Removes the sparks of the first touch, so the final check sees only what the miss adds.
    sparkList.clear();
    EXPECT_EQ(set->HandleInputHit(5, 5), nullptr);
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(set->GetActiveElement(), nullptr);
    EXPECT_TRUE(sparkList.empty());
}

TEST_F(SetTouch, APickOutsideTheSetsStacksChangesNothing)
{
    ASSERT_EQ(set->HandleInputHit(ax, y), a);
    // The sprite is still in the scene and is still hit. Such a hit must not be treated like a
    // touch on nothing, which would close the open picture.
    set->sprites = {b}; // a is open but no longer one of the set's stacks
    EXPECT_EQ(set->HandleInputHit(ax, y), nullptr);
    EXPECT_EQ(a->active, 1);
}

TEST_F(SetCycle, AShowFrameAllocatesNothing)
{
    const auto set = ListedSet("Frames", {1}, 600000);
    for (int i = 0; i < 8; ++i)
        set->sprites.push_back(MakeElement("p" + std::to_string(i), 64, 64));
    set->imagesLoaded = 1;
    vramReserved = 0;
    set->LoadSet();
    // Warm-up, 200 x 15 ms = 3000 ms: enough for all 8 pictures, entering 250 ms apart, to leave
    // the staging point, and for buffers to reach their working size. Both loops together take
    // 6000 of the 600000 ms, so no change of shape falls into the measured part.
    for (int frame = 0; frame < 200; ++frame)
        set->Update(0.25f, 1);
    const int64_t before = AllocationCount();
    for (int frame = 0; frame < 200; ++frame)
        set->Update(0.25f, 1);
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(set->activeShape, 1);
}

struct TrackEndCase
{
    int32_t shape;
    // Whether the set is already expired in the frame in which the track shape ends.
    bool expiresAtOnce;
    const char* why;
};

const TrackEndCase trackEndCases[] = {
    {9, true, "a track with the path flag expires the set as its last leg begins"},
    {12, true, "so does the track that keeps its last waypoint for a while"},
    {11, false, "a track without the flag starts the leaving move, which ends the set later"},
};

TEST_F(SetCycle, ATrackShapeEndsWithTheLastLegOfItsCameraPath)
{
    for (const TrackEndCase& c : trackEndCases)
    {
        SCOPED_TRACE(c.why);
        // A view time that would end a timed shape after 17 frames: a track shape ignores it.
        const auto set = ListedSet("Track", {c.shape}, 1000);
        for (int i = 0; i < 4; ++i)
            set->sprites.push_back(MakeElement("p" + std::to_string(i), 64, 64));
        set->imagesLoaded = 1;
        vramReserved = 0;
        set->LoadSet();
        ASSERT_EQ(set->activeShape, c.shape);

        int frame = 0;
        // The camera has to move in every frame, since the track shape ends by its path and not by
        // time. Update runs first, as its result, the count of open pictures, is an argument of
        // UpdateCamera.
        for (; frame < 20000 && set->activeShape == c.shape; ++frame)
            UpdateCamera(1.0f, set->Update(1.0f, 0));
        ASSERT_EQ(set->activeShape, 100);
        EXPECT_GT(frame, 17);
        EXPECT_EQ(set->expired != 0, c.expiresAtOnce);

        // Does nothing for the rows that expire at once; for shape 11 it runs the leaving move to
        // its end. The frame count goes on, so 20000 limits both loops together.
        for (; frame < 20000 && set->expired == 0; ++frame)
            UpdateCamera(1.0f, set->Update(1.0f, 0));
        EXPECT_EQ(set->expired, 1);
        EXPECT_EQ(activeSet, set) << "without permission the expired set stays";
        FreeAllSets();
    }
}

TEST_F(SetCycle, StagedPicturesEnterTheFirstShape250MsApart)
{
    const auto set = ListedSet("Staged", {1}, 0);
    for (int i = 0; i < 3; ++i)
        set->sprites.push_back(MakeElement("p" + std::to_string(i), 64, 64));
    set->imagesLoaded = 1;
    vramReserved = 0;
    set->LoadSet();

    // At 60 ms a frame, picture k (from 1) leaves the staging point in the frame in which k x 250 ms
    // have run out, for its place in the shape under the set's anchor.
    std::vector<int> entered(set->sprites.size(), 0);
    for (int frame = 1; frame <= 20; ++frame)
    {
        set->Update(1.0f, 0);
        for (std::size_t i = 0; i < set->sprites.size(); ++i)
        {
            // The parent of the destination changes to the anchor when a picture is given its
            // place; the test for 0 keeps the first such frame.
            if (entered[i] == 0 && GetParent(set->sprites[i]->destination) == set->anchorPivot)
                entered[i] = frame;
        }
    }
    // 250 / 60 = 4.2, 500 / 60 = 8.3 and 750 / 60 = 12.5, each rounded up to the next whole frame.
    EXPECT_EQ(entered, (std::vector<int>{5, 9, 13}));
}

} // namespace
} // namespace lumivane
