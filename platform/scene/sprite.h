#pragma once
// Sprites: a textured quad from -1 to 1 in its local x and y, scaled by scale_x and scale_y.

#include "platform/scene/entity.h"

namespace lumivane
{

// A sprite under `parent` (null: in the world), facing the camera (view mode 1), scale 1 x 1, with one
// surface (GetSurface(sprite, 1)) painted white and untextured.
Entity CreateSprite(Entity parent = Entity{});

// The quad's half-extents (scale_x, scale_y). They do not change the entity's scale, children or
// pick box.
void ScaleSprite(Entity sprite, float scaleX, float scaleY);
// The readable scale_x / scale_y set by ScaleSprite (1 for a new sprite, 0 for a dead handle).
float SpriteScaleX(Entity sprite);
float SpriteScaleY(Entity sprite);
// Turns the picture in its own plane by `angle` degrees (same sense as roll). Replaces, not adds.
void RotateSprite(Entity sprite, float angle);
float SpriteAngle(Entity sprite);
// 1 (default): the quad always faces the camera (camera's right and up axes, sprite's world position).
// 2: the quad keeps the sprite's own orientation (its local x/y plane; seen from its -z side, and from
// behind only with EntityFX 16). Other values are ignored.
void SpriteViewMode(Entity sprite, int32_t mode);

} // namespace lumivane
