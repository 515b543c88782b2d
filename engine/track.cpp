// Camera tracks: building the waypoint path of a track shape and flying it, one segment at a time.
#include "engine/track.h"

#include "engine/camera.h"
#include "engine/maths.h"
#include "platform/scene/entity.h"

#include <algorithm>
#include <cmath>

namespace lumivane
{

namespace
{

// A segment that begins with the carrier already on its waypoint has no progress to measure; below this
// the blend takes the waypoint's angles at once.
constexpr float zeroSegment = 1e-6f;
// The most the speed may rise in one frame, whatever the frame's length.
constexpr float speedRise = 0.0001f;

struct Tuning
{
    float arriveDist;
    float speedFactor;
    float maxSpeed;
    int32_t pathFlag;
};
constexpr Tuning resetTuning{0.08f, 0.01f, 1.0f, 0};

void ApplyTuning(const Tuning& tuning)
{
    camArriveDist = tuning.arriveDist;
    camSpeedFactor = tuning.speedFactor;
    camMaxSpeed = tuning.maxSpeed;
    camPathFlag = tuning.pathFlag;
}

void WrapCarrierAngles()
{
    RotateEntity(camPivot, WrapAngle(EntityPitch(camPivot, 0)), WrapAngle(EntityYaw(camPivot, 0)),
                 WrapAngle(EntityRoll(camPivot, 0)), 0);
}

void FreePath()
{
    for (const Entity waypoint : camPath)
        FreeEntity(waypoint);
    camPath.clear();
}

void DropFirstWaypoint()
{
    FreeEntity(camPath.front());
    camPath.erase(camPath.begin());
}

// Rising through the helix from below, looking up.
void BuildSpiralTrack(int32_t c)
{
    const float t = static_cast<float>(c) / 10.0f;
    const float low = -1.5f * t - 1.0f;
    AddCameraWaypoint(0.0f, low, -5.0f - 0.1f * static_cast<float>(c), 0.0f, 0.0f, 0.0f);
    AddCameraWaypoint(0.0f, low, -5.0f, -15.0f, 0.0f, 0.0f);
    AddCameraWaypoint(0.0f, -1.5f * t - 3.0f, 0.0f, -89.9f, 0.0f, 0.0f);
    for (int k = 0; k < 2; ++k)
        AddCameraWaypoint(0.0f, 1.5f * t + 1.0f, 0.0f, -89.9f, -9.0f * t, 0.0f);
}

// Around the tower's four sides, a quarter turn per picture, one storey up every four; the yaw is never
// wrapped so the carrier keeps turning the same way.
void BuildTowerTrack(int32_t c)
{
    const float quarter = static_cast<float>(c) / 4.0f;
    const float base = 1.0f - quarter * 2.1f / 2.0f;
    AddCameraWaypoint(0.0f, base, -5.0f, 0.0f, 0.0f, 0.0f);
    constexpr float side = 3.5f;
    constexpr float sideX[4] = {0.0f, -side, 0.0f, side};
    constexpr float sideZ[4] = {-side, 0.0f, side, 0.0f};
    for (int32_t i = 0; i < c; ++i)
    {
        const int32_t k = i % 4;
        const float y = base + static_cast<float>(i / 4) * 2.1f;
        AddCameraWaypoint(sideX[k], y, sideZ[k], 0.0f, -90.0f * static_cast<float>(i), 0.0f);
    }
    const float top = 5.0f - quarter * 2.1f / 2.0f + 2.1f * static_cast<float>(c);
    for (int k = 0; k < 2; ++k)
        AddCameraWaypoint(0.0f, top, -2.5f, 0.0f, -90.0f * static_cast<float>(c), 0.0f);
}

// Corner to corner across the wall that grows from the anchor toward +x and +y.
void BuildWallTrack(int32_t c)
{
    const auto s = static_cast<float>(static_cast<int32_t>(std::sqrt(static_cast<double>(c))));
    AddCameraWaypoint(s - 1.0f, s, -2.0f * s, 0.0f, 0.0f, 0.0f);
    AddCameraWaypoint(0.0f, 0.0f, -4.0f, -15.0f, -25.0f, 10.0f);
    AddCameraWaypoint(2.0f * s - 1.0f, 2.0f * s + 1.0f, -4.0f, 15.0f, 25.0f, -10.0f);
    AddCameraWaypoint(0.0f, 2.0f * s + 1.0f, -4.0f, 15.0f, -25.0f, 10.0f);
    AddCameraWaypoint(2.0f * s - 1.0f, 0.0f, -4.0f, -15.0f, 25.0f, -10.0f);
    for (int k = 0; k < 2; ++k)
        AddCameraWaypoint(s - 1.0f, s, -2.0f * s, 0.0f, 0.0f, 0.0f);
}

// Down beside the waterfall; the last two waypoints differ, so the last leg is flown with one left.
void BuildWaterfallTrack(int32_t c)
{
    const double q = static_cast<double>(c / 5);
    const auto z = static_cast<float>(-0.9 * q - 5.0);
    AddCameraWaypoint(2.5f, -1.5f, -5.0f, 5.0f, -10.0f, 0.0f);
    AddCameraWaypoint(5.5f, static_cast<float>(-1.68 * q - 4.25), z, 0.0f, 10.0f, 0.0f);
    AddCameraWaypoint(5.5f, static_cast<float>(-1.68 * q - 4.5), z, 5.0f, 10.0f, 0.0f);
}

void AddWaypointAt(Entity p)
{
    AddCameraWaypoint(EntityX(p, 0), EntityY(p, 0), EntityZ(p, 0), EntityPitch(p, 0), EntityYaw(p, 0),
                      EntityRoll(p, 0));
}

// Around all eight corners of the cube, each waypoint on its corner's diagonal, facing the origin.
// Built by turning a helper pivot: the turns add to its stored angles, so the yaw grows by 90 a side.
void BuildCubeTrack(int32_t c)
{
    const float n = static_cast<float>(std::ceil(std::sqrt(static_cast<double>(c / 3))));
    const Entity p = CreatePivot();
    const auto backOff = [&]
    {
        const float d = EntityDistance(p, originPivot);
        MoveEntity(p, 0.0f, 0.0f, d - n * d - 0.05f);
        AddWaypointAt(p);
    };

    PositionEntity(p, 1.0f, 1.0f, 1.0f, 0);
    PointEntity(p, originPivot, 0.0f);
    const float d = EntityDistance(p, originPivot);
    MoveEntity(p, 0.0f, 0.0f, 2.0f * (d - n * d));
    AddWaypointAt(p);

    PositionEntity(p, 1.0f, 1.0f, 1.0f, 0);
    PointEntity(p, originPivot, 0.0f);
    backOff();
    const float twoPitch = EntityPitch(p, 0) * 2.0f;

    struct Corner
    {
        float x, y, z, pitchTurn, yawTurn;
    };
    const Corner corners[] = {
        {1.0f, -1.0f, 1.0f, -twoPitch, 0.0f},   {-1.0f, -1.0f, 1.0f, 0.0f, 90.0f},
        {-1.0f, 1.0f, 1.0f, twoPitch, 0.0f},    {-1.0f, 1.0f, -1.0f, 0.0f, 90.0f},
        {-1.0f, -1.0f, -1.0f, -twoPitch, 0.0f}, {1.0f, -1.0f, -1.0f, 0.0f, 90.0f},
        {1.0f, 1.0f, -1.0f, twoPitch, 0.0f},
    };
    for (const Corner& corner : corners)
    {
        PositionEntity(p, corner.x, corner.y, corner.z, 0);
        TurnEntity(p, corner.pitchTurn, corner.yawTurn, 0.0f, 0);
        backOff();
    }

    PositionEntity(p, 1.0f, 1.0f, 1.0f, 0);
    TurnEntity(p, 0.0f, 90.0f, 0.0f, 0);
    const float d10 = EntityDistance(p, originPivot);
    MoveEntity(p, 0.0f, 0.0f, d10 - n * d10 - 0.05f);
    TurnEntity(p, 0.0f, 90.0f, 0.0f, 0);
    for (int k = 0; k < 2; ++k)
        AddCameraWaypoint(EntityX(p, 0), EntityY(p, 0), EntityZ(p, 0), 0.0f, EntityYaw(p, 0), 0.0f);
    FreeEntity(p);
}

} // namespace

void AddCameraWaypoint(float x, float y, float z, float pitch, float yaw, float roll)
{
    const Entity waypoint = CreatePivot();
    PositionEntity(waypoint, x, y, z, 0);
    RotateEntity(waypoint, pitch, yaw, roll, 0);
    camPath.push_back(waypoint);
}

void SetCameraShape(int32_t shape, int32_t count, int32_t instant)
{
    camPathFlag = 0;
    camShape = shape;
    camCount = std::max(count, 1);
    FreePath();
    WrapCarrierAngles();

    ApplyTuning(resetTuning);
    camMinSpeed = 0.0f;
    camTiltPitch = camTiltYaw = camTiltRoll = 0.0f;

    switch (shape)
    {
    case 9:
        BuildSpiralTrack(camCount);
        ApplyTuning({0.3f, 0.01f, 0.02f, 1});
        break;
    case 10:
        BuildTowerTrack(camCount);
        ApplyTuning({0.3f, 0.01f, 1.0f, 1});
        break;
    case 11:
        BuildWallTrack(camCount);
        ApplyTuning({0.08f, 0.01f, 1.0f, 0});
        break;
    case 12:
        BuildWaterfallTrack(camCount);
        ApplyTuning({0.08f, 0.01f, 0.01f, 1});
        break;
    case 16:
        BuildCubeTrack(camCount);
        ApplyTuning({0.1f, 0.05f, 1.0f, 1});
        break;
    default:
        break;
    }
    WrapCarrierAngles();

    if (!camPath.empty())
    {
        const Entity first = camPath.front();
        camSegDist = EntityDistance(camPivot, first);
        camStartPitch = EntityPitch(camPivot, 0);
        camStartYaw = EntityYaw(camPivot, 0);
        camStartRoll = EntityRoll(camPivot, 0);
        if (!GetParent(camTarget))
            EntityParent(camTarget, camPivot, 1);
        if (instant != 0)
        {
            camFreeSpeed = 0;
            PositionEntity(camTarget, 0.0f, 0.0f, 10.0f, 0);
            PositionEntity(camPivot, EntityX(first, 0), EntityY(first, 0), EntityZ(first, 0), 0);
            RotateEntity(camPivot, EntityPitch(first, 0), EntityYaw(first, 0), EntityRoll(first, 0), 0);
            camSegDist = 0.0f;
            DropFirstWaypoint();
        }
        else
        {
            camFreeSpeed = 1;
        }
    }
    else
    {
        EntityParent(camTarget, Entity{}, 1);
        if (instant != 0)
        {
            PositionEntity(camTarget, 0.0f, 0.0f, 0.0f, 0);
            PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);
        }
    }
}

