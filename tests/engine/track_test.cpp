/*
 * Checks the camera tracks: SetCameraShape fills the global camPath with waypoint entities and
 * sets the speed limits, then FollowCameraPath moves camPivot towards the front waypoint and
 * removes it on arrival. An instant start puts the carrier on the first waypoint, while a gentle
 * start flies there with camFreeSpeed set. The first tests compare whole paths with worked-out
 * coordinates, the later ones fly them step by step. Speed, segment length and start angles are
 * globals that carry over between calls, so the tests set those they depend on.
 */
#include "engine/camera.h"
#include "engine/track.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace lumivane
{
namespace
{

constexpr float tolerance = 1e-4f;

struct Waypoint
{
    float x, y, z, pitch, yaw, roll;
};

// Compares local coordinates and raw angles. A yaw of -360 does not match 0, which lets the path
// tests tell an accumulated turn from a wrapped one.
void ExpectWaypoint(Entity e, const Waypoint& want)
{
    EXPECT_NEAR(EntityX(e, 0), want.x, tolerance);
    EXPECT_NEAR(EntityY(e, 0), want.y, tolerance);
    EXPECT_NEAR(EntityZ(e, 0), want.z, tolerance);
    EXPECT_NEAR(EntityPitch(e, 0), want.pitch, tolerance);
    EXPECT_NEAR(EntityYaw(e, 0), want.yaw, tolerance);
    EXPECT_NEAR(EntityRoll(e, 0), want.roll, tolerance);
}

void ExpectPath(const std::vector<Waypoint>& want)
{
    // The size has to match before the loop indexes both lists. A failure here leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(camPath.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "waypoint " << k + 1);
        // Without a parent, a waypoint's local coordinates are also its world coordinates.
        EXPECT_FALSE(GetParent(camPath[k]));
        ExpectWaypoint(camPath[k], want[k]);
    }
}

class Tracks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(1920, 1080);
        InitCameras();
        // SetCameraShape keeps the current speed, so without this reset a test would begin with
        // the speed of the one before.
        camSpeed = 0.0f;
        camFreeSpeed = 0;
        camSegDist = 0.0f;
    }
    void TearDown() override
    {
        FreeCameras();
        ClearWorld(1, 1, 1);
    }
    // A one-waypoint path at the origin with the carrier 10 units before it, at rest.
    void OneWaypointAhead(float distance)
    {
        // Shape 1 has no track, so the path is empty and the waypoint added next is the only one.
        // The call also moves the carrier and sets the speed limits, so the carrier is placed
        // after it, and tests change limits after this helper.
        SetCameraShape(1, 10, 1);
        AddCameraWaypoint(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        PositionEntity(camPivot, 0.0f, 0.0f, -distance, 0);
        RotateEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
        camSegDist = 0.0f;
        camSpeed = 0.0f;
        camFreeSpeed = 0;
    }
};

// The last waypoint appears twice on purpose, here and in the tower, wall and cube tracks.
// Reaching the first copy leaves one waypoint at the carrier's own place, which takes one more
// frame to finish.
TEST_F(Tracks, SpiralRisesThroughTheHelix)
{
    SetCameraShape(9, 24, 0);
    ExpectPath({
        {0, -4.6f, -7.4f, 0, 0, 0},
        {0, -4.6f, -5, -15, 0, 0},
        {0, -6.6f, 0, -89.9f, 0, 0},
        {0, 4.6f, 0, -89.9f, -21.6f, 0},
        {0, 4.6f, 0, -89.9f, -21.6f, 0},
    });
}

