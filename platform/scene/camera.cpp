/*
 * Implements cameras on top of the shared entity store: their settings, picking by ray and
 * projection of points to pixels. The setters write straight into the camera's node and do nothing
 * for a handle that isn't a live camera. CameraPick turns a pixel into a world ray, tests it
 * against the pickable boxes and leaves the hit point in file-level state that PickedX, PickedY
 * and PickedZ read. CameraProjectPoint runs the same mapping backwards, so the two must change
 * together.
 */
#include "platform/scene/camera.h"

#include "platform/scene/detail/maths.h"
#include "platform/scene/detail/world.h"
#include "platform/scene/display.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane
{
namespace
{

using detail::Find;
using detail::Node;
using detail::TheWorld;

glm::vec3 pickedPoint{0.0f};

Node* FindCamera(Entity cam)
{
    Node* n = Find(cam);
    return n != nullptr && n->kind == EntityKind::Camera ? n : nullptr;
}

// The test is written so that NaN fails it and becomes 0.
float Clamp255(float v)
{
    return v > 0.0f ? std::min(v, 255.0f) : 0.0f;
}

// Slab test of the ray origin + t * dir (t >= 0) against an axis-aligned box; the entry t, or -1.
float RayBoxEntry(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& lo, const glm::vec3& hi)
{
    // Starting at 0 limits the test to the forward ray: an origin inside the box enters at 0, and
    // a box behind leaves tFar negative, which is a miss.
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of faces would divide by nearly zero; it can only hit if it
        // already runs between them.
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (origin[i] < lo[i] || origin[i] > hi[i])
                return -1.0f;
            continue;
        }
        // With faces at -1 and 1, origin 5 and direction -2, t0 is 3 and t1 is 2, hence the swap
        // into entry and exit.
        float t0 = (lo[i] - origin[i]) / dir[i];
        float t1 = (hi[i] - origin[i]) / dir[i];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return -1.0f;
    }
    return tNear;
}

} // namespace

Entity CreateCamera(Entity parent)
{
    return detail::HandleOf(detail::NewNode(EntityKind::Camera, parent));
}

void CameraRange(Entity cam, float nearClip, float farClip)
{
    Node* n = FindCamera(cam);
    if (n == nullptr)
        return;
    // The negated comparisons also catch NaN. Near 5 with far 2 keeps the near value and gives
    // 5..6.
    if (!(nearClip > 0.0f) || !std::isfinite(nearClip))
        nearClip = 0.001f;
    if (!(farClip > nearClip) || !std::isfinite(farClip))
        farClip = nearClip + 1.0f;
    n->nearClip = nearClip;
    n->farClip = farClip;
}

void CameraClsMode(Entity cam, int32_t clsColor, int32_t clsZBuffer)
{
    if (Node* n = FindCamera(cam))
    {
        n->clsColor = clsColor != 0;
        n->clsDepth = clsZBuffer != 0;
    }
}

void CameraClsColor(Entity cam, float red, float green, float blue)
{
    // Kept as 0..255 here, while CameraPass::clsColour is 0..1.
    if (Node* n = FindCamera(cam))
        n->clsColour = glm::vec3(Clamp255(red), Clamp255(green), Clamp255(blue));
}

