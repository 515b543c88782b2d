// The progress display on a real display: a half-full bar over its track, under the label's badge.
#include "engine/progress.h"
#include "platform/draw2d/draw2d.h"
#include "platform/scene/display.h"
#include "platform/scene/gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumivane
{
namespace
{

std::array<int, 4> ReadPixel(int32_t x, int32_t y)
{
    std::array<uint8_t, 4> rgba{};
    glReadPixels(x, GraphicsHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data()); // rows from the bottom
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

int Brightness(const std::array<int, 4>& p)
{
    return p[0] + p[1] + p[2];
}

// Keeps the drawn frame in the back buffer, where it can be read.
bool KeepFrame(int32_t)
{
    return true;
}

TEST(ProgressGl, HalfFullBarOverItsTrack)
{
    UseGlBackend();
    ASSERT_TRUE(Graphics3D(1024, 768, 0, 2, 0));
    InitProgressModule();
    Reset2DState();
    progressShown = 1;
    SetFlipHook(KeepFrame);
    DrawProgress(0.5f, 1, 0, 1.0f);
    SetFlipHook(nullptr);

    // x = 512 - 400 = 112; the bar's rows start at 768 - 76.8 = 691.2; the badge covers columns
    // 112 + 273 .. 112 + 532 from row 626.2 + 50 on.
    const int32_t row = 696;
    const auto bar = ReadPixel(112 + 100, row);
    const auto barLeftOfBadge = ReadPixel(112 + 260, row);
    const auto trackRightOfBadge = ReadPixel(112 + 560, row); // a full bar would reach here
    const auto track = ReadPixel(112 + 700, row);
    const auto left = ReadPixel(100, row);
    const auto above = ReadPixel(112 + 100, 600);
    // The badge is light but for its script letters: its lightest pixel along a row of it.
    int badge = 0;
    for (int32_t column = 280; column <= 525; column += 5)
        badge = std::max(badge, Brightness(ReadPixel(112 + column, 626 + 86)));

    EXPECT_GT(bar[2], bar[0]) << "the bar is blue";
    EXPECT_GT(Brightness(bar), Brightness(track) + 100) << "bright bar, dark track";
    EXPECT_GT(Brightness(barLeftOfBadge), Brightness(track) + 100) << "the bar runs on toward the middle";
    EXPECT_EQ(trackRightOfBadge, track) << "and stops before three quarters";
    EXPECT_GT(Brightness(track), Brightness(left)) << "the track is drawn where the bar is not";
    EXPECT_EQ(Brightness(left), 0) << "nothing left of the images";
    EXPECT_EQ(Brightness(above), 0) << "nothing above the label";
    EXPECT_GT(badge, 600) << "the light badge lies over the bar";

    EndGraphics();
    progressShown = 0;
}

} // namespace
} // namespace lumivane
