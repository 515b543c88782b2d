/*
 * Sprite settings are plain fields on the entity's node, written here and read by the renderer as
 * it builds each quad. Handles pass through one lookup that also checks the kind, so for a dead or
 * non-sprite entity the setters do nothing and the getters return 0.
 */
#include "platform/scene/sprite.h"

#include "platform/scene/detail/world.h"

namespace lumivane
{
namespace
{

detail::Node* FindSprite(Entity sprite)
{
    detail::Node* n = detail::Find(sprite);
    return n != nullptr && n->kind == EntityKind::Sprite ? n : nullptr;
}

} // namespace

Entity CreateSprite(Entity parent)
{
    return detail::HandleOf(detail::NewNode(EntityKind::Sprite, parent));
}

void ScaleSprite(Entity sprite, float scaleX, float scaleY)
{
    if (detail::Node* n = FindSprite(sprite))
    {
        n->spriteScaleX = scaleX;
        n->spriteScaleY = scaleY;
    }
}

float SpriteScaleX(Entity sprite)
{
    const detail::Node* n = FindSprite(sprite);
    return n != nullptr ? n->spriteScaleX : 0.0f;
}

float SpriteScaleY(Entity sprite)
{
    const detail::Node* n = FindSprite(sprite);
    return n != nullptr ? n->spriteScaleY : 0.0f;
}

void RotateSprite(Entity sprite, float angle)
{
    if (detail::Node* n = FindSprite(sprite))
        n->spriteAngle = angle;
}

float SpriteAngle(Entity sprite)
{
    const detail::Node* n = FindSprite(sprite);
    return n != nullptr ? n->spriteAngle : 0.0f;
}

void SpriteViewMode(Entity sprite, int32_t mode)
{
    // Another mode leaves the current one in place; the renderer takes 2 as the oriented quad.
    if (detail::Node* n = FindSprite(sprite); n != nullptr && (mode == 1 || mode == 2))
        n->viewMode = mode;
}

} // namespace lumivane
