/*
 * Checks that millisecond arithmetic holds across the 32-bit wrap, that times are formatted in
 * English, and that random numbers keep their bounds and repeat for a seed. The clock and the
 * random generator each read from a source that can be replaced for the whole process. A test
 * installs its own source, drives it by hand, and must set the source back to null before that
 * object dies.
 */
#include "platform/system/clock.h"
#include "platform/system/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <set>

namespace lumivane
{
namespace
{

// Holds the clock and its registration together. The destructor body runs before the member is
// destroyed, so the process is never left pointing at a dead clock, even when an ASSERT leaves the
// test early.
struct ClockGuard
{
    ManualClock clock;
    explicit ClockGuard(std::uint32_t start) : clock(start) { SetClockSource(&clock); }
    ~ClockGuard() { SetClockSource(nullptr); }
};

TEST(Clock, DifferencesSurviveTheWrap)
{
    // The start is 16 below the wrap and reads as -16. Advancing 40 passes zero and stops at 24,
    // and 24 - (-16) is still 40.
    ClockGuard guard(0xFFFFFFF0u);
    const std::int32_t before = GetMillisecs();
    EXPECT_EQ(before, -16) << "the 32-bit count reads as a signed Int";
    guard.clock.Advance(40);
    EXPECT_EQ(GetMillisecs(), 24);
    EXPECT_EQ(MillisecsSince(before), 40);
    EXPECT_EQ(MillisecsBetween(before, GetMillisecs()), 40);
    EXPECT_EQ(MillisecsBetween(GetMillisecs(), before), -40);
}

TEST(Clock, MonotonicClockMoves)
{
    const std::int32_t start = GetMillisecs();
    Delay(5);
    // One millisecond less than the delay is accepted, as both readings are cut to whole
    // milliseconds.
    EXPECT_GE(MillisecsSince(start), 4);
}

TEST(Clock, FormatsInEnglishWithTheCLocale)
{
    // 2026-12-19 10:09:12 in local time.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 19;
    local.tm_hour = 10;
    local.tm_min = 9;
    local.tm_sec = 12;
    // A negative value lets mktime work out whether summer time applies, so the hour comes back
    // unchanged in any time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_EQ(FormatLocalTime("%d %b %Y %H:%M:%S", when), "19 Dec 2026 10:09:12");
    EXPECT_EQ(FormatLocalTime("%Y-%m-%d", when), "2026-12-19");
    EXPECT_EQ(FormatLocalTime(std::string(300, 'x'), when), "") << "more than 255 bytes gives nothing";
}

TEST(Random, RangeIncludesBothBoundsInEitherOrder)
{
    SeedRandom(1234);
    std::set<std::int32_t> seen;
    // With six possible values, 2000 draws make it practically impossible to miss one by chance.
    for (int i = 0; i < 2000; ++i)
    {
        const std::int32_t value = RandomInRange(3, -2);
        ASSERT_GE(value, -2);
        ASSERT_LE(value, 3);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u) << "every value from -2 to 3 turns up";
    EXPECT_EQ(RandomInRange(7, 7), 7);
    for (int i = 0; i < 100; ++i)
    {
        // This range holds 2^32 values, one more than an unsigned 32-bit count can express.
        const std::int32_t extreme = RandomInRange(INT32_MIN, INT32_MAX);
        (void)extreme; // the full range must not overflow
        const float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        const double d = Rnd(2.0, 5.0);
        ASSERT_GE(d, 2.0);
        ASSERT_LT(d, 5.0);
    }
}

TEST(Random, SameSeedSameSequence)
{
    SeedRandom(99);
    const std::int32_t a = RandomInRange(0, 1000000);
    const double b = Rnd();
    SeedRandom(99);
    EXPECT_EQ(RandomInRange(0, 1000000), a);
    EXPECT_EQ(Rnd(), b);
}

TEST(Random, ScriptedSourceDrivesRandomInRange)
{
    // One value is used per call: 2 fits, 50 is cut to 3 although the bounds are swapped, -5 is
    // raised to 0, and the fourth call finds the script empty.
    ScriptedRandom script({2, 50, -5});
    SetRandomSource(&script);
    EXPECT_EQ(RandomInRange(1, 3), 2);
    EXPECT_EQ(RandomInRange(3, 1), 3) << "values are clamped into the range";
    EXPECT_EQ(RandomInRange(0, 9), 0);
    EXPECT_EQ(RandomInRange(4, 9), 4) << "an exhausted script gives the low bound";
    // The script is a local object, so it must be uninstalled before the test returns.
    SetRandomSource(nullptr);
}

} // namespace
} // namespace lumivane
