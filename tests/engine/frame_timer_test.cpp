/*
 * Checks how UpdateDeltaTime turns two clock readings into deltaTime, in units of 60 ms, and what
 * it leaves in lastMillis. The fixture installs a hand-set clock as the global source, and the
 * tests move it on between updates. Since deltaTime and lastMillis are globals, TearDown resets
 * them for whichever test runs next.
 */
#include "engine/frame_timer.h"
#include "platform/system/clock.h"

#include <gtest/gtest.h>

namespace lumivane
{
namespace
{

// A clock that moves on by `step` at every reading, to see which reading goes where.
class SteppingClock : public ClockSource
{
public:
    std::uint32_t Millisecs() override
    {
        // The value from before the step is returned, so the first reading is exactly what a test
        // put in now.
        const std::uint32_t value = now;
        now += step;
        return value;
    }
    std::uint32_t now = 0;
    std::uint32_t step = 0;
};

class FrameTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { SetClockSource(&clock_); }
    void TearDown() override
    {
        SetClockSource(nullptr);
        deltaTime = 0.0f;
        lastMillis = 0;
    }
    SteppingClock clock_;
};

TEST_F(FrameTimerTest, ThirtyMillisecondsIsHalfADeltaUnit)
{
    clock_.now = 5000;
    UpdateDeltaTime();
    clock_.now += 30;
    UpdateDeltaTime();
    EXPECT_EQ(deltaTime, 0.5f);
    EXPECT_EQ(lastMillis, 5030);
}

TEST_F(FrameTimerTest, TheClockWrapCostsNothing)
{
    const struct
    {
        std::uint32_t start;
        const char* why;
    } cases[] = {
        {0xFFFFFFF0u, "across the 32-bit wrap"},
        {0x7FFFFFF0u, "across the Int sign change"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        clock_.now = c.start;
        UpdateDeltaTime();
        // From 0xFFFFFFF0 this wraps to 14; in unsigned arithmetic 14 - 0xFFFFFFF0 is still 30,
        // which gives 0.5.
        clock_.now += 30;
        UpdateDeltaTime();
        EXPECT_EQ(deltaTime, 0.5f);
    }
}

TEST_F(FrameTimerTest, MeasuresWithTheFirstReadingAndKeepsTheSecond)
{
    clock_.now = 1000;
    clock_.step = 6; // each reading is 6 ms after the previous one
    lastMillis = 940;
    UpdateDeltaTime();
    EXPECT_EQ(deltaTime, 1.0f) << "1000 - 940 = 60 ms";
    EXPECT_EQ(lastMillis, 1006) << "the second reading, taken after the first";
}

} // namespace
} // namespace lumivane
