/*
 * Exercises the picture element: creation, fades, flight to a destination, and stacks of linked
 * parents and children. Its sprite flies toward a separate destination entity; UpdateStepValues
 * records where a flight starts and Update moves, turns, fades and counts down by delta units.
 * MakeActive and MakeInactive place the destinations of a stack, after which updating the top
 * carries its children along. The counters totalElements and loadedRam are globals that creation
 * raises and freeing lowers, so the fixture resets them with the world before a test.
 */
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "tests/engine/element_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace lumivane
{
namespace
{

using testing_support::Link;
using testing_support::MakePicture;
using testing_support::WriteBmp;

class ElementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(1920, 1080);
        ClearWorld();
        totalElements = 0;
        loadedRam = 0.0;
    }
    // The test body's elements are gone before this runs, so they have already freed their
    // entities and lowered the counters when the world is cleared.
    void TearDown() override { ClearWorld(); }
};

// Builds a background without init, so there is no texture and no destination. It raises
// totalElements itself because dropping the element lowers the counter again.
std::shared_ptr<TElement> MakeBackground(float alpha, float alphaChange)
{
    auto e = std::make_shared<TElement>();
    e->sprite = CreateSprite();
    e->background = 1;
    e->alpha = alpha;
    e->alphaChange = alphaChange;
    totalElements += 1;
    return e;
}

// ---------------------------------------------------------------- init

