#pragma once
// What the last RenderWorld drew, in drawing order, for tests of the ordering rules on the null backend.

#include "platform/scene/entity.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumivane::detail
{

struct DrawnSprite
{
    Entity camera;
    Entity sprite;
    bool depthTest = true;
    bool depthWrite = true;
    int32_t blend = 1;
    uint32_t texture = 0; // GL (or fake) name; 0 untextured
};

std::span<const DrawnSprite> LastDrawnSprites();

// After many entities were freed (a pool): empties the renderer's per-frame buffers (LastDrawnSprites
// included) and gives back what they keep beyond room for `sprites` live sprites.
void ShrinkRenderBuffers(std::size_t sprites);

} // namespace lumivane::detail
