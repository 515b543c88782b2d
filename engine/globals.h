#pragma once

#include <cstdint>

namespace lumivane
{

// Engine-wide tuning values. Each program fills them from its own settings before the 3D display
// opens; the initial values below hold until then.

// Texture-memory budget in bytes (128 MiB). 64-bit: budgets and sums of texture bytes overflow 32.
extern std::int64_t vramScope;
// Allocated-memory bound in bytes (AllocatedBytes) above which pools are evicted (2.5 MiB).
extern std::int32_t memoryLimit;
// Live picture elements above which pools are evicted (20000); 0 turns eviction off.
extern std::int32_t pictureLimit;
// Default texture detail level: texture edge = 64 << level pixels (3, so 512).
extern std::int32_t textureLevel;
// Texture bytes taken outside the active set (screen buffers, spark template, buttons, tool set).
extern std::int64_t vramReserved;
// Non-zero: the kiosk draws its statistics overlay and folder loading draws names while it loads.
extern std::int32_t statsOverlay;

// Puts every value above back to its initial value (tests).
void ResetTuningGlobals();

} // namespace lumivane