// A tower path has one approach point, one waypoint per picture and two equal end points: 1 + 40 +
// 2 = 43.
TEST_F(Tracks, TowerCirclesAndClimbs)
{
    SetCameraShape(10, 1, 0);
    ExpectPath({
        {0, 0.7375f, -5, 0, 0, 0},
        {0, 0.7375f, -3.5f, 0, 0, 0},
        {0, 6.8375f, -2.5f, 0, -90, 0},
        {0, 6.8375f, -2.5f, 0, -90, 0},
    });

    SetCameraShape(10, 40, 0);
    ASSERT_EQ(camPath.size(), 43u);
    ExpectWaypoint(camPath[0], {0, -9.5f, -5, 0, 0, 0});
    // The four sides, a quarter turn a picture, never wrapped; a storey higher every four.
    ExpectWaypoint(camPath[1], {0, -9.5f, -3.5f, 0, 0, 0});
    // Each picture adds -90 degrees, so camPath[40] stands at 39 * -90 = -3510. By then it has
    // climbed nine storeys of 2.1: -9.5 + 18.9 = 9.4.
    ExpectWaypoint(camPath[2], {-3.5f, -9.5f, 0, 0, -90, 0});
    ExpectWaypoint(camPath[3], {0, -9.5f, 3.5f, 0, -180, 0});
    ExpectWaypoint(camPath[4], {3.5f, -9.5f, 0, 0, -270, 0});
    ExpectWaypoint(camPath[5], {0, -7.4f, -3.5f, 0, -360, 0});
    ExpectWaypoint(camPath[40], {3.5f, 9.4f, 0, 0, -3510, 0});
    ExpectWaypoint(camPath[41], {0, 78.5f, -2.5f, 0, -3600, 0});
    ExpectWaypoint(camPath[42], {0, 78.5f, -2.5f, 0, -3600, 0});
}

TEST_F(Tracks, WallSweepsCornerToCorner)
{
    const std::vector<Waypoint> s2 = {
        {1, 2, -4, 0, 0, 0},      {0, 0, -4, -15, -25, 10}, {3, 5, -4, 15, 25, -10}, {0, 5, -4, 15, -25, 10},
        {3, 0, -4, -15, 25, -10}, {1, 2, -4, 0, 0, 0},      {1, 2, -4, 0, 0, 0},
    };
    // Both counts give the same path because the side is the whole part of the square root, 2 for
    // 4 and for 8. With side s the far corner is at (2s - 1, 2s + 1), so (3, 5) here and (5, 7)
    // for 9 pictures.
    for (int32_t c : {4, 8})
    {
        SCOPED_TRACE(c);
        SetCameraShape(11, c, 0);
        ExpectPath(s2);
    }
    SetCameraShape(11, 9, 0);
    ExpectPath({
        {2, 3, -6, 0, 0, 0},
        {0, 0, -4, -15, -25, 10},
        {5, 7, -4, 15, 25, -10},
        {0, 7, -4, 15, -25, 10},
        {5, 0, -4, -15, 25, -10},
        {2, 3, -6, 0, 0, 0},
        {2, 3, -6, 0, 0, 0},
    });
}

TEST_F(Tracks, WaterfallDescends)
{
    SetCameraShape(12, 4, 0);
    ExpectPath({
        {2.5f, -1.5f, -5, 5, -10, 0},
        {5.5f, -4.25f, -5, 0, 10, 0},
        {5.5f, -4.5f, -5, 5, 10, 0},
    });
    SetCameraShape(12, 100, 0);
    ExpectPath({
        {2.5f, -1.5f, -5, 5, -10, 0},
        {5.5f, -37.85f, -23, 0, 10, 0},
        {5.5f, -38.1f, -23, 5, 10, 0},
    });
}

// Every waypoint of the cube track: pins the yaw and pitch signs, the rotation order, additive turns and
// the aiming formula together.
std::vector<Waypoint> CubeTrack(float n)
{
    // The pitch that looks from a cube corner to the centre, about 35.26 degrees.
    const auto p = static_cast<float>(std::atan2(1.0, std::sqrt(2.0)) * 180.0 / std::numbers::pi);
    // Adds 0.05 / sqrt(3) on each axis, which puts the corner 0.05 further out along the diagonal.
    // For n = 3 this is 3.0289.
    const auto e = static_cast<float>(n + 0.05 / std::sqrt(3.0));
    const float first = 2.0f * n - 1.0f;
    // Yaw keeps growing from 135 to 585 instead of wrapping, because the flight blends angles as
    // plain numbers and a wrapped value would turn the carrier the other way round.
    return {
        {first, first, first, p, 135, 0},
        {e, e, e, p, 135, 0},
        {e, -e, e, -p, 135, 0},
        {-e, -e, e, -p, 225, 0},
        {-e, e, e, p, 225, 0},
        {-e, e, -e, p, 315, 0},
        {-e, -e, -e, -p, 315, 0},
        {e, -e, -e, -p, 405, 0},
        {e, e, -e, p, 405, 0},
        {e, e, e, 0, 585, 0},
        {e, e, e, 0, 585, 0},
    };
}

