// The show's cameras: the main camera on its carrier pivot, the look-at pivot, a fixed origin pivot and
// the overlay camera that sparks, buttons and menus hang in front of; the per-frame framing and tilt of
// the main camera; the aspect figures that place things on the screen plane.
//
// Frame and angles are the scene kit's: x right, y up, z forward; positive pitch tilts the view down,
// positive yaw turns it toward -x. W and H are GraphicsWidth/GraphicsHeight as Float.
#pragma once

#include "platform/scene/entity.h"

#include <cstdint>
#include <vector>

namespace lumivane
{

// --- The rig (valid between InitCameras and FreeCameras; null or dead otherwise) ---

extern Entity cam; // main camera, child of camPivot; near 0.1, far 1000 (more on very wide/tall displays)
extern Entity camPivot;    // carrier of cam; never has a parent, so its local pose is its world pose
extern Entity camTarget;   // look-at point: free for a framed shape, a child of camPivot on a track
extern Entity originPivot; // fixed at the origin, never moved
extern Entity
    overlayCam; // at (1000, 1000, 1000); near 0.1, far 20 (more on very wide/tall displays); depth-only clear

// Depth of the screen plane in front of a camera: 2 * max(W/H, H/W). A landscape display is exactly
// 4 units high there. 0 before the first InitCameras.
extern float aspectMax2;
extern float aspectWH2; // 2 * W / H
extern float aspectHW2; // 2 * H / W

// --- Shape and path state (set by SetCameraShape in engine/track.h, read by the set cycle) ---

extern int32_t camShape;            // shape the camera follows
extern int32_t camCount;            // pictures of that shape, at least 1 once a shape is set
extern std::vector<Entity> camPath; // waypoints of the current track, the next one first; owns them
extern int32_t camPathFlag;         // 1 while the track is one of shapes 9, 10, 12 and 16
extern float camArriveDist;         // a waypoint closer than this is reached
extern float camSegDist;            // distance to the waypoint when the segment began; 0 = not begun
extern float camSpeed;              // path speed in units per delta unit; carries over, never reset
extern float camStartPitch;         // camPivot's local angles when the segment began
extern float camStartYaw;
extern float camStartRoll;
extern float camSpeedFactor; // path speed per unit of remaining distance
extern float camMaxSpeed;    // speed ceiling (not applied while camFreeSpeed is 1)
extern float camMinSpeed;    // speed floor (not applied while camFreeSpeed is 1)
extern uint8_t camFreeSpeed; // 1 on the first leg of a track that did not start instantly
extern float camTiltPitch;   // local angles cam eases toward on its carrier (before the open-picture yaw)
extern float camTiltYaw;
extern float camTiltRoll;

// Creates the rig and sets the aspects from the open display's size (replaces every global handle).
// Called after the display opens.
void InitCameras();

// Frees every waypoint (camPath ends empty), then overlayCam, originPivot, camTarget, cam and camPivot,
// with everything parented under them. The globals keep their (now dead) handles; calls on them are
// harmless no-ops.
void FreeCameras();

// One frame of the main camera, `step` in delta units, `openCount` the open pictures of the active set:
// eases cam's tilt (30 degrees of yaw while a picture is open), frames the shape (or follows the track)
// and, when camTarget is free, eases it toward the origin and aims camPivot at it. Every ease closes
// min(1, k * step) of its gap, so a long frame never overshoots.
void UpdateCamera(float step, int32_t openCount);

// Places `entity` (local to its parent; exact when the parent is cam) under screen pixel (x, y), origin
// top-left: at depth aspectMax2, or with keepDepth != 0 at the entity's own local z. On a landscape display
// this is (4(x - W/2)/H, 2 - 4y/H) at depth aspectMax2; the same view mapping keeps the entity under the
// pointer on portrait displays too. Does nothing without a display size.
void PositionAtScreen(Entity entity, float x, float y, int32_t keepDepth);

// The framing of a shape without a track: viewing distance from camTarget and height target for camPivot,
// for `count` pictures with the current aspects. False for shapes that are not framed this way (the corner
// cubes 13 and 15 are placed, the others follow the track).
struct CameraFraming
{
    float distance = 0.0f;
    float height = 0.0f;
};
[[nodiscard]] bool FramingForShape(int32_t shape, int32_t count, CameraFraming& framing);

// Far clips that keep what stands in front of the cameras inside them: backgrounds at aspectMax2 * 250
// ahead of cam, menus at 5 * aspectMax2 ahead of overlayCam. 1000 and 20 on ordinary displays.
float MainCameraFarClip(float aspectMax2Value);
float OverlayCameraFarClip(float aspectMax2Value);

} // namespace lumivane
