// The row sink: rows in at the decoded size, the picture out at the target size.
#include "platform/draw2d/detail/picture_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumivane::detail
{
namespace
{

// Feeds a w x h picture whose pixel (x, y) is given by `colour` and returns what the sink makes.
template <typename Colour> TPixmap Sink(int32_t w, int32_t h, TargetSize target, Colour colour)
{
    // A null result means that Begin refused the size or that Finish had no picture to give, so
    // callers assert on the pixmap before reading it.
    RowSink sink(target);
    if (!sink.Begin(w, h))
        return nullptr;
    // One buffer of four bytes per pixel serves the whole picture. The next row overwrites it, so
    // the sink has to take what it needs from a row before Row returns.
    std::vector<uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int32_t y = 0; y < h; ++y)
    {
        for (int32_t x = 0; x < w; ++x)
            colour(x, y, row.data() + x * 4);
        sink.Row(row.data());
    }
    return sink.Finish();
}

void Set(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

struct SizeCase
{
    int32_t w, h;
    TargetSize target;
    const char* why;
};
constexpr SizeCase sizeCases[] = {
    {7, 5, {0, 0}, "no target: the decoded size"},
    {7, 5, {7, 5}, "the same size is a copy"},
    {1000, 600, {512, 512}, "reduced across, enlarged down"},
    {300, 200, {512, 256}, "enlarged both ways"},
    {4000, 3, {512, 1}, "a long thin strip"},
    {1, 600, {1, 512}, "one pixel wide"},
    {3, 2, {4096, 2}, "far wider"},
};

TEST(RowSink, AnEvenPictureStaysEvenAtEverySize)
{
    for (const SizeCase& c : sizeCases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap p =
            Sink(c.w, c.h, c.target, [](int32_t, int32_t, uint8_t* px) { Set(px, 200, 100, 30, 255); });
        ASSERT_TRUE(p);
        // A target width of 0 stands for no target, so the case {7, 5, {0, 0}} expects a 7 x 5
        // picture.
        const TargetSize want = c.target.width > 0 ? c.target : TargetSize{c.w, c.h};
        EXPECT_EQ(p->Width(), want.width);
        EXPECT_EQ(p->Height(), want.height);
        EXPECT_EQ(p->Format(), PF_RGBA8888);
        // Samples about eight places a side: a height of 512 steps by 73, from 0 to 511. The max
        // keeps the step at 1 for sides under 7, where the division gives 0 and the loop would
        // never end.
        for (int32_t y = 0; y < p->Height(); y += std::max(1, p->Height() / 7))
            for (int32_t x = 0; x < p->Width(); x += std::max(1, p->Width() / 7))
            {
                const uint8_t* px = p->PixelPtr(x, y);
                // Exact equality, with no tolerance: resampling weights that did not add up to one
                // would shift an even colour.
                ASSERT_EQ(px[0], 200);
                ASSERT_EQ(px[1], 100);
                ASSERT_EQ(px[2], 30);
                ASSERT_EQ(px[3], 255);
            }
    }
}

TEST(RowSink, ACopyKeepsEveryPixelAndAReductionAveragesAll)
{
    const auto checker = [](int32_t x, int32_t y, uint8_t* px)
    {
        // Red alternates while green and blue carry x and y, so a moved or swapped pixel shows up
        // in the copy. Alpha 128 beside red 255 also shows up any scaling of colour by alpha.
        const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
        Set(px, v, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128);
    };
    const TPixmap same = Sink(16, 8, {16, 8}, checker);
    ASSERT_TRUE(same);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            uint8_t want[4];
            checker(x, y, want);
            ASSERT_EQ(0, std::memcmp(same->PixelPtr(x, y), want, 4));
        }
    // A fine checkerboard reduced 8 times: every output pixel is its mean grey, not a sample of it.
    const TPixmap small = Sink(256, 256, {32, 32}, checker);
    ASSERT_TRUE(small);
    // Each output pixel covers an 8 x 8 block with 32 pixels of 255 and 32 of 0, a mean of 127.5.
    // The outermost output pixels are left out of the check.
    for (int32_t y = 1; y < 31; ++y)
        for (int32_t x = 1; x < 31; ++x)
            ASSERT_NEAR(small->PixelPtr(x, y)[0], 128, 3) << x << "," << y;
}

TEST(RowSink, QuartersKeepTheirColoursAndPlaces)
{
    const auto quarters = [](int32_t x, int32_t y, uint8_t* px)
    {
        // The edges at 50 and 40 land at 32 and 16 in the 64 x 32 output. The points sampled below
        // lie at least 12 pixels from them, so exact values can be expected.
        const bool right = x >= 50;
        const bool bottom = y >= 40;
        Set(px, !right && !bottom ? 255 : 0, right && !bottom ? 255 : 0, bottom ? 255 : 0, 255);
    };
    const TPixmap p = Sink(100, 80, {64, 32}, quarters);
    ASSERT_TRUE(p);
    const uint8_t* topLeft = p->PixelPtr(4, 4);
    const uint8_t* topRight = p->PixelPtr(60, 4);
    const uint8_t* bottomLeft = p->PixelPtr(4, 28);
    EXPECT_EQ(topLeft[0], 255);
    EXPECT_EQ(topLeft[2], 0);
    EXPECT_EQ(topRight[1], 255);
    EXPECT_EQ(topRight[0], 0);
    EXPECT_EQ(bottomLeft[2], 255);
    EXPECT_EQ(bottomLeft[0], 0);
}

TEST(RowSink, GivesNothingUntilEveryRowCame)
{
    RowSink sink({8, 8});
    ASSERT_TRUE(sink.Begin(16, 16));
    std::vector<uint8_t> row(16 * 4, 9);
    // Sends 15 of the 16 rows announced to Begin, one short of a whole picture.
    for (int i = 0; i < 15; ++i)
        sink.Row(row.data());
    EXPECT_FALSE(sink.Finish());
    RowSink zero({8, 8});
    EXPECT_FALSE(zero.Begin(0, 16));
    EXPECT_FALSE(zero.Finish());
}

TEST(RowSink, DecodedSizeTakesTheSmallestScaleThatCovers)
{
    PictureHeader jpeg;
    jpeg.width = 4000;
    jpeg.height = 3000;
    jpeg.scalable = true;
    EXPECT_EQ(DecodedSize(jpeg, {512, 512}).width, 500 * 2) << "1/8 gives 500 x 375: too small; 1/4 covers";
    // 1/8 gives 500 x 375, which covers 256 on both sides.
    EXPECT_EQ(DecodedSize(jpeg, {256, 256}).width, 500);
    // No scale covers 4096, so the full size is used and the decode does not enlarge.
    EXPECT_EQ(DecodedSize(jpeg, {4096, 4096}).width, 4000);
    EXPECT_EQ(DecodedSize(jpeg, {}).height, 3000);
    jpeg.width = 4001;
    // 4001 / 8 is 500.125, hence 501.
    EXPECT_EQ(DecodedSize(jpeg, {256, 256}).width, 501) << "sides round up, as the library does";
    // Same sides and target as the check above, so only the scalable flag can account for the full
    // width.
    PictureHeader png = jpeg;
    png.scalable = false;
    EXPECT_EQ(DecodedSize(png, {256, 256}).width, 4001);
}

} // namespace
} // namespace lumivane::detail