TEST_F(Tracks, CubeVisitsEveryCorner)
{
    struct Case
    {
        int32_t count;
        float n;
        const char* why;
    };
    const Case cases[] = {
        {18, 3.0f, "n = ceil(sqrt(18 div 3)) = 3: waypoint 1 at (5, 5, 5)"},
        {3, 1.0f, "n = 1: waypoint 1 at (1, 1, 1)"},
        {1, 0.0f, "n = 0: waypoint 1 beyond the origin, the others 0.05 from it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        SetCameraShape(16, c.count, 0);
        ExpectPath(CubeTrack(c.n));
    }
    // The distance of a corner from the centre for n = 3: 3 * sqrt(3) + 0.05 = 5.246.
    EXPECT_NEAR(std::sqrt(3.0f) * 3.0289f, 5.246f, 1e-3f);
}

// Expected settings after SetCameraShape with a count of 24. Only the tower's number of waypoints
// follows the count here: 24 + 3 = 27. The rows for shapes 1, 13 and 0 hold the values of a shape
// without a track.
struct TuningCase
{
    int32_t shape;
    float arrive, factor, maxSpeed;
    int32_t flag;
    std::size_t waypoints;
};
const TuningCase tuningCases[] = {
    {9, 0.3f, 0.01f, 0.02f, 1, 5},   {10, 0.3f, 0.01f, 1.0f, 1, 27}, {11, 0.08f, 0.01f, 1.0f, 0, 7},
    {12, 0.08f, 0.01f, 0.01f, 1, 3}, {16, 0.1f, 0.05f, 1.0f, 1, 11}, {1, 0.08f, 0.01f, 1.0f, 0, 0},
    {13, 0.08f, 0.01f, 1.0f, 0, 0},  {0, 0.08f, 0.01f, 1.0f, 0, 0},
};

TEST_F(Tracks, EachShapeGetsItsTuningRow)
{
    for (const TuningCase& c : tuningCases)
    {
        SCOPED_TRACE(c.shape);
        // Values that no row expects, or that a row expects as 0, so a setting that SetCameraShape
        // failed to write would show up.
        camMinSpeed = 0.5f;
        camTiltPitch = camTiltYaw = camTiltRoll = 7.0f;
        camPathFlag = 1;
        SetCameraShape(c.shape, 24, 0);
        EXPECT_EQ(camShape, c.shape);
        EXPECT_EQ(camCount, 24);
        EXPECT_FLOAT_EQ(camArriveDist, c.arrive);
        EXPECT_FLOAT_EQ(camSpeedFactor, c.factor);
        EXPECT_FLOAT_EQ(camMaxSpeed, c.maxSpeed);
        EXPECT_FLOAT_EQ(camMinSpeed, 0.0f);
        EXPECT_EQ(camPathFlag, c.flag);
        EXPECT_EQ(camPath.size(), c.waypoints);
        EXPECT_EQ(camTiltPitch, 0.0f);
        EXPECT_EQ(camTiltYaw, 0.0f);
        EXPECT_EQ(camTiltRoll, 0.0f);
    }
    SetCameraShape(1, -4, 0);
    EXPECT_EQ(camCount, 1) << "a count below 1 is taken as 1";
}

TEST_F(Tracks, InstantStartJumpsOntoTheFirstWaypoint)
{
    const std::vector<Waypoint> full = CubeTrack(3.0f);
    camSpeed = 0.25f;
    SetCameraShape(16, 18, 1);
    // The first waypoint has been used up by the jump, so ten of the eleven remain.
    EXPECT_EQ(camPath.size(), full.size() - 1);
    ExpectWaypoint(camPivot, full[0]);
    ExpectWaypoint(camPath.front(), full[1]);
    EXPECT_EQ(camSegDist, 0.0f);
    EXPECT_EQ(camFreeSpeed, 0);
    EXPECT_EQ(camSpeed, 0.25f) << "the speed carries over";
    EXPECT_EQ(GetParent(camTarget), camPivot);
    EXPECT_FLOAT_EQ(EntityZ(camTarget, 0), 10.0f);
    // Ten units ahead along the carrier's view, toward the origin.
    const float ahead = 5.0f - 10.0f / std::sqrt(3.0f);
    // 5 - 10 / sqrt(3) = -0.7735 on each axis. The carrier is only 8.66 units from the origin, so
    // a target ten units ahead lies just beyond it.
    EXPECT_NEAR(EntityX(camTarget, 1), ahead, tolerance);
    EXPECT_NEAR(EntityY(camTarget, 1), ahead, tolerance);
    EXPECT_NEAR(EntityZ(camTarget, 1), ahead, tolerance);
}

TEST_F(Tracks, GentleStartFliesToTheFirstWaypoint)
{
    PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);
    // 370 is used because the blend starts from the stored angle: left unwrapped it would add a
    // full extra turn to the first leg.
    RotateEntity(camPivot, 0.0f, 370.0f, 0.0f, 0);
    PositionEntity(camTarget, 1.0f, 2.0f, 3.0f, 0);
    SetCameraShape(9, 24, 0);
    EXPECT_EQ(camPath.size(), 5u);
    EXPECT_EQ(camFreeSpeed, 1);
    // From (0, 0, -10) to (0, -4.6, -7.4), about 5.28 units. The first waypoint is still in the
    // path, as the carrier has yet to fly there.
    EXPECT_NEAR(camSegDist, std::sqrt(4.6f * 4.6f + 2.6f * 2.6f), tolerance);
    EXPECT_NEAR(camStartYaw, 10.0f, tolerance) << "the segment starts from the wrapped angles";
    EXPECT_NEAR(EntityYaw(camPivot, 0), 10.0f, tolerance);
    EXPECT_EQ(GetParent(camTarget), camPivot);
    // The target becomes a child of the carrier but must keep its world position, or the view
    // would jump at the change of shape.
    EXPECT_NEAR(EntityX(camTarget, 1), 1.0f, tolerance);
    EXPECT_NEAR(EntityY(camTarget, 1), 2.0f, tolerance);
    EXPECT_NEAR(EntityZ(camTarget, 1), 3.0f, tolerance);
}

