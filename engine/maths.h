#pragma once

#include <cstdint>

namespace lumivane
{

// The angle in degrees brought into [-180, 180): WrapAngle(180) == -180, WrapAngle(-190) == 170.
// Within a few turns the result is exactly what repeated +/-360 steps give; far beyond it uses fmod,
// so huge angles end at once. Infinite or NaN angles give 0.
float WrapAngle(float angle);

// Radius of a ring on which `count` pictures of width 2 stand side by side: count * 2 / pi / 2, in
// double precision.
double CircleRadius(std::int32_t count);

} // namespace lumivane
