// Shared by the tests of the format readers: one read of a header and a decode into a row sink, and
// colour checks with a tolerance for lossy formats.
#pragma once

#include "platform/draw2d/detail/picture_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stop_token>

namespace lumivane::readertest
{

using detail::PictureHeader;
using detail::RowSink;
using detail::TargetSize;

using HeaderReader = std::optional<PictureHeader> (*)(std::span<const uint8_t>);
using Decoder = bool (*)(std::span<const uint8_t>, const PictureHeader&, TargetSize, RowSink&,
                         const std::stop_token&);

// The header, then the decode to `target`; null when either fails.
inline TPixmap ReadAndDecode(HeaderReader read, Decoder decode, std::span<const uint8_t> file,
                             TargetSize target = {}, const std::stop_token& cancel = {})
{
    const std::optional<PictureHeader> header = read(file);
    if (!header)
        return nullptr;
    RowSink sink(target);
    if (!decode(file, *header, target, sink, cancel))
        return nullptr;
    return sink.Finish();
}

// The pixel at (x, y) is within `tolerance` of (r, g, b, a) on every channel.
inline ::testing::AssertionResult ColourNear(const TPixmap& p, int32_t x, int32_t y, int r, int g, int b,
                                             int a, int tolerance)
{
    if (!p || x >= p->Width() || y >= p->Height())
        return ::testing::AssertionFailure() << "no pixel at " << x << "," << y;
    const uint8_t* px = p->PixelPtr(x, y);
    const int want[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c)
    {
        if (std::abs(px[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel " << x << "," << y << " is " << int{px[0]} << "," << int{px[1]} << ","
                   << int{px[2]} << "," << int{px[3]} << ", want " << r << "," << g << "," << b << "," << a;
    }
    return ::testing::AssertionSuccess();
}

// The four quarters of a QuarterPicture, sampled at their middles: red, green, blue, white.
inline void ExpectQuarters(const TPixmap& p, int tolerance, bool grey = false)
{
    ASSERT_TRUE(p);
    const int32_t w = p->Width();
    const int32_t h = p->Height();
    // Grey pictures keep the luminance of each colour (ITU-R BT.601 weights).
    const int red = grey ? 76 : 255;
    const int green = grey ? 150 : 255;
    const int blue = grey ? 29 : 255;
    if (grey)
    {
        EXPECT_TRUE(ColourNear(p, w / 4, h / 4, red, red, red, 255, tolerance));
        EXPECT_TRUE(ColourNear(p, 3 * w / 4, h / 4, green, green, green, 255, tolerance));
        EXPECT_TRUE(ColourNear(p, w / 4, 3 * h / 4, blue, blue, blue, 255, tolerance));
    }
    else
    {
        EXPECT_TRUE(ColourNear(p, w / 4, h / 4, red, 0, 0, 255, tolerance));
        EXPECT_TRUE(ColourNear(p, 3 * w / 4, h / 4, 0, green, 0, 255, tolerance));
        EXPECT_TRUE(ColourNear(p, w / 4, 3 * h / 4, 0, 0, blue, 255, tolerance));
    }
    EXPECT_TRUE(ColourNear(p, 3 * w / 4, 3 * h / 4, 255, 255, 255, 255, tolerance));
}

} // namespace lumivane::readertest