TEST_F(Tracks, ShapeWithoutTrackSetsTheTargetFree)
{
    // An instant start on a track leaves the target as a child of the carrier and away from the
    // origin, so both effects of the next call can be seen.
    SetCameraShape(9, 24, 1);
    const float x = EntityX(camTarget, 1);
    const float y = EntityY(camTarget, 1);
    const float z = EntityZ(camTarget, 1);
    SetCameraShape(1, 40, 0);
    EXPECT_TRUE(camPath.empty());
    EXPECT_FALSE(GetParent(camTarget));
    EXPECT_NEAR(EntityX(camTarget, 1), x, tolerance);
    EXPECT_NEAR(EntityY(camTarget, 1), y, tolerance);
    EXPECT_NEAR(EntityZ(camTarget, 1), z, tolerance);

    // With an instant start the old position is given up: the target goes to the origin and the
    // carrier ten units in front of it.
    SetCameraShape(2, 40, 1);
    EXPECT_EQ(EntityX(camTarget, 1), 0.0f);
    EXPECT_EQ(EntityY(camTarget, 1), 0.0f);
    EXPECT_EQ(EntityZ(camTarget, 1), 0.0f);
    EXPECT_EQ(EntityX(camPivot, 0), 0.0f);
    EXPECT_EQ(EntityY(camPivot, 0), 0.0f);
    EXPECT_EQ(EntityZ(camPivot, 0), -10.0f);
}