void FollowCameraPath(float step)
{
    if (camPath.empty())
        return;
    const Entity target = camPath.front();

    const float d = EntityDistance(camPivot, target);
    if (camSegDist == 0.0f)
    {
        camSegDist = d;
        camStartPitch = EntityPitch(camPivot, 0);
        camStartYaw = EntityYaw(camPivot, 0);
        camStartRoll = EntityRoll(camPivot, 0);
    }

    float v = d * camSpeedFactor;
    if (v > camSpeed + 0.1f * v)
        v = camSpeed + speedRise;
    if (camFreeSpeed != 1)
    {
        if (v > camMaxSpeed)
            v = camMaxSpeed;
        else if (v < camMinSpeed)
            v = camMinSpeed;
    }
    camSpeed = v;

    // Never past the waypoint: a long frame (or a free first leg) would overshoot it, and a carrier that
    // swings to and fro around a waypoint may never come within camArriveDist, so the track never ends.
    PointEntity(camPivot, target, 0.0f);
    MoveEntity(camPivot, 0.0f, 0.0f, std::min(v * step, d));

    const float f = camSegDist < zeroSegment ? 1.0f : 1.0f - d / camSegDist;
    RotateEntity(camPivot, camStartPitch + f * (EntityPitch(target, 0) - camStartPitch),
                 camStartYaw + f * (EntityYaw(target, 0) - camStartYaw),
                 camStartRoll + f * (EntityRoll(target, 0) - camStartRoll), 0);

    if (EntityDistance(camPivot, target) < camArriveDist)
    {
        camFreeSpeed = 0;
        DropFirstWaypoint();
        camSegDist = 0.0f;
    }
}

} // namespace lumivane
