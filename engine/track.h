// Camera tracks: the waypoint paths the camera flies for the track shapes 9, 10, 11, 12 and 16, and the
// per-shape reset of the camera's tuning. The path lives in camPath (engine/camera.h), next waypoint first.
//
// How a track ends: most paths end with their last waypoint twice, so camPath.size() is exactly 1 for one
// frame when the camera arrives; the set cycle advances the shape on that frame.
#pragma once

#include <cstdint>

namespace lumivane
{

// Starts a shape for the camera: camShape, camCount (at least 1), the tuning row of the shape, a new path
// for a track shape. On a track camTarget rides on camPivot; with `instant` the carrier jumps onto the
// first waypoint (which is then dropped), else it flies there first without speed limits. Without a track
// camTarget is set free; with `instant` it goes to the origin and the carrier to (0, 0, -10).
void SetCameraShape(int32_t shape, int32_t count, int32_t instant);

// Appends a parentless waypoint pivot at (x, y, z) with the stored angles (pitch, yaw, roll).
void AddCameraWaypoint(float x, float y, float z, float pitch, float yaw, float roll);

// One frame of flying the path, `step` in delta units; nothing with an empty path. Moves camPivot toward the
// first waypoint (never past it), blends its angles from the segment's start toward the waypoint's stored,
// unwrapped angles by the distance covered, and drops the waypoint once within camArriveDist.
void FollowCameraPath(float step);

} // namespace lumivane