TEST_F(Tracks, SpeedRisesSlowlyAndFallsAtOnce)
{
    // The speed aimed at is distance * factor, here 10 * 0.01 = 0.1. From rest it is approached by
    // 0.0001 per frame.
    OneWaypointAhead(10.0f);
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.0001f, 1e-7f);
    EXPECT_NEAR(EntityZ(camPivot, 0), -9.9999f, 1e-6f);
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.0002f, 1e-7f);
    FollowCameraPath(2.0f);
    EXPECT_NEAR(camSpeed, 0.0003f, 1e-7f) << "a frame raises the speed by 0.0001 whatever its length";
    // The step is speed * delta, so the third frame moves 0.0003 * 2 = 0.0006 although its speed
    // rose no more than in the others.
    EXPECT_NEAR(EntityZ(camPivot, 0), -10.0f + 0.0001f + 0.0002f + 0.0006f, 1e-5f);

    OneWaypointAhead(10.0f);
    camSpeed = 1.0f;
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.1f, 1e-6f) << "a falling speed drops to the distance-based one";

    OneWaypointAhead(10.0f);
    // Starting above the speed aimed at makes the change happen within one frame, so the limit
    // shows at once.
    camSpeed = 0.5f;
    camMaxSpeed = 0.02f;
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.02f, 1e-6f) << "the ceiling";

    OneWaypointAhead(10.0f);
    camSpeed = 0.5f;
    camMaxSpeed = 0.02f;
    camFreeSpeed = 1;
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.1f, 1e-6f) << "no ceiling on a free first leg";

    // One unit away the distance asks for 1 * 0.01 = 0.01, which the floor lifts to 0.05.
    OneWaypointAhead(1.0f);
    camSpeed = 0.5f;
    camMinSpeed = 0.05f;
    FollowCameraPath(1.0f);
    EXPECT_NEAR(camSpeed, 0.05f, 1e-6f) << "the floor";
}

TEST_F(Tracks, AnglesBlendUnwrappedByDistanceCovered)
{
    SetCameraShape(1, 10, 1);
    AddCameraWaypoint(0.0f, 0.0f, 10.0f, 20.0f, 135.0f, 0.0f);
    PositionEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
    camSegDist = 20.0f; // begun 20 units away, now half way
    camStartPitch = 0.0f;
    camStartYaw = -170.0f;
    camStartRoll = 10.0f;
    FollowCameraPath(1.0f);
    // Half of the way from -170 to 135 is -170 + 152.5 = -17.5; the short way would give -197.5.
    // The blend uses the distance before this frame's step: counting that step of 0.0001 would
    // shift the yaw by about 0.0015, more than the tolerance.
    EXPECT_NEAR(EntityYaw(camPivot, 0), -17.5f, tolerance) << "through 305 degrees, not the short way";
    EXPECT_NEAR(EntityPitch(camPivot, 0), 10.0f, tolerance);
    EXPECT_NEAR(EntityRoll(camPivot, 0), 5.0f, tolerance);
}

TEST_F(Tracks, SegmentBegunOnItsWaypointTakesItsAngles)
{
    SetCameraShape(1, 10, 1);
    AddCameraWaypoint(1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f);
    PositionEntity(camPivot, 1.0f, 2.0f, 3.0f, 0);
    // With a segment length of 0 the covered share would be 0 / 0, so the waypoint's angles are
    // taken directly and it is removed in the same call.
    camSegDist = 0.0f;
    FollowCameraPath(1.0f);
    EXPECT_NEAR(EntityPitch(camPivot, 0), 10.0f, tolerance);
    EXPECT_NEAR(EntityYaw(camPivot, 0), 20.0f, tolerance);
    EXPECT_NEAR(EntityRoll(camPivot, 0), 30.0f, tolerance);
    EXPECT_TRUE(camPath.empty());
    EXPECT_EQ(camSegDist, 0.0f);
}

