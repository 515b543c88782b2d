#include "engine/maths.h"

#include <cmath>

namespace lumivane
{

float WrapAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // Up to a hundred turns the stepping loop is cheap and gives the angles the show has always had.
    // Beyond, a single step can be lost to rounding (from 2^33 on, -360 changes nothing and the loop
    // never ends): fmod is exact there, and the last step is exact too (Sterbenz).
    constexpr float loopLimit = 36000.0f;
    if (angle > loopLimit || angle < -loopLimit)
        angle = std::fmod(angle, 360.0f);
    while (angle < -180.0f)
        angle += 360.0f;
    while (angle >= 180.0f)
        angle -= 360.0f;
    return angle;
}

double CircleRadius(std::int32_t count)
{
    constexpr double pi = 3.141592653589793;
    return static_cast<double>(count) * 2.0 / pi / 2.0;
}

} // namespace lumivane
