#include "engine/progress.h"
#include "platform/draw2d/draw2d.h"
#include "platform/scene/display.h"
#include "platform/system/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumivane
{
namespace
{

// A clock that moves on by `step` ms every time it is read, so the fade loops end.
class SteppingClock : public ClockSource
{
public:
    SteppingClock(uint32_t start, uint32_t step) : now(start), step_(step) {}
    uint32_t Millisecs() override
    {
        const uint32_t reading = now;
        // Unsigned addition wraps to 0 past UINT32_MAX, which the clock wrap test relies on.
        now += step_;
        return reading;
    }
    // Public so that a test can look at the time without moving it on, as a call of Millisecs
    // would.
    uint32_t now;

private:
    uint32_t step_;
};

// The drawing alpha of every frame the display flips.
std::vector<float> frameAlphas;

bool RecordFrame(int32_t)
{
    frameAlphas.push_back(GetAlpha());
    return true;
}

class ProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(1920, 1080);
        InitProgressModule();
        Reset2DState();
        progressShown = 0;
        frameAlphas.clear();
        SetFlipHook(RecordFrame);
    }
    void TearDown() override
    {
        SetFlipHook(nullptr);
        // The clock is a local of the test body and is already gone here, so the pointer to it
        // must not stay set.
        SetClockSource(nullptr);
        Reset2DState();
        progressShown = 0;
    }
};