TEST_F(Tracks, LongFrameStopsOnTheWaypoint)
{
    OneWaypointAhead(1.0f);
    camFreeSpeed = 1;
    camSpeedFactor = 0.05f;
    // Far above the speed aimed at, so it falls to 1 * 0.05 at once and the frame would carry the
    // camera 5 units if it were not stopped at the waypoint.
    camSpeed = 100.0f;
    FollowCameraPath(100.0f); // 0.05 * 100 = 5 units for a waypoint 1 away
    EXPECT_NEAR(EntityZ(camPivot, 0), 0.0f, tolerance);
    EXPECT_TRUE(camPath.empty()) << "reached, not passed";
    EXPECT_EQ(camFreeSpeed, 0);
}

TEST_F(Tracks, EmptyPathDoesNothing)
{
    SetCameraShape(1, 10, 1);
    PositionEntity(camPivot, 1.0f, 2.0f, 3.0f, 0);
    FollowCameraPath(1.0f);
    EXPECT_EQ(EntityX(camPivot, 0), 1.0f);
    EXPECT_EQ(EntityZ(camPivot, 0), 3.0f);
}

// Flies whole frames as the show does and counts the frames in which exactly one waypoint is left, the
// moment the set cycle advances its shape.
int FramesWithOneLeft(float step)
{
    int oneLeft = 0;
    // The limit on frames ends the loop if a track does not finish. The check after it is a
    // non-fatal one, since the fatal kind cannot be used in a function that returns a value.
    for (int frame = 0; frame < 1000000 && !camPath.empty(); ++frame)
    {
        // Counted before the update, so this is the state in which a frame begins.
        if (camPath.size() == 1)
            ++oneLeft;
        UpdateCamera(step, 0);
    }
    EXPECT_TRUE(camPath.empty()) << "the track ends";
    return oneLeft;
}

TEST_F(Tracks, TracksEndWithOneWaypointLeftForOneFrame)
{
    struct Case
    {
        int32_t shape;
        int32_t count;
        float step;
    };
    // The larger steps check that a long frame cannot remove two waypoints at once and skip the
    // state with one left.
    const Case cases[] = {
        {9, 24, 1.0f},  {10, 4, 1.0f},   {10, 40, 1.0f}, {11, 9, 1.0f},
        {16, 18, 1.0f}, {16, 18, 60.0f}, {10, 8, 32.0f}, {11, 4, 200.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " count " << c.count << " step " << c.step);
        SetCameraShape(c.shape, c.count, 1);
        EXPECT_EQ(FramesWithOneLeft(c.step), 1);
        EXPECT_TRUE(std::isfinite(EntityX(camPivot, 0)));
        EXPECT_TRUE(std::isfinite(EntityYaw(camPivot, 0)));
    }
}

TEST_F(Tracks, WaterfallFliesItsLastLegWithOneLeft)
{
    SetCameraShape(12, 15, 1);
    // The last leg is 0.25 long and arrival counts from 0.08. At that distance the speed is about
    // 0.25 * 0.01 = 0.0025 a frame, so it takes many frames and not one.
    EXPECT_GT(FramesWithOneLeft(1.0f), 10);
}

TEST_F(Tracks, GentleStartReachesTheTrackThenFlies)
{
    PositionEntity(camPivot, 0.0f, 0.0f, -30.0f, 0);
    SetCameraShape(16, 18, 0);
    ASSERT_EQ(camFreeSpeed, 1);
    UpdateCamera(1.0f, 0);
    EXPECT_NEAR(camSpeed, 0.0001f, 1e-7f) << "even the free first leg starts from rest";
    // Flies until the first of the eleven waypoints is removed, with the same limit on frames as
    // above.
    for (int frame = 0; frame < 1000000 && camPath.size() == 11; ++frame)
        UpdateCamera(1.0f, 0);
    ASSERT_EQ(camPath.size(), 10u);
    EXPECT_EQ(camFreeSpeed, 0) << "limits apply again after the first waypoint";
    EXPECT_EQ(FramesWithOneLeft(1.0f), 1);
}

} // namespace
} // namespace lumivane
