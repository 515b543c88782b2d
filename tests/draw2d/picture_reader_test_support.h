// Shared by the tests of the picture readers: a file through one reader's header read and decode into a
// row sink, and colour checks on what comes out.
#pragma once

#include "platform/draw2d/detail/picture_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stop_token>
#include <tuple>
#include <vector>

namespace lumivane::readertest
{

using detail::PictureHeader;
using detail::RowSink;
using detail::TargetSize;

// One format's pair of calls.
struct Reader
{
    std::optional<PictureHeader> (*header)(std::span<const uint8_t>);
    bool (*decode)(std::span<const uint8_t>, const PictureHeader&, TargetSize, RowSink&,
                   const std::stop_token&);
};

// The picture a file decodes to at `target` ({0, 0}: its decoded size); null when the header read or
// the decode refuses it.
inline TPixmap ReadThrough(const Reader& reader, const std::vector<uint8_t>& file, TargetSize target = {},
                           const std::stop_token& cancel = {})
{
    const std::optional<PictureHeader> header = reader.header(file);
    if (!header)
        return nullptr;
    RowSink sink(target);
    if (!reader.decode(file, *header, target, sink, cancel))
        return nullptr;
    return sink.Finish();
}

struct Rgba
{
    int r = 0, g = 0, b = 0, a = 255;
};

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba white{255, 255, 255, 255};

// Pixel (x, y) of an RGBA pixmap is `want`, each channel within `tolerance`.
inline ::testing::AssertionResult PixelNear(const TPixmap& p, int32_t x, int32_t y, Rgba want, int tolerance)
{
    if (!p || x >= p->Width() || y >= p->Height())
        return ::testing::AssertionFailure() << "no pixel (" << x << ", " << y << ")";
    const uint8_t* px = p->PixelPtr(x, y);
    const int got[4] = {px[0], px[1], px[2], px[3]};
    const int wanted[4] = {want.r, want.g, want.b, want.a};
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - wanted[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1] << "," << got[2]
                   << "," << got[3] << ", not " << want.r << "," << want.g << "," << want.b << "," << want.a;
    return ::testing::AssertionSuccess();
}

// The four quarters of a QuarterPicture (red, green / blue, white), checked at their centres. A grey
// picture keeps each colour's luminance (ITU-R BT.601 weights).
inline ::testing::AssertionResult ShowsQuarters(const TPixmap& p, int tolerance, bool grey = false)
{
    if (!p)
        return ::testing::AssertionFailure() << "no picture";
    const int32_t w = p->Width();
    const int32_t h = p->Height();
    const auto tone = [grey](Rgba colour, int luminance) {
        return grey ? Rgba{luminance, luminance, luminance, 255} : colour;
    };
    for (const auto& [x, y, want] :
         {std::tuple{w / 4, h / 4, tone(red, 76)}, std::tuple{w * 3 / 4, h / 4, tone(green, 150)},
          std::tuple{w / 4, h * 3 / 4, tone(blue, 29)}, std::tuple{w * 3 / 4, h * 3 / 4, white}})
    {
        ::testing::AssertionResult r = PixelNear(p, x, y, want, tolerance);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

// A stop token that is already set.
inline std::stop_token Stopped()
{
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

} // namespace lumivane::readertest