TEST(ProgressLayoutTest, ClampsTheProgress)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {
        {1.5f, 1.0f},
        {1.0f, 1.0f},
        {0.3f, 0.3f},
        {0.0f, 0.0f},
        {-0.2f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    // The exact comparison also catches a NaN that is let through, since NaN equals nothing.
    for (const Case& c : cases)
        EXPECT_EQ(ClampProgress(c.in), c.out) << c.in;
}

TEST(ProgressLayoutTest, CentresNearTheBottom)
{
    struct Case
    {
        int width, height;
        int x;
        float y, labelY;
    };
    // For 1920 x 1080, x is (1920 - 800) / 2 = 560, y is 0.9 x 1080 = 972 and the label lies 65
    // higher. For width 1025 the half of 225 is cut to 112.
    const Case cases[] = {
        {1920, 1080, 560, 972.0f, 907.0f}, {800, 600, 0, 540.0f, 475.0f},
        {640, 480, -80, 432.0f, 367.0f}, // wider than the screen: clipped at both sides
        {1366, 768, 283, 691.2f, 626.2f},  {1025, 769, 112, 692.1f, 627.1f}, // integer halves
    };
    for (const Case& c : cases)
    {
        const ProgressLayout layout = LayoutProgress(c.width, c.height, 800);
        EXPECT_EQ(layout.x, c.x) << c.width;
        EXPECT_FLOAT_EQ(layout.y, c.y) << c.height;
        EXPECT_FLOAT_EQ(layout.labelY, c.labelY) << c.height;
    }
}

TEST_F(ProgressTest, FirstDrawFadesInOnceThenDrawsItsOwnFrame)
{
    SteppingClock clock(1000, 20);
    SetClockSource(&clock);
    DrawProgress(0.5f, 1, 1, 1.0f);
    EXPECT_EQ(progressShown, 1);
    EXPECT_GE(clock.now - 1000, 700u);
    ASSERT_GE(frameAlphas.size(), 3u);
    // The fade frames rise within [0, 1]; the last frame is the call's own, at its alpha.
    for (std::size_t i = 0; i + 1 < frameAlphas.size(); ++i)
    {
        EXPECT_GE(frameAlphas[i], 0.0f);
        EXPECT_LT(frameAlphas[i], 1.0f);
        if (i > 0)
        {
            EXPECT_GT(frameAlphas[i], frameAlphas[i - 1]);
        }
    }
    EXPECT_EQ(frameAlphas.back(), 1.0f);

    frameAlphas.clear();
    const uint32_t before = clock.now;
    DrawProgress(0.7f, 1, 1, 0.5f);
    EXPECT_EQ(frameAlphas, (std::vector<float>{0.5f}));
    EXPECT_EQ(clock.now, before + 20); // no fade: the clock is read once, for the frame's pacing
    EXPECT_EQ(GetAlpha(), 0.5f);       // left as set
    EXPECT_EQ(GetBlend(), alphaBlend);
}

TEST_F(ProgressTest, FadeOutEndsHiddenWithTheAlphaBackAtOne)
{
    SteppingClock clock(5000, 25);
    SetClockSource(&clock);
    progressShown = 1;
    FadeProgress(1, 500);
    EXPECT_EQ(progressShown, 0);
    EXPECT_EQ(GetAlpha(), 1.0f);
    ASSERT_GE(frameAlphas.size(), 3u);
    for (std::size_t i = 1; i < frameAlphas.size(); ++i)
        EXPECT_LT(frameAlphas[i], frameAlphas[i - 1]);
    EXPECT_LE(frameAlphas.front(), 1.0f);
    EXPECT_GE(frameAlphas.back(), 0.0f);
}

TEST_F(ProgressTest, ZeroLengthFadeDrawsNothingButSetsTheFlag)
{
    SteppingClock clock(0, 10);
    SetClockSource(&clock);
    FadeProgress(0, 0);
    EXPECT_EQ(progressShown, 1);
    FadeProgress(1, 0);
    EXPECT_EQ(progressShown, 0);
    EXPECT_TRUE(frameAlphas.empty());
}

TEST_F(ProgressTest, FadeEndsAcrossTheClockWrap)
{
    struct Case
    {
        uint32_t start;
    };
    // With 50 ms steps the third reading is exactly the maximum and the fourth lies beyond it:
    // past the signed range in the first case, wrapped to 49 in the second.
    for (const Case c : {Case{static_cast<uint32_t>(INT32_MAX) - 100u}, Case{UINT32_MAX - 100u}})
    {
        SteppingClock clock(c.start, 50);
        SetClockSource(&clock);
        frameAlphas.clear();
        FadeProgress(1, 500);
        EXPECT_EQ(progressShown, 0);
        // Unsigned subtraction gives the true distance even when now has wrapped below the start.
        const uint32_t elapsed = clock.now - c.start;
        EXPECT_GE(elapsed, 500u);
        EXPECT_LT(elapsed, 700u);
        EXPECT_GE(frameAlphas.size(), 3u);
    }
}

TEST_F(ProgressTest, ShowsAtMostOneFramePerDisplayRefresh)
{
    // At 60 Hz a refresh is 16.7 ms: a call within it draws nothing, and the next frame shown has the
    // bar of its own call.
    ManualClock clock(1u << 30);
    SetClockSource(&clock);
    progressShown = 1;
    DrawProgress(0.1f, 1, 1, 1.0f);
    ASSERT_EQ(frameAlphas.size(), 1u) << "the first frame of a load is shown";
    struct Step
    {
        uint32_t advance; // ms since the call before
        bool shown;
        const char* why;
    };
    const Step steps[] = {
        {0, false, "no time passed"},
        {10, false, "within the refresh"},
        {6, false, "16 ms: still within it"},
        {1, true, "17 ms since the last frame shown"},
        {16, false, "a refresh is counted from the last frame shown"},
        {100, true, "long past"},
        {17, true, "exactly one refresh"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.why);
        clock.Advance(step.advance);
        frameAlphas.clear();
        for (int call = 0; call < 5; ++call)
            DrawProgress(0.5f, 1, 1, 0.25f);
        EXPECT_EQ(frameAlphas.size(), step.shown ? 1u : 0u) << "five calls, one instant";
    }

    // Unpaced, every call shows a frame.
    SetProgressPacing(false);
    frameAlphas.clear();
    for (int call = 0; call < 5; ++call)
        DrawProgress(0.5f, 1, 1, 1.0f);
    EXPECT_EQ(frameAlphas.size(), 5u);
    SetProgressPacing(true);
}

TEST_F(ProgressTest, AFrameAskedForAheadIsTheOneDrawProgressShows)
{
    // A caller that draws its own text under the bar asks first; the answer holds for its call even
    // when the refresh passes in between.
    ManualClock clock(1u << 30);
    SetClockSource(&clock);
    progressShown = 1;
    DrawProgress(0.0f, 1, 1, 1.0f);
    frameAlphas.clear();
    clock.Advance(5);
    EXPECT_FALSE(ProgressFrameDue());
    clock.Advance(50);
    DrawProgress(0.5f, 0, 0, 1.0f);
    EXPECT_TRUE(frameAlphas.empty()) << "its text was not drawn, so no frame is shown";
    EXPECT_TRUE(ProgressFrameDue());
    DrawProgress(0.5f, 0, 0, 1.0f);
    EXPECT_EQ(frameAlphas.size(), 1u);
}

} // namespace
} // namespace lumivane
