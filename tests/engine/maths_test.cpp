/*
 * Checks WrapAngle, which brings an angle in degrees into the range from -180 up to but not
 * including 180, and CircleRadius. Ordinary angles are compared with fixed values and with a plain
 * add-or-subtract loop; huge ones, out of that loop's reach, with an exact integer remainder or
 * just the range.
 */
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivane
{
namespace
{

// The stepping rule the show is built on, for comparison where it ends quickly.
float SteppedAngle(float angle)
{
    while (angle < -180.0f)
        angle += 360.0f;
    while (angle >= 180.0f)
        angle -= 360.0f;
    return angle;
}

TEST(WrapAngle, BringsAnglesIntoHalfOpenRange)
{
    const struct
    {
        float angle;
        float want;
    } cases[] = {
        {180.0f, -180.0f}, {-180.0f, -180.0f}, {540.0f, -180.0f}, {-190.0f, 170.0f}, {179.5f, 179.5f},
        {0.0f, 0.0f},      {360.0f, 0.0f},     {-360.0f, 0.0f},   {359.0f, -1.0f},   {-540.5f, 179.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(WrapAngle(c.angle), c.want);
    }
}

TEST(WrapAngle, MatchesTheSteppingRuleWithinAHundredTurns)
{
    for (float angle = -36000.0f; angle <= 36000.0f; angle += 0.73f)
        ASSERT_EQ(WrapAngle(angle), SteppedAngle(angle)) << angle;
}

TEST(WrapAngle, EndsForHugeAndNonFiniteAngles)
{
    // 1e12 as a Float is 999999995904, a whole number: its remainder by 360 is exact.
    const auto exact = [](long long whole)
    {
        // The % keeps the sign of the dividend, so r lies between -359 and 359 and a single turn
        // either way is enough; 999999995904 leaves 144.
        auto r = static_cast<float>(whole % 360);
        if (r < -180.0f)
            r += 360.0f;
        if (r >= 180.0f)
            r -= 360.0f;
        return r;
    };
    const float huge = 1e12f;
    const auto whole = static_cast<long long>(huge);
    EXPECT_EQ(WrapAngle(huge), exact(whole));
    EXPECT_EQ(WrapAngle(-huge), exact(-whole));
    // Just above 2^33 neighbouring floats are 1024 apart, so 8.6e9 - 360 rounds back to where it
    // started and stepping would never end.
    for (const float angle : {8.6e9f, -3e38f, std::numeric_limits<float>::max(), 36000.5f, -36001.0f})
    {
        const float wrapped = WrapAngle(angle);
        EXPECT_GE(wrapped, -180.0f) << angle;
        EXPECT_LT(wrapped, 180.0f) << angle;
    }
    EXPECT_EQ(WrapAngle(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(WrapAngle(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(WrapAngle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(CircleRadius, IsCountOverPi)
{
    EXPECT_NEAR(CircleRadius(10), 3.18309886, 1e-8);
    EXPECT_EQ(CircleRadius(10), 10.0 * 2.0 / 3.141592653589793 / 2.0);
    EXPECT_EQ(CircleRadius(0), 0.0);
    // 2147483647 * 2 does not fit in 32 bits, so the doubling must happen in a wider type to reach
    // about 6.84e8.
    EXPECT_GT(CircleRadius(2147483647), 6.8e8) << "no Int overflow in count * 2";
}

} // namespace
} // namespace lumivane
