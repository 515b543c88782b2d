// The camera rig, its per-frame framing and tilt, and the screen-plane mapping.
#include "engine/camera.h"

#include "engine/maths.h"
#include "engine/track.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"

#include <algorithm>
#include <cmath>

namespace lumivane
{

Entity cam;
Entity camPivot;
Entity camTarget;
Entity originPivot;
Entity overlayCam;
float aspectMax2 = 0.0f;
float aspectWH2 = 0.0f;
float aspectHW2 = 0.0f;

int32_t camShape = 0;
int32_t camCount = 0;
std::vector<Entity> camPath;
int32_t camPathFlag = 0;
float camArriveDist = 0.0f;
float camSegDist = 0.0f;
float camSpeed = 0.0f;
float camStartPitch = 0.0f;
float camStartYaw = 0.0f;
float camStartRoll = 0.0f;
float camSpeedFactor = 0.0f;
float camMaxSpeed = 0.0f;
float camMinSpeed = 0.0f;
uint8_t camFreeSpeed = 0;
float camTiltPitch = 0.0f;
float camTiltYaw = 0.0f;
float camTiltRoll = 0.0f;

namespace
{

constexpr float mainNear = 0.1f;
constexpr float mainFar = 1000.0f;
constexpr float overlayNear = 0.1f;
constexpr float overlayFar = 20.0f;
// Backgrounds stand this many screen-plane depths ahead of cam; menus this many ahead of overlayCam.
constexpr float backgroundDepths = 250.0f;
constexpr float menuDepths = 5.0f;
// Room beyond the farthest thing that must stay visible, so it is not clipped at the far plane itself.
constexpr float farMargin = 1.01f;

constexpr float tiltEase = 0.05f;
constexpr float framingEase = 0.05f;
constexpr float targetEase = 0.065f;
constexpr float openTiltYaw = 30.0f;

// The share of a remaining gap an ease closes in one frame of `step` delta units. Capped at the whole gap:
// at high show speeds a long frame would otherwise overshoot, and beyond twice the gap diverge.
float EaseShare(float rate, float step)
{
    return std::min(1.0f, rate * step);
}

void PlaceAtCorner(float corner, int32_t n)
{
    // The carrier sits on the line from camTarget through the corner point, n times as far out.
    PositionEntity(camPivot, corner, corner, -corner, 0);
    PointEntity(camPivot, camTarget, 0.0f);
    const float d = EntityDistance(camPivot, camTarget);
    MoveEntity(camPivot, 0.0f, 0.0f, d * (1.0f - static_cast<float>(n)));
}

} // namespace

float MainCameraFarClip(float aspectMax2Value)
{
    return std::max(mainFar, aspectMax2Value * backgroundDepths * farMargin);
}

float OverlayCameraFarClip(float aspectMax2Value)
{
    return std::max(overlayFar, aspectMax2Value * menuDepths * farMargin);
}

void InitCameras()
{
    // Room for the waypoints of most tracks, so that a shape change during the show rarely allocates.
    camPath.reserve(256);
    camPivot = CreatePivot();
    camTarget = CreatePivot();
    originPivot = CreatePivot();

    const auto w = static_cast<float>(GraphicsWidth());
    const auto h = static_cast<float>(GraphicsHeight());
    if (w > 0.0f && h > 0.0f)
    {
        aspectMax2 = w > h ? (w / h) * 2.0f : (h / w) * 2.0f;
        aspectWH2 = (w / h) * 2.0f;
        aspectHW2 = (h / w) * 2.0f;
    }
    else
    {
        // No display size: the square display's figures, so nothing downstream divides by zero.
        aspectMax2 = aspectWH2 = aspectHW2 = 2.0f;
    }

    cam = CreateCamera(camPivot);
    CameraRange(cam, mainNear, MainCameraFarClip(aspectMax2));
    PositionEntity(camPivot, 0.0f, 0.0f, -10.0f, 0);

    overlayCam = CreateCamera();
    PositionEntity(overlayCam, 1000.0f, 1000.0f, 1000.0f, 0);
    CameraRange(overlayCam, overlayNear, OverlayCameraFarClip(aspectMax2));
    CameraClsMode(overlayCam, 0, 1);
}

void FreeCameras()
{
    for (const Entity waypoint : camPath)
        FreeEntity(waypoint);
    camPath.clear();
    FreeEntity(overlayCam);
    FreeEntity(originPivot);
    FreeEntity(camTarget);
    FreeEntity(cam);
    FreeEntity(camPivot);
}

bool FramingForShape(int32_t shape, int32_t count, CameraFraming& framing)
{
    const int32_t c = count;
    const double cd = static_cast<double>(c);
    const double r10 = CircleRadius(10);
    const double wh = aspectWH2;
    const double hw = aspectHW2;
    double distance = 0.0;
    double height = 0.0;
    switch (shape)
    {
    case 1:
        distance = CircleRadius(c) + 4.0;
        height = 1.5;
        break;
    case 2:
        distance = r10 + (c / 10) * wh * 0.5 + wh;
        break;
    case 3:
        distance = r10 + (c / 10) * wh * 0.75 + wh;
        break;
    case 4:
        distance = std::sqrt(std::sqrt(std::max(0.0, cd))) * 0.75 + 4.0;
        height = 1.5;
        break;
    case 5:
        distance = CircleRadius(c) + 1.5;
        break;
    case 6:
        distance = std::max(r10 + (c / 10) * 1.05 + 1.0, r10 * hw + 4.0);
        break;
    case 7:
        distance = std::max(r10 + (c / 10) * 1.5 + 1.0, r10 * hw + 4.0);
        break;
    case 8:
        distance = std::ceil(std::sqrt(std::max(0.0, cd))) * wh / 2.0;
        break;
    case 14:
        distance = std::ceil(std::sqrt(std::max(0.0, cd / 6.0))) * (wh / 2.0) * 1.5;
        break;
    case 17:
        distance = std::ceil(std::sqrt(std::max(0.0, cd / 2.0))) * wh / 2.0;
        break;
    case 18:
        // Fewer than six pictures round to 0, which would put the carrier onto its target; one unit out
        // matches the smallest cube the placement builds.
        distance = std::max(1.0, std::ceil(std::sqrt(static_cast<double>(std::max(0, c) / 6))));
        break;
    default:
        return false;
    }
    framing.distance = static_cast<float>(distance);
    framing.height = static_cast<float>(height);
    return true;
}

void UpdateCamera(float step, int32_t openCount)
{
    const float tilt = EaseShare(tiltEase, step);
    const float yawOffset = openCount != 0 ? openTiltYaw : 0.0f;
    TurnEntity(cam, (camTiltPitch - EntityPitch(cam, 0)) * tilt,
               (camTiltYaw + yawOffset - EntityYaw(cam, 0)) * tilt, (camTiltRoll - EntityRoll(cam, 0)) * tilt,
               0);

    CameraFraming framing;
    if (FramingForShape(camShape, camCount, framing))
    {
        const float ease = EaseShare(framingEase, step);
        const float x = EntityX(camPivot, 0);
        const float y = EntityY(camPivot, 0);
        const float d = EntityDistance(camPivot, camTarget);
        MoveEntity(camPivot, (0.0f - x) * ease, (framing.height - y) * ease, (d - framing.distance) * ease);
    }
    else if (camShape == 13)
    {
        PlaceAtCorner(2.0f, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(camCount)))));
    }
    else if (camShape == 15)
    {
        PlaceAtCorner(-2.0f, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(camCount / 3)))));
    }
    else
    {
        FollowCameraPath(step);
    }

    if (!GetParent(camTarget))
    {
        const float ease = EaseShare(targetEase, step);
        TranslateEntity(camTarget, (0.0f - EntityX(camTarget, 1)) * ease,
                        (0.0f - EntityY(camTarget, 1)) * ease, (0.0f - EntityZ(camTarget, 1)) * ease, 1);
        PointEntity(camPivot, camTarget, 0.0f);
    }
}

void PositionAtScreen(Entity entity, float x, float y, int32_t keepDepth)
{
    const auto w = static_cast<float>(GraphicsWidth());
    const auto h = static_cast<float>(GraphicsHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float z = keepDepth != 0 ? EntityZ(entity, 0) : aspectMax2;
    // The view mapping of a 90-degree horizontal field at depth z. On a landscape display at depth
    // aspectMax2 = 2W/H this is exactly (4(x - W/2)/H, 2 - 4y/H).
    const float sx = z * (2.0f * x / w - 1.0f);
    const float sy = z * (h / w) * (1.0f - 2.0f * y / h);
    PositionEntity(entity, sx, sy, z, 0);
}

} // namespace lumivane