Entity CameraPick(Entity cam, float x, float y)
{
    // Cleared before any early return, so a failed pick never leaves the previous hit readable.
    pickedPoint = glm::vec3(0.0f);
    const Node* camNode = FindCamera(cam);
    const float width = static_cast<float>(GraphicsWidth());
    const float height = static_cast<float>(GraphicsHeight());
    if (camNode == nullptr || width <= 0.0f || height <= 0.0f)
        return Entity{};
    const float nearClip = camNode->nearClip;
    const float farClip = camNode->farClip;

    // The ray through the pixel in view space: ndc = (2x/W - 1, 1 - 2y/H); with P[0][0] = 1 and
    // P[1][1] = W/H a view point (vx, vy, vz) lands at ndc (vx / vz, vy * (W/H) / vz).
    const glm::vec3 viewDir(2.0f * x / width - 1.0f, (1.0f - 2.0f * y / height) * (height / width), 1.0f);
    const glm::mat4 camWorld = detail::WorldMatrix(cam.Index());
    // The camera's own scale is dropped so that t stays a depth in world units, comparable with
    // the clip range.
    const glm::mat3 camRotation = detail::RotationPart(camWorld);
    const glm::vec3 origin(camWorld[3]);
    const glm::vec3 dir = camRotation * viewDir; // t = view depth along this ray

    detail::World& w = TheWorld();
    uint32_t best = detail::noNode;
    float bestT = std::numeric_limits<float>::infinity();
    uint64_t bestSerial = 0;
    for (uint32_t slot = 0; slot < w.nodes.size(); ++slot)
    {
        // Must come before the indexing below, since a given-back page is a null pointer.
        if (!w.nodes.Holds(slot))
            continue;
        const Node& n = w.nodes[slot];
        if (!n.alive || n.pickMode == 0 || !detail::VisibleInTree(slot))
            continue;
        const glm::mat4 inv = detail::AffineInverse(detail::WorldMatrix(slot));
        const glm::vec3 localOrigin(inv * glm::vec4(origin, 1.0f));
        // Left unnormalised on purpose: t then means the same in local and world space, whatever
        // the entity's scale.
        const glm::vec3 localDir(inv * glm::vec4(dir, 0.0f));
        // A negative box size is allowed: min 1 with size -2 spans -1..1.
        const glm::vec3 lo = glm::min(n.boxMin, n.boxMin + n.boxSize);
        const glm::vec3 hi = glm::max(n.boxMin, n.boxMin + n.boxSize);
        // Only the entry point counts, so a box entered before the near clip is skipped even if it
        // reaches beyond it; this includes a box around the camera.
        const float t = RayBoxEntry(localOrigin, localDir, lo, hi);
        if (t < 0.0f)
            continue;
        // The same parameter t in world space; depth along the view axis is t (dir has view z 1).
        if (t < nearClip || t > farClip)
            continue;
        // Equal depths go to the entity created first; slot order wouldn't do, as freed slots are
        // reused.
        if (t < bestT || (t == bestT && n.serial < bestSerial))
        {
            best = slot;
            bestT = t;
            bestSerial = n.serial;
        }
    }
    if (best == detail::noNode)
        return Entity{};
    pickedPoint = origin + dir * bestT;
    return detail::HandleOf(best);
}

float PickedX()
{
    return pickedPoint.x;
}
float PickedY()
{
    return pickedPoint.y;
}
float PickedZ()
{
    return pickedPoint.z;
}

bool CameraProjectPoint(Entity cam, float wx, float wy, float wz, float& x, float& y)
{
    const float width = static_cast<float>(GraphicsWidth());
    const float height = static_cast<float>(GraphicsHeight());
    if (FindCamera(cam) == nullptr || width <= 0.0f || height <= 0.0f)
        return false;
    const glm::mat4 camWorld = detail::WorldMatrix(cam.Index());
    // Rotation and translation without scale, matching the ray in CameraPick.
    glm::mat4 rigid(detail::RotationPart(camWorld));
    rigid[3] = camWorld[3];
    const glm::vec3 v(detail::AffineInverse(rigid) * glm::vec4(wx, wy, wz, 1.0f));
    // Also guards the divisions below. The clip range isn't checked, so a point beyond the far
    // clip still projects.
    if (v.z <= 0.0f)
        return false;
    // At 800 x 600, view point (1, 0.5, 2) gives ndc (0.5, 0.333) and pixel (600, 200).
    const float ndcX = v.x / v.z;
    const float ndcY = v.y * (width / height) / v.z;
    x = (ndcX + 1.0f) * 0.5f * width;
    y = (1.0f - ndcY) * 0.5f * height;
    return true;
}

} // namespace lumivane
