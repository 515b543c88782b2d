#pragma once
// Cameras: entities that render the world and pick in it.
//
// Projection: 90 degrees horizontal field of view, so the vertical view follows the aspect:
// P[0][0] = 1, P[1][1] = W / H for a W x H drawable; depth between the near and far clip.
// Pixel (0, 0) is the top-left corner of the drawable, y grows downward, and the screen centre is
// (W / 2, H / 2). Rendering and CameraPick use exactly this projection.

#include "platform/scene/entity.h"

namespace lumivane
{

// A camera under `parent` (null: in the world). Cameras render in creation order; a hidden camera does
// not render. Defaults: range 1..1000, clears colour (black) and depth.
Entity CreateCamera(Entity parent = Entity{});

// Near and far clip distances along the view axis, in scene units. Values are used as given
// (far <= near, or near <= 0, is replaced by a tiny positive near and far = near + 1).
void CameraRange(Entity cam, float nearClip, float farClip);
// Whether the camera clears the colour buffer and the depth buffer before drawing.
// CameraClsMode(cam, 0, 1) keeps what earlier cameras drew and only clears depth.
void CameraClsMode(Entity cam, int32_t clsColor, int32_t clsZBuffer);
// Clear colour, 0..255 per channel.
void CameraClsColor(Entity cam, float red, float green, float blue);

// The pickable entity whose box the ray through pixel (x, y) of the drawable hits first, with the hit
// between the camera's near and far range (measured along the view axis); null if none. Hidden entities
// (or entities under a hidden ancestor) and pick mode 0 are skipped. Needs the graphics size
// (GraphicsWidth/Height, or UseNullBackend); null when none is set or cam is not a live camera.
Entity CameraPick(Entity cam, float x, float y);

// World position of the last CameraPick hit (0 when nothing was hit).
float PickedX();
float PickedY();
float PickedZ();

// Projects a world point through cam into drawable pixels (same mapping as CameraPick). Returns false
// when the point lies behind the camera or the camera is dead; x and y are then unchanged.
[[nodiscard]] bool CameraProjectPoint(Entity cam, float wx, float wy, float wz, float& x, float& y);

} // namespace lumivane
