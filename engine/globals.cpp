/*
 * Defines the engine's tuning values and the function that resets them. The constants feed both
 * the definitions and ResetTuningGlobals, so the two agree.
 */
#include "engine/globals.h"

namespace lumivane
{

namespace
{
constexpr std::int64_t initialVramScope = 134217728; // 128 MiB
constexpr std::int32_t initialMemoryLimit = 2621440; // 2.5 MiB
constexpr std::int32_t initialPictureLimit = 20000;
constexpr std::int32_t initialTextureLevel = 3;
} // namespace

std::int64_t vramScope = initialVramScope;
std::int32_t memoryLimit = initialMemoryLimit;
std::int32_t pictureLimit = initialPictureLimit;
std::int32_t textureLevel = initialTextureLevel;
// This and statsOverlay have no constant: their 0 is repeated in ResetTuningGlobals.
std::int64_t vramReserved = 0;
std::int32_t statsOverlay = 0;

void ResetTuningGlobals()
{
    vramScope = initialVramScope;
    memoryLimit = initialMemoryLimit;
    pictureLimit = initialPictureLimit;
    textureLevel = initialTextureLevel;
    vramReserved = 0;
    statsOverlay = 0;
}

} // namespace lumivane
