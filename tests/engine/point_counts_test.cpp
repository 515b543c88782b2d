// The counted points behind a shape change: exact-point counts and the free points of a grid.
#include "engine/detail/point_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumivane
{
namespace
{

using detail::MakePointKey;
using detail::PointCounts;
using detail::PointKey;

PointKey Key(float x, float y = 0.0f, float z = 0.0f)
{
    return *MakePointKey(x, y, z);
}

TEST(PointCounts, KeysCompareAsTheCoordinatesDo)
{
    EXPECT_EQ(Key(-0.0f, 2.0f, -0.0f), Key(0.0f, 2.0f, 0.0f)) << "-0 and +0 are one point";
    EXPECT_FALSE(Key(1.0f) == Key(std::nextafter(1.0f, 2.0f))) << "nothing is rounded";
    EXPECT_FALSE(MakePointKey(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f).has_value())
        << "a NaN coordinate is no point";

    PointCounts counts;
    EXPECT_EQ(counts.Count(Key(1.0f)), 0) << "an empty table";
    counts.Remove(Key(1.0f)); // nothing to take off
    counts.Add(Key(1.0f));
    counts.Add(Key(1.0f));
    counts.Remove(Key(1.0f));
    EXPECT_EQ(counts.Count(Key(1.0f)), 1);
    counts.Clear();
    EXPECT_EQ(counts.Count(Key(1.0f)), 0);
}

struct FreeCase
{
    int64_t start;
    int64_t want;
    const char* why;
};

TEST(PointCounts, FindsTheFirstFreeGridPointFromAStart)
{
    // 130 grid points (three words of bits) at x = 0 .. 129; all taken but 5, 70 and 129.
    constexpr int64_t points = 130;
    PointCounts counts;
    for (int64_t j = 0; j < points; ++j)
    {
        if (j != 5 && j != 70 && j != 129)
            counts.Add(Key(static_cast<float>(j)));
    }
    counts.Add(Key(0.5f)); // off the grid: counted, but no grid point
    counts.BeginGrid(points);
    for (int64_t j = 0; j < points; ++j)
        counts.MarkGridPoint(j, Key(static_cast<float>(j)));
    const FreeCase cases[] = {
        {0, 5, "the first free point"},
        {5, 5, "the start itself when free"},
        {6, 70, "into the next word"},
        {71, 129, "the last point"},
    };
    for (const FreeCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(counts.FirstFree(c.start), c.want);
    }

    counts.Add(Key(129.0f));
    EXPECT_EQ(counts.FirstFree(71), 5) << "round past the end to the start";
    counts.Add(Key(5.0f));
    counts.Add(Key(5.0f));
    EXPECT_EQ(counts.FirstFree(71), 70) << "round to the start's own word, before the start";
    counts.Remove(Key(5.0f));
    counts.Add(Key(70.0f));
    EXPECT_EQ(counts.FirstFree(0), -1) << "a point stood on twice is still taken after one leaves";
    counts.Remove(Key(5.0f));
    EXPECT_EQ(counts.FirstFree(6), 5) << "free once the last one leaves";

    // Points enough to grow the table several times over: the grid's marks move with its entries.
    for (int k = 0; k < 5000; ++k)
        counts.Add(Key(1000.0f + static_cast<float>(k)));
    EXPECT_EQ(counts.FirstFree(6), 5);
    EXPECT_EQ(counts.Count(Key(70.0f)), 1);
    EXPECT_EQ(counts.Count(Key(0.5f)), 1);

    counts.BeginGrid(3);
    counts.MarkGridPoint(0, Key(70.0f));
    counts.MarkGridPoint(1, Key(-7.0f)); // nobody there
    counts.MarkGridPoint(2, Key(-7.0f)); // the same point again
    EXPECT_EQ(counts.FirstFree(2), 1) << "a new grid; a point listed twice is free under its first number";
}

} // namespace
} // namespace lumivane