class ElementInitTest : public ElementTest
{
protected:
    void SetUp() override
    {
        ElementTest::SetUp();
        // The process id keeps test processes that run at the same time from deleting each other's
        // pictures.
        folder_ = std::filesystem::temp_directory_path() / ("lumivane-element-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // logLevel is a global, and the failure test leaves it at 3.
        logLevel = 0;
        std::filesystem::remove_all(folder_);
        ElementTest::TearDown();
    }
    TPixmap Pixmap(int32_t width, int32_t height)
    {
        const std::string path =
            (folder_ / ("p" + std::to_string(width) + "x" + std::to_string(height) + ".bmp")).string();
        WriteBmp(path, width, height);
        return LoadPicturePixmap(path, -1.0f);
    }
    std::filesystem::path folder_;
};

TEST_F(ElementInitTest, PictureStartsHiddenWithADestinationAndIsCounted)
{
    const auto e = std::make_shared<TElement>();
    ASSERT_EQ(e->init(Pixmap(64, 32), "wide.jpg", 0, 0), 1);
    EXPECT_EQ(e->vramsize, lastTextureBytes);
    // Four bytes per pixel: 64 * 32 * 4 = 8192, and loadedRam rises by the same amount. Freeing
    // has to subtract that figure again or the total would drift.
    EXPECT_EQ(e->vramsize, 64 * 32 * 4);
    EXPECT_EQ(totalElements, 1);
    EXPECT_EQ(loadedRam, 64.0 * 32 * 4);
    EXPECT_EQ(EntityName(e->sprite), "wide.jpg");
    EXPECT_TRUE(e->destination);
    EXPECT_FALSE(EntityVisibleInTree(e->sprite));
    EXPECT_EQ(e->alpha, 1.0f);
    // The shape of the picture is carried by the sprite scale: 64 x 32 gives 1 across and 0.5
    // down.
    EXPECT_FLOAT_EQ(SpriteScaleX(e->sprite), 1.0f);
    EXPECT_FLOAT_EQ(SpriteScaleY(e->sprite), 0.5f);
    EXPECT_EQ(e->background, 0);

    const std::size_t textures = TextureList().size();
    e->Free(0);
    EXPECT_EQ(TextureList().size(), textures - 1); // its texture goes with it
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
}

TEST_F(ElementInitTest, BackgroundIsAThousandUnitsTallAndInvisible)
{
    const auto e = std::make_shared<TElement>();
    ASSERT_EQ(e->init(Pixmap(64, 32), "sky.jpg", 257, 0), 1); // the low byte counts: 1
    EXPECT_EQ(e->background, 1);
    EXPECT_EQ(e->destination, Entity{});
    // A background is kept out of sight by alpha 0 and not by hiding, so a fade can bring it in
    // without a separate call to show it. An ordinary picture starts the other way round, hidden
    // with alpha 1.
    EXPECT_EQ(e->alpha, 0.0f);
    EXPECT_EQ(GetEntityAlpha(e->sprite), 0.0f);
    EXPECT_FLOAT_EQ(SpriteScaleX(e->sprite), 1000.0f);
    EXPECT_FLOAT_EQ(SpriteScaleY(e->sprite), 500.0f);
    EXPECT_TRUE(EntityVisibleInTree(e->sprite));
}

TEST_F(ElementInitTest, FailureLogsAtLevelThreeAndCountsNothing)
{
    struct Case
    {
        int32_t level;
        bool logged;
    };
    for (const Case c : {Case{2, false}, Case{3, true}})
    {
        logLevel = c.level;
        const auto e = std::make_shared<TElement>();
        ::testing::internal::CaptureStdout();
        // A null pixmap makes init fail. Nothing may be counted then, and the handles stay empty,
        // so dropping the element afterwards has nothing to take back from the counters.
        EXPECT_EQ(e->init(nullptr, "none.jpg", 0, 0), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("kB ::: failed to create element") != std::string::npos, c.logged) << out;
        EXPECT_EQ(e->sprite, Entity{});
        EXPECT_EQ(e->destination, Entity{});
        EXPECT_EQ(totalElements, 0);
        EXPECT_EQ(loadedRam, 0.0);
    }
}

// ---------------------------------------------------------------- fades and the countdown

TEST_F(ElementTest, AlphaFadeClampsToExactly099AndZero)
{
    struct Case
    {
        float alpha, change, delta, expected;
    };
    // The new value is alpha + change * delta, held between 0 and 0.99: 0.5 + 0.025 * 2 = 0.55,
    // while 0.98 + 0.025 stops at 0.99. The change itself is left standing after the fade, because
    // AtDestination reads its sign to know which end counts as arrival.
    const Case cases[] = {
        {0.98f, 0.025f, 1.0f, 0.99f}, // not 1.005
        {0.01f, -0.025f, 1.0f, 0.0f}, {0.5f, 0.025f, 2.0f, 0.55f},
        {0.99f, 0.025f, 1.0f, 0.99f}, // an ended fade keeps re-applying the clamped value
        {0.3f, 0.0f, 1.0f, 0.3f},     // no fade
    };
    for (const Case& c : cases)
    {
        const auto e = MakeBackground(c.alpha, c.change);
        e->Update(c.delta, 0);
        EXPECT_FLOAT_EQ(e->alpha, c.expected) << c.alpha << " + " << c.change;
        if (c.expected == 0.99f || c.expected == 0.0f)
        {
            EXPECT_EQ(e->alpha, c.expected); // exact, as the fade tests compare
        }
        EXPECT_EQ(e->alphaChange, c.change);
    }
}

TEST_F(ElementTest, BackgroundArrivesWhenItsFadeHasEnded)
{
    struct Case
    {
        float alpha, change;
        int expected;
    };
    // A background with no change has arrived whatever its alpha. A rising fade has arrived at
    // exactly 0.99 and a falling one at exactly 0, so 0.99 with a negative change is a fade-out
    // that has yet to begin.
    const Case cases[] = {
        {0.5f, 0.0f, 1},     {0.0f, 0.0f, 1},    {0.98f, 0.025f, 0},  {0.99f, 0.025f, 1},
        {0.99f, -0.025f, 0}, {0.0f, -0.025f, 1}, {0.01f, -0.025f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeBackground(c.alpha, c.change)->AtDestination(), c.expected)
            << c.alpha << " " << c.change;

    // A fade-in at 0.025 per unit reaches exactly 0.99 on update 40, and only then counts as arrived.
    const auto e = MakeBackground(0.0f, 0.025f);
    int updates = 0;
    while (e->AtDestination() == 0 && updates < 100)
    {
        e->Update(1.0f, 0);
        ++updates;
    }
    // After 39 updates alpha is about 0.975; the next would give 1.0 and is held at 0.99. The
    // equality in AtDestination works because the limit is assigned and not merely approached.
    EXPECT_EQ(updates, 40);
    EXPECT_EQ(e->alpha, 0.99f);
}

TEST_F(ElementTest, CountdownRunsOnlyNearTheDestinationAndReportsOnce)
{
    const auto e = MakePicture();
    // One delta unit takes 60 from changeTime: 100 becomes 40, then the next update would go below
    // zero, stores 0 and returns 1. A countdown already at 0 returns 0, so the caller hears of the
    // end once.
    e->changeTime = 100.0f;
    EXPECT_EQ(e->Update(1.0f, 0), 0);
    EXPECT_FLOAT_EQ(e->changeTime, 40.0f);
    EXPECT_EQ(e->Update(1.0f, 0), 1);
    EXPECT_EQ(e->changeTime, 0.0f);
    EXPECT_EQ(e->Update(1.0f, 0), 0);

    struct Case
    {
        float gap;
        bool counts;
    };
    for (const Case c : {Case{0.05f, true}, Case{0.2f, false}})
    {
        const auto p = MakePicture();
        // A gap of 0.05 counts as arrived and 0.2 does not. The single flight step closes too
        // little of the 0.2 to change that within the same update.
        PositionEntity(p->destination, 0.0f, 0.0f, c.gap);
        p->changeTime = 1000.0f;
        EXPECT_EQ(p->AtDestination(), c.counts ? 1 : 0) << c.gap;
        p->Update(1.0f, 0);
        EXPECT_FLOAT_EQ(p->changeTime, c.counts ? 940.0f : 1000.0f) << c.gap;
    }
}

TEST_F(ElementTest, ScaleFadeEndsExactlyOnTheTarget)
{
    struct Case
    {
        float from, to;
        int minUpdates, maxUpdates;
    };
    // The number of updates is the distance over the rate: 0.5 / 0.005 = 100 and 0.25 / 0.005 =
    // 50, with one either way for float rounding. scaleChange is positive in both rows, since the
    // direction comes from the target; it becomes 0 at the end, which the loop uses as its stop
    // signal.
    for (const Case c : {Case{0.5f, 1.0f, 99, 101}, Case{1.0f, 0.75f, 49, 51}})
    {
        const auto e = MakePicture();
        e->scale = c.from;
        e->targetScale = c.to;
        e->scaleChange = 0.005f;
        int updates = 0;
        while (e->scaleChange != 0.0f && updates < 1000)
        {
            e->Update(1.0f, 0);
            ++updates;
        }
        EXPECT_GE(updates, c.minUpdates);
        EXPECT_LE(updates, c.maxUpdates);
        EXPECT_EQ(e->scale, c.to);
        EXPECT_EQ(EntityScaleX(e->sprite), c.to);
    }
}

// ---------------------------------------------------------------- flight

TEST_F(ElementTest, FlightFromRestAcceleratesThenClosesFivePercentOfTheGap)
{
    const auto e = MakePicture();
    PositionEntity(e->destination, 0.0f, 0.0f, 10.0f);
    e->UpdateStepValues(1);
    EXPECT_FLOAT_EQ(e->stepDistance, 10.0f);

    // From rest each step is the last one * 1.05 + 0.02: 0.02, then 0.041, then 0.06305. These
    // stay below 5 % of the gap, which is about 0.5 here, so the acceleration bound alone decides.
    const float firstSteps[] = {0.02f, 0.041f, 0.06305f, 0.0862025f};
    float travelled = 0.0f;
    for (const float expected : firstSteps)
    {
        e->Update(1.0f, 0);
        travelled += expected;
        EXPECT_NEAR(e->lastMoveSpeed, expected, 1e-6f);
        EXPECT_NEAR(EntityZ(e->sprite), travelled, 1e-5f);
    }

    // Near the goal 5 % of the remaining gap becomes the smallest bound and slows the sprite. The
    // flag proves that this bound really took effect at some point, since the inequalities alone
    // would also hold for a slower flight. The frame limit keeps a flight that never settles from
    // hanging the test.
    bool tookFivePercent = false;
    for (int frame = 0; frame < 2000 && EntityDistance(e->sprite, e->destination) > 0.001f; ++frame)
    {
        const float gap = EntityDistance(e->sprite, e->destination);
        e->Update(1.0f, 0);
        EXPECT_LE(e->lastMoveSpeed, 1.0f);
        EXPECT_LE(e->lastMoveSpeed, gap * 0.05f + 1e-6f);
        if (std::fabs(e->lastMoveSpeed - gap * 0.05f) < 1e-6f)
            tookFivePercent = true;
        EXPECT_LE(EntityZ(e->sprite), 10.0f + 1e-4f);
    }
    EXPECT_TRUE(tookFivePercent);
    EXPECT_LE(EntityDistance(e->sprite, e->destination), 0.001f);
}

TEST_F(ElementTest, LongFlightIsCappedAtOneUnitPerDeltaUnit)
{
    const auto e = MakePicture();
    // With a gap of 100 the 5 % bound allows 5 units, so it is out of the way while the speed
    // builds up. The acceleration passes 1 on about the 26th update and is held there until the
    // gap falls below 20.
    PositionEntity(e->destination, 0.0f, 0.0f, 100.0f);
    e->UpdateStepValues(1);
    float fastest = 0.0f;
    for (int frame = 0; frame < 200; ++frame)
    {
        e->Update(1.0f, 0);
        fastest = std::max(fastest, e->lastMoveSpeed);
    }
    EXPECT_EQ(fastest, 1.0f);
}

TEST_F(ElementTest, SpeedFactorBoundsTheStepAndResetsAfterOneStep)
{
    struct Case
    {
        float lastSpeed, expectedStep;
    };
    const Case cases[] = {
        {0.0f, 0.2f},  // acceleration bound: last * 1.05 + 0.02 * 10
        {5.0f, 5.45f}, // under the cap of 10 units
        {20.0f, 1.0f}, // past the cap: 1.0, not the factor
    };
    for (const Case& c : cases)
    {
        const auto e = MakePicture();
        // A gap of 1000 puts the 5 % bound at 50, beyond these steps, so the factor's own limits
        // show. A last speed of 5 gives 5 * 1.05 + 0.2 = 5.45; a last speed of 20 gives 21.2,
        // which exceeds the cap of 10 and falls back to 1.0.
        PositionEntity(e->destination, 0.0f, 0.0f, 1000.0f);
        e->UpdateStepValues(1);
        e->lastMoveSpeed = c.lastSpeed;
        e->nextUpdateSpeed = 10.0f;
        e->Update(1.0f, 0);
        EXPECT_NEAR(e->lastMoveSpeed, c.expectedStep, 1e-5f) << c.lastSpeed;
        EXPECT_EQ(e->nextUpdateSpeed, 1.0f);
    }
}

TEST_F(ElementTest, LongFrameStopsAtTheDestination)
{
    // delta 100 with a step of 0.5 would carry the sprite 50 units along a 10-unit gap.
    const auto e = MakePicture();
    PositionEntity(e->destination, 0.0f, 0.0f, 10.0f);
    e->UpdateStepValues(1);
    // The acceleration bound is 0.545 and 5 % of the gap is 0.5, so the step is 0.5 per unit.
    // Times 100 that overshoots, and the move is cut to the gap of 10; times 2 in the second half
    // it gives 1.0 and is left alone.
    e->lastMoveSpeed = 0.5f;
    e->Update(100.0f, 0);
    EXPECT_NEAR(EntityZ(e->sprite), 10.0f, 1e-4f);
    EXPECT_LE(EntityDistance(e->sprite, e->destination), 0.001f);

    // A normal frame moves by step x delta as before.
    const auto f = MakePicture();
    PositionEntity(f->destination, 0.0f, 0.0f, 10.0f);
    f->UpdateStepValues(1);
    f->lastMoveSpeed = 0.5f;
    f->Update(2.0f, 0);
    EXPECT_NEAR(EntityZ(f->sprite), 1.0f, 1e-5f);
}

TEST_F(ElementTest, RotationBlendFollowsTheFlightUnclamped)
{
    const auto e = MakePicture();
    PositionEntity(e->destination, 0.0f, 0.0f, 10.0f);
    RotateEntity(e->destination, 0.0f, 90.0f, 0.0f);
    e->UpdateStepValues(1);
    // Progress is 1 - gap / stepDistance, taken before the sprite moves, so the first update still
    // shows the start angle. The second sees 1 - 9.98 / 10 = 0.002, and 0.002 * 90 = 0.18 degrees.
    e->Update(1.0f, 0); // progress 1 - 10 / 10 = 0
    EXPECT_NEAR(EntityYaw(e->sprite), 0.0f, 1e-4f);
    e->Update(1.0f, 0); // gap 9.98: progress 0.002
    EXPECT_NEAR(EntityYaw(e->sprite), 0.18f, 1e-3f);

    // Farther than at the start: the angles extrapolate past the start.
    const auto f = MakePicture();
    PositionEntity(f->destination, 0.0f, 0.0f, 10.0f);
    RotateEntity(f->destination, 0.0f, 90.0f, 0.0f);
    // Setting the start distance by hand to half the real gap gives a progress of 1 - 10 / 5 = -1,
    // hence a yaw of -90. This is the case of a destination that moved away during a flight.
    f->stepDistance = 5.0f;
    f->Update(1.0f, 0);
    EXPECT_NEAR(EntityYaw(f->sprite), -90.0f, 1e-3f);
}

TEST_F(ElementTest, BlendWithoutARecordedStartTakesTheDestinationAngles)
{
    const auto e = MakePicture();
    PositionEntity(e->destination, 0.0f, 0.0f, 0.05f);
    RotateEntity(e->destination, 10.0f, 30.0f, -20.0f);
    e->UpdateStepValues(1); // within 0.1: records nothing
    // A start distance of 0 would be a divisor in the blend, so the angles are taken straight from
    // the destination instead. The position still closes by a normal step and must stay finite.
    ASSERT_EQ(e->stepDistance, 0.0f);
    e->Update(1.0f, 0);
    EXPECT_FLOAT_EQ(EntityPitch(e->sprite), 10.0f);
    EXPECT_FLOAT_EQ(EntityYaw(e->sprite), 30.0f);
    EXPECT_FLOAT_EQ(EntityRoll(e->sprite), -20.0f);
    EXPECT_TRUE(std::isfinite(EntityZ(e->sprite)));
    EXPECT_LT(EntityDistance(e->sprite, e->destination), 0.05f);
}

TEST_F(ElementTest, SnapCopiesTheDestinationPose)
{
    const auto e = MakePicture();
    PositionEntity(e->destination, 1.0f, 2.0f, 3.0f);
    RotateEntity(e->destination, 5.0f, 6.0f, 7.0f);
    // A second argument of 1 skips the flight and copies position and angles at once.
    e->Update(1.0f, 1);
    EXPECT_FLOAT_EQ(EntityX(e->sprite), 1.0f);
    EXPECT_FLOAT_EQ(EntityZ(e->sprite), 3.0f);
    EXPECT_FLOAT_EQ(EntityRoll(e->sprite), 7.0f);
}

TEST_F(ElementTest, UpdateStepValuesNearChangesOnlyTheParent)
{
    const auto e = MakePicture();
    const Entity anchor = CreatePivot();
    PositionEntity(anchor, 5.0f, 0.0f, 0.0f);
    EntityParent(e->destination, anchor, 0);
    // The sprite is 0.05 from its destination, under the 0.1 limit. It changes parent and keeps
    // its world position, but no flight start is stored; the yaw of 370 would otherwise have been
    // recorded as 10.
    PositionEntity(e->sprite, 5.05f, 0.0f, 0.0f);
    RotateEntity(e->sprite, 0.0f, 370.0f, 0.0f);
    e->UpdateStepValues(1);
    EXPECT_EQ(GetParent(e->sprite), anchor);
    EXPECT_NEAR(EntityX(e->sprite, 1), 5.05f, 1e-5f);
    EXPECT_EQ(e->stepDistance, 0.0f);
    EXPECT_EQ(e->yawStart, 0.0f);
}

TEST_F(ElementTest, UpdateStepValuesFarRecordsWrappedStartAndKeepsTheSpeed)
{
    const auto e = MakePicture();
    PositionEntity(e->destination, 0.0f, 0.0f, 10.0f);
    RotateEntity(e->destination, 0.0f, 540.0f, 0.0f);
    // Angles are brought into -180 up to but not including 180 before they are blended: -200
    // becomes 160, 725 becomes 5 and 540 becomes -180. Without this a sprite could spin through
    // full turns on its way. The speed is kept, so a flight that is redirected does not start
    // again from rest.
    RotateEntity(e->sprite, -200.0f, 370.0f, 725.0f);
    e->lastMoveSpeed = 0.7f;
    e->UpdateStepValues(1);
    EXPECT_FLOAT_EQ(e->stepDistance, 10.0f);
    EXPECT_FLOAT_EQ(e->pitchStart, 160.0f);
    EXPECT_FLOAT_EQ(e->yawStart, 10.0f);
    EXPECT_FLOAT_EQ(e->rollStart, 5.0f);
    EXPECT_FLOAT_EQ(EntityYaw(e->destination), -180.0f);
    EXPECT_EQ(e->lastMoveSpeed, 0.7f);
}

TEST_F(ElementTest, ClosedChildIsHiddenOnceArrived)
{
    const auto top = MakePicture();
    const auto child = MakePicture();
    Link(top, child);
    // The child is shown first so that the check sees the update hide it. Hiding needs a closed
    // element that has a parent and has arrived; the top fails the parent test and stays visible.
    ShowEntity(child->sprite);
    child->Update(1.0f, 0); // at its destination, closed, with a parent
    EXPECT_FALSE(EntityVisibleInTree(child->sprite));

    ShowEntity(top->sprite);
    top->Update(1.0f, 0); // a top is never hidden by arriving
    EXPECT_TRUE(EntityVisibleInTree(top->sprite));
}

TEST_F(ElementTest, BackgroundStandsFarAheadOfTheMainCamera)
{
    // cam and aspectMax2 are globals that other tests read, so they are put back by hand at the
    // end. The depth is aspectMax2 * 250, here 500, and the old position and angles are replaced
    // by a place straight ahead of the camera.
    cam = CreateCamera();
    aspectMax2 = 2.0f;
    const auto e = MakeBackground(0.0f, 0.0f);
    PositionEntity(e->sprite, 1.0f, 2.0f, 3.0f);
    RotateEntity(e->sprite, 10.0f, 20.0f, 30.0f);
    e->PositionForBG();
    EXPECT_EQ(GetParent(e->sprite), cam);
    EXPECT_EQ(EntityX(e->sprite), 0.0f);
    EXPECT_EQ(EntityZ(e->sprite), 500.0f);
    EXPECT_EQ(EntityYaw(e->sprite), 0.0f);
    FreeEntity(cam);
    cam = Entity{};
    aspectMax2 = 0.0f;
}

// ---------------------------------------------------------------- stacks

class StackTest : public ElementTest
{
protected:
    void SetUp() override
    {
        ElementTest::SetUp();
        camera_ = CreateCamera();
    }
    Entity camera_;
};

TEST_F(StackTest, CountsAndSearchesAlongTheStack)
{
    const auto top = MakePicture();
    const auto middle = MakePicture();
    const auto bottom = MakePicture();
    Link(top, middle);
    Link(middle, bottom);
    // The counts leave out the element itself, so the top of three has two children and the bottom
    // has two parents.
    EXPECT_EQ(top->ChildCount(), 2);
    EXPECT_EQ(bottom->ParentCount(), 2);
    EXPECT_EQ(top->ParentCount(), 0);
    EXPECT_EQ(bottom->TopParentElement(), top);
    EXPECT_EQ(top->TopParentElement(), top);
    EXPECT_EQ(top->StackContainsObject(bottom->sprite), bottom);
    EXPECT_EQ(top->StackContainsObject(top->sprite), top);
    EXPECT_EQ(middle->StackContainsObject(top->sprite), nullptr); // searches downward only
    // An empty handle must not match, since a freed element holds an empty sprite handle too.
    EXPECT_EQ(top->StackContainsObject(Entity{}), nullptr);
}

TEST_F(StackTest, LoneTopOpensWithItsLeftEdgeAtMinus17)
{
    struct Case
    {
        float sx, sy, x;
    };
    // A sprite reaches its scale to either side, so the centre is -1.7 plus the width scale: -1.7
    // + 1.0 = -0.7 and -1.7 + 0.6 = -1.1. Order -1 is for a picture opened alone; one with a child
    // gets 0.
    for (const Case c : {Case{1.0f, 0.75f, -0.7f}, Case{0.6f, 1.0f, -1.1f}})
    {
        const auto e = MakePicture(c.sx, c.sy);
        HideEntity(e->sprite);
        e->MakeActive(camera_, nullptr, 0);
        EXPECT_EQ(GetParent(e->destination), camera_);
        EXPECT_EQ(GetParent(e->sprite), camera_);
        EXPECT_NEAR(EntityX(e->destination), c.x, 1e-6f);
        EXPECT_EQ(EntityY(e->destination), 0.0f);
        EXPECT_EQ(EntityZ(e->destination), 2.0f);
        EXPECT_EQ(GetEntityOrder(e->sprite), -1);
        EXPECT_EQ(e->active, 1);
        EXPECT_TRUE(EntityVisibleInTree(e->sprite));
        EXPECT_GT(e->stepDistance, 0.1f);
    }
}

TEST_F(StackTest, FitScaleToParentTestsHeightFirst)
{
    struct Case
    {
        float psx, psy, parentTarget, sx, sy, expected;
    };
    // The factor is the parent's size times its target scale, divided by the child's size, on the
    // side that does not fit. In the first row that is 0.75 / 1 by height; in the last the parent
    // is reduced to 0.5, so the height of 0.25 fits and the width gives 0.5 / 1.
    const Case cases[] = {
        {1.0f, 0.75f, 1.0f, 1.0f, 1.0f, 0.75f}, // by height
        {0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f},   // height fits: by width
        {1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 1.0f},   // fits
        {1.0f, 1.0f, 0.5f, 1.0f, 0.25f, 0.5f},  // the parent's target scale counts
    };
    for (const Case& c : cases)
    {
        const auto parent = MakePicture(c.psx, c.psy);
        parent->targetScale = c.parentTarget;
        const auto child = MakePicture(c.sx, c.sy);
        EXPECT_FLOAT_EQ(FitScaleToParent(*child, *parent), c.expected);
    }
}

TEST_F(StackTest, ChildSlidesOutBesideItsParentAndGrows)
{
    const auto top = MakePicture(1.0f, 0.75f);
    const auto child = MakePicture(1.0f, 1.0f);
    Link(top, child);
    top->MakeActive(camera_, nullptr, 0);

    EXPECT_EQ(GetEntityOrder(top->sprite), 0); // has a child: not drawn over the scene
    EXPECT_EQ(child->active, 1);
    EXPECT_EQ(child->parentElement.lock(), top);
    EXPECT_EQ(GetParent(child->sprite), top->sprite);
    EXPECT_EQ(GetParent(child->destination), top->sprite);
    EXPECT_FLOAT_EQ(EntityX(child->destination), 2.0f);
    // The child starts at the size that fits its parent, 0.75, and grows to 1 at 0.005 per unit,
    // which takes 50 updates. Its sprite and destination hang under the parent's sprite, so the
    // child follows the parent while it slides out.
    EXPECT_FLOAT_EQ(child->scale, 0.75f);
    EXPECT_EQ(child->targetScale, 1.0f);
    EXPECT_EQ(child->scaleChange, 0.005f);

    int updates = 0;
    while (child->scaleChange != 0.0f && updates < 100)
    {
        // Only the top is updated; it passes the update down to its child.
        top->Update(1.0f, 0);
        ++updates;
    }
    EXPECT_GE(updates, 49);
    EXPECT_LE(updates, 51);
    EXPECT_EQ(child->scale, 1.0f);
}

TEST_F(StackTest, TouchingAnOpenChildBringsItForwardAndSetsTheTopBack)
{
    const auto top = MakePicture(1.0f, 0.75f);
    const auto middle = MakePicture(0.8f, 0.6f);
    const auto bottom = MakePicture(1.0f, 1.0f);
    Link(top, middle);
    Link(middle, bottom);
    top->MakeActive(camera_, nullptr, 0);

    middle->MakeActive(camera_, nullptr, 0);
    // The offset puts the child's left edge 0.15 inside the parent's: -0.05 - 0.8 = -0.85 against
    // -1. Depth -0.1 is measured from the parent's sprite and lies in front of it.
    EXPECT_NEAR(EntityX(middle->destination), 0.8f - 1.0f + 0.15f, 1e-6f);
    EXPECT_FLOAT_EQ(EntityZ(middle->destination), -0.1f);
    EXPECT_FLOAT_EQ(EntityZ(top->destination), 2.1f);
    EXPECT_EQ(middle->parentElement.lock(), top); // the open stack keeps its links

    bottom->MakeActive(camera_, nullptr, 0);
    EXPECT_FLOAT_EQ(EntityZ(bottom->destination), -0.1f);
    EXPECT_FLOAT_EQ(EntityZ(middle->destination), -0.1f);
    // The top moves back 0.1 for each level between it and the touched picture: 2.1 for its child,
    // 2.2 for the grandchild. That makes room for the pictures that come forward by 0.1 each.
    EXPECT_FLOAT_EQ(EntityZ(top->destination), 2.2f);
}

TEST_F(StackTest, ClosingTheBottomClosesTheStackFromItsTop)
{
    const auto top = MakePicture(1.0f, 0.75f);
    const auto middle = MakePicture(1.0f, 1.0f);
    const auto bottom = MakePicture(1.0f, 1.0f);
    Link(top, middle);
    Link(middle, bottom);
    top->MakeActive(camera_, nullptr, 0);
    // Enough updates for growth and flight to finish, so the closing starts from a stack at rest.
    // The large countdown is set afterwards, so that its reset to 0 can be seen.
    for (int i = 0; i < 300; ++i)
        top->Update(1.0f, 0);
    top->changeTime = 30000.0f;

    bottom->MakeInactive(nullptr);
    for (const auto& e : {top, middle, bottom})
        EXPECT_EQ(e->active, 0);
    EXPECT_EQ(top->changeTime, 0.0f);
    // On closing, the child shrinks back to what fits the top, 0.75, and its goal lies 0.01 behind
    // its parent. Hiding waits for arrival, which is why visibility is tested after the further
    // updates.
    EXPECT_FLOAT_EQ(middle->targetScale, 0.75f);
    EXPECT_FLOAT_EQ(EntityZ(middle->destination), 0.01f);
    EXPECT_FLOAT_EQ(EntityZ(bottom->destination), 0.01f);
    EXPECT_EQ(GetParent(top->destination), camera_); // the caller places the top again

    for (int i = 0; i < 400; ++i)
        top->Update(1.0f, 0);
    EXPECT_FALSE(EntityVisibleInTree(middle->sprite));
    EXPECT_FALSE(EntityVisibleInTree(bottom->sprite));
    EXPECT_TRUE(EntityVisibleInTree(top->sprite));
    EXPECT_EQ(middle->scale, 0.75f);
}

TEST_F(StackTest, ReopenedChildSitsCloserToItsParent)
{
    const auto top = MakePicture(1.0f, 0.75f);
    const auto child = MakePicture(1.0f, 1.0f);
    Link(top, child);
    top->MakeActive(camera_, nullptr, 0);
    for (int i = 0; i < 300; ++i)
        top->Update(1.0f, 0);
    top->MakeInactive(nullptr);
    for (int i = 0; i < 300; ++i)
        top->Update(1.0f, 0);
    ASSERT_FLOAT_EQ(child->scale, 0.75f);

    top->MakeActive(camera_, nullptr, 0);
    // The child is placed at the parent's width plus its own width at its current scale. It was
    // left at 0.75 by the closing, so 1 + 0.75 = 1.75, where the first opening gave 1 + 1 = 2.
    EXPECT_FLOAT_EQ(EntityX(child->destination), 1.75f);
    EXPECT_FLOAT_EQ(child->scale, 0.75f);
    EXPECT_EQ(child->targetScale, 1.0f);
    EXPECT_TRUE(EntityVisibleInTree(child->sprite));
}

TEST_F(StackTest, MakeActiveTieredPlacesLeftOfTheChild)
{
    const auto top = MakePicture(1.0f, 1.0f);
    const auto child = MakePicture(0.6f, 1.0f);
    Link(top, child);
    PositionEntity(child->destination, 3.0f, 0.0f, 0.0f);
    top->MakeActiveTiered(2);
    // The shift to the left is a quarter of both widths added together: 1.6 * 0.25 = 0.4, so x =
    // 2.6. The depth is 2 plus 0.1 for each of the two levels.
    EXPECT_NEAR(EntityX(top->destination), 3.0f - 1.6f * 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(EntityZ(top->destination), 2.2f);
}

TEST_F(StackTest, CycleClosingLinksAreRecognised)
{
    const auto top = MakePicture();
    const auto middle = MakePicture();
    const auto bottom = MakePicture();
    const auto loose = MakePicture();
    Link(top, middle);
    Link(middle, bottom);
    struct Case
    {
        const TElement* parent;
        const TElement* child;
        bool closes;
    };
    // A link closes a ring when the parent can be reached by walking down from the child, the
    // child itself included. Such a link would leave walks along the stack without an end.
    const Case cases[] = {
        {bottom.get(), top.get(), true},    // bottom -> top closes the chain into a ring
        {bottom.get(), middle.get(), true}, // B -> A with A -> B
        {middle.get(), middle.get(), true}, // itself
        {top.get(), bottom.get(), false},   // replaces top's child: no ring
        {bottom.get(), loose.get(), false}, {loose.get(), top.get(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackLinkClosesCycle(*c.parent, *c.child), c.closes);
}

// ---------------------------------------------------------------- freeing

TEST_F(StackTest, FreeingAStackLowersTheCountersByEachElement)
{
    // The byte sizes are chosen so that each subset has its own sum: 5000 after the first Free can
    // only mean that the 2000 of the middle one went.
    const auto top = MakePicture(1.0f, 1.0f, 1000);
    const auto middle = MakePicture(1.0f, 1.0f, 2000);
    const auto bottom = MakePicture(1.0f, 1.0f, 4000);
    Link(top, middle);
    Link(middle, bottom);
    ASSERT_EQ(totalElements, 3);

    middle->Free(0); // only itself
    EXPECT_EQ(totalElements, 2);
    EXPECT_EQ(loadedRam, 5000.0);
    EXPECT_TRUE(bottom->sprite);

    const auto other = MakePicture(1.0f, 1.0f, 1000);
    const auto second = MakePicture(1.0f, 1.0f, 2000);
    const auto third = MakePicture(1.0f, 1.0f, 4000);
    Link(other, second);
    Link(second, third);
    // With 1 the whole chain below goes too, and each element subtracts its own share: five
    // elements and 12000 bytes fall back to two and 5000. The links are cleared as well, so a
    // repeated call finds nothing left to walk or count.
    other->Free(1);
    EXPECT_EQ(totalElements, 2);
    EXPECT_EQ(loadedRam, 5000.0);
    for (const auto& e : {other, second, third})
    {
        EXPECT_EQ(e->sprite, Entity{});
        EXPECT_EQ(e->destination, Entity{});
        EXPECT_TRUE(e->childElement.expired());
        EXPECT_TRUE(e->parentElement.expired());
    }
    other->Free(1); // a second Free changes nothing
    EXPECT_EQ(totalElements, 2);
}

TEST_F(StackTest, FreeAfterTheKitFreedTheSpriteStillCounts)
{
    const auto e = MakePicture(1.0f, 1.0f, 1000);
    e->MakeActive(camera_, nullptr, 0); // sprite and destination now hang under the camera
    // Freeing the camera takes its children along, so the sprite is dead before Free runs. Free
    // must therefore not take a dead sprite as a sign that the element was already counted out.
    FreeEntity(camera_);
    ASSERT_FALSE(e->sprite);
    e->Free(0);
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
}

TEST_F(StackTest, DroppingAnElementFreesIt)
{
    {
        const auto e = MakePicture(1.0f, 1.0f, 1000);
        // The inner block ends the only shared owner, and the destructor does the work of Free:
        // sprite and destination go, and the camera is the one entity left.
        ASSERT_EQ(CountEntities(), 3); // camera, sprite, destination
    }
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(CountEntities(), 1);
}

TEST_F(StackTest, FreedElementIsHarmlessToTouch)
{
    const auto top = MakePicture();
    const auto child = MakePicture();
    Link(top, child);
    child->Free(0); // its pool was evicted; the top still points at it
    const int before = totalElements;

    // After Free the calls must neither revive entities nor change the counters. Update reports no
    // finished countdown, and AtDestination answers 1 because nothing is left to travel.
    EXPECT_EQ(child->Update(1.0f, 1), 0);
    EXPECT_EQ(child->AtDestination(), 1);
    child->UpdateStepValues(1);
    child->MakeActive(camera_, nullptr, 0);
    child->ExposeAsChild(1);
    child->MakeInactive(nullptr);
    child->MakeActiveTiered(1);
    child->PositionForBG();
    child->ClearParents();
    // The element's own sprite handle is empty by now, so this is the case where a plain
    // comparison would wrongly match.
    EXPECT_EQ(child->StackContainsObject(Entity{}), nullptr);

    // The top still links to the freed child, so opening, updating and closing it walk over an
    // element without a sprite. The fit factor for such a child is 1, meaning no change of size.
    top->MakeActive(camera_, nullptr, 0);
    top->Update(1.0f, 0);
    top->MakeInactive(nullptr);
    EXPECT_EQ(FitScaleToParent(*child, *top), 1.0f);
    EXPECT_EQ(totalElements, before);
    EXPECT_EQ(CountEntities(), 3); // camera and the top's two
}

} // namespace
} // namespace lumivane
