// Pixmaps: formats, conversion, windows, masks, filtered resizing, memory outside the figure.

#include "platform/scene/pixmap.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumivane
{
namespace
{

// One row of the conversion table: a pixel's source bytes in memory order and the four RGBA bytes
// that the conversion must give. The test copies BytesPerPixel() bytes, so for narrower formats
// the trailing zeros in bytes are padding that never reaches the pixmap.
struct ConvertCase
{
    int32_t from;
    uint8_t bytes[4];
    uint8_t wantRgba[4];
    const char* why;
};

constexpr ConvertCase convertCases[] = {
    {PF_BGRA8888, {10, 20, 30, 40}, {30, 20, 10, 40}, "BGRA swaps red and blue"},
    {PF_RGBA8888, {10, 20, 30, 40}, {10, 20, 30, 40}, "RGBA stays"},
    {PF_RGB888, {10, 20, 30, 0}, {10, 20, 30, 255}, "no alpha becomes opaque"},
    {PF_BGR888, {10, 20, 30, 0}, {30, 20, 10, 255}, "BGR swaps and becomes opaque"},
    {PF_A8, {77, 0, 0, 0}, {255, 255, 255, 77}, "alpha only becomes white with that alpha"},
    {PF_I8, {99, 0, 0, 0}, {99, 99, 99, 255}, "grey spreads to every channel"},
};

TEST(Pixmap, ConvertsEveryFormatToRgba)
{
    for (const ConvertCase& c : convertCases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap p = CreatePixmap(3, 2, c.from);
        ASSERT_NE(p, nullptr);
        // PixelPtr does the row arithmetic, so the fill holds whether or not a format pads its
        // rows.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                std::memcpy(p->PixelPtr(x, y), c.bytes, static_cast<size_t>(p->BytesPerPixel()));
        const TPixmap rgba = ConvertPixmap(p, PF_RGBA8888);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(rgba->Format(), PF_RGBA8888);
        // Three pixels of four bytes make 12, so the converted rows are packed without padding.
        EXPECT_EQ(rgba->Pitch(), 12);
        // The last pixel of the last row is compared, so a conversion that stops early or steps
        // its rows wrongly shows up here.
        EXPECT_EQ(std::memcmp(rgba->PixelPtr(2, 1), c.wantRgba, 4), 0);
        // And back again, where the format can hold it.
        if (c.from != PF_A8 && c.from != PF_I8)
        {
            const TPixmap back = ConvertPixmap(rgba, c.from);
            const bool hasAlpha = FormatHasAlpha(c.from);
            // Without alpha, three bytes are compared because the fourth already belongs to pixel
            // (2, 1): for RGB888 it holds 10, not the padding 0 of the table.
            EXPECT_EQ(std::memcmp(back->PixelPtr(1, 1), c.bytes, static_cast<size_t>(hasAlpha ? 4 : 3)), 0);
        }
    }
}

TEST(Pixmap, ReadAndWritePixelUseArgb)
{
    const TPixmap p = CreatePixmap(2, 2, PF_BGRA8888);
    // The colour argument is ARGB whatever the memory layout: alpha 0x80, red 0x11, green 0x22,
    // blue 0x33, which BGRA stores as 33 22 11 80.
    WritePixel(p, 1, 0, 0x80112233u);
    const uint8_t* px = p->PixelPtr(1, 0);
    EXPECT_EQ(px[0], 0x33); // blue first in BGRA
    EXPECT_EQ(px[2], 0x11);
    EXPECT_EQ(px[3], 0x80);
    EXPECT_EQ(ReadPixel(p, 1, 0), 0x80112233u);
    // Outside reads give 0, which a caller cannot tell from a stored transparent black.
    EXPECT_EQ(ReadPixel(p, 5, 0), 0u); // outside
    WritePixel(p, -1, 0, 0xFFFFFFFFu); // outside: ignored
    EXPECT_EQ(ReadPixel(nullptr, 0, 0), 0u);
}

TEST(Pixmap, WindowSharesPixelsAndPitchAndIsClipped)
{
    const TPixmap p = CreatePixmap(8, 8, PF_RGBA8888);
    ClearPixels(p, 0xFF000000u);
    const TPixmap w = p->Window(4, 2, 2, 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Width(), 2);
    EXPECT_EQ(w->Height(), 3);
    // Stepping down one row of the window has to skip the parent's whole row of eight pixels, not
    // the window's two.
    EXPECT_EQ(w->Pitch(), p->Pitch());
    // Window pixel (1, 2) is parent pixel (4 + 1, 2 + 2) = (5, 4), so the write must be visible
    // there.
    WritePixel(w, 1, 2, 0xFFABCDEFu);
    EXPECT_EQ(ReadPixel(p, 5, 4), 0xFFABCDEFu);

    // Starting at 6 in a pixmap of 8 leaves two columns and two rows of the ten asked for.
    const TPixmap clipped = PixmapWindow(p, 6, 6, 10, 10);
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->Width(), 2);
    EXPECT_EQ(clipped->Height(), 2);
    // Column 8 is one past the last, so clipping leaves nothing and the result is null rather than
    // an empty window.
    EXPECT_EQ(PixmapWindow(p, 8, 0, 1, 1), nullptr);
    EXPECT_EQ(PixmapWindow(p, 0, 0, 0, 4), nullptr);
    // Position plus size overflows int32_t here; a clip that let the sum wrap could accept the
    // window.
    EXPECT_EQ(PixmapWindow(p, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), nullptr);

    // The view keeps the pixels alive after the source handle is gone.
    TPixmap source = CreatePixmap(4, 4, PF_RGBA8888);
    ClearPixels(source, 0xFF102030u);
    const TPixmap view = source->Window(1, 1, 2, 2);
    source.reset();
    // View pixel (1, 1) is source pixel (2, 2), read after the last named handle to the source was
    // reset.
    EXPECT_EQ(ReadPixel(view, 1, 1), 0xFF102030u);
}

TEST(Pixmap, MaskClearsOnlyExactColourMatches)
{
    const TPixmap p = CreatePixmap(4, 4, PF_RGBA8888);
    ClearPixels(p, 0xFF808080u);
    WritePixel(p, 0, 0, 0xFFFFFFFFu);
    WritePixel(p, 3, 3, 0xFFFFFFFFu);
    WritePixel(p, 1, 0, 0xFFFEFFFFu); // (254, 255, 255): not an exact match
    WritePixel(p, 2, 2, 0x40808080u); // partial alpha elsewhere is kept
    const TPixmap masked = MaskPixmap(p, 255, 255, 255);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(ReadPixel(masked, 0, 0) >> 24, 0u);
    EXPECT_EQ(ReadPixel(masked, 3, 3) >> 24, 0u);
    // Red is one step off the key, which is enough to keep the pixel opaque.
    EXPECT_EQ(ReadPixel(masked, 1, 0) >> 24, 255u);
    EXPECT_EQ(ReadPixel(masked, 2, 2) >> 24, 0x40u);
    EXPECT_EQ(ReadPixel(p, 0, 0) >> 24, 255u); // the source is not changed
}

TEST(Pixmap, ResizeFiltersHalvingAveragesPairs)
{
    const TPixmap p = CreatePixmap(4, 2, PF_RGBA8888);
    WritePixel(p, 0, 0, 0xFF000000u);
    WritePixel(p, 1, 0, 0xFF640000u); // red 100
    WritePixel(p, 0, 1, 0xFFC80000u); // red 200
    WritePixel(p, 1, 1, 0xFF000000u);
    WritePixel(p, 2, 0, 0xFF00FF00u);
    WritePixel(p, 3, 0, 0xFF00FF00u);
    WritePixel(p, 2, 1, 0xFF00FF00u);
    WritePixel(p, 3, 1, 0xFF00FF00u);
    const TPixmap half = ResizePixmap(p, 2, 1);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(ReadPixel(half, 0, 0), 0xFF4B0000u); // (0 + 100 + 200 + 0) / 4 = 75
    // The right 2 x 2 block is pure green, so any red here would mean the filter reached across
    // the block border.
    EXPECT_EQ(ReadPixel(half, 1, 0), 0xFF00FF00u);

    // Growing interpolates between neighbours and keeps the edges.
    const TPixmap row = CreatePixmap(2, 1, PF_RGBA8888);
    WritePixel(row, 0, 0, 0xFF000000u);
    WritePixel(row, 1, 0, 0xFFFF0000u);
    const TPixmap wide = ResizePixmap(row, 4, 1);
    EXPECT_EQ(ReadPixel(wide, 0, 0), 0xFF000000u);
    EXPECT_EQ(ReadPixel(wide, 3, 0), 0xFFFF0000u);
    // Sampling at pixel centres puts pixel 1 at 1.5 * 2 / 4 - 0.5 = 0.25 of the way from black to
    // red, about 64. The bounds allow for rounding but reject a plain copy of the left pixel,
    // which would be 0.
    const uint32_t inner = ReadPixel(wide, 1, 0) >> 16 & 0xFF;
    EXPECT_GT(inner, 0u);
    EXPECT_LT(inner, 128u);

    // A window resizes from its own pixels, in the source's format.
    const TPixmap bgra = CreatePixmap(4, 4, PF_BGRA8888);
    ClearPixels(bgra, 0xFF0000FFu);
    WritePixel(bgra, 2, 2, 0xFFFF0000u);
    // The one-pixel window covers the red pixel, and its neighbours in the parent are blue. A
    // filter that read past the window's edge would mix blue into the result.
    const TPixmap one = ResizePixmap(bgra->Window(2, 2, 1, 1), 2, 2);
    EXPECT_EQ(one->Format(), PF_BGRA8888);
    EXPECT_EQ(ReadPixel(one, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(ResizePixmap(p, 0, 4), nullptr);
}

TEST(Pixmap, RejectsBadSizesAndFormats)
{
    EXPECT_EQ(CreatePixmap(0, 4, PF_RGBA8888), nullptr);
    EXPECT_EQ(CreatePixmap(4, -1, PF_RGBA8888), nullptr);
    EXPECT_EQ(CreatePixmap(4, 4, 99), nullptr);
    // In 32 bits 65536 * 65536 wraps to 0, so the size has to be computed wider before it can be
    // refused.
    EXPECT_EQ(CreatePixmap(65536, 65536, PF_RGBA8888), nullptr); // 16 GiB
    EXPECT_EQ(ConvertPixmap(nullptr, PF_RGBA8888), nullptr);
    // The A8 source is valid, so the null result comes from the unknown target format alone.
    EXPECT_EQ(ConvertPixmap(CreatePixmap(1, 1, PF_A8), 42), nullptr);
    EXPECT_EQ(PixmapWidth(nullptr), 0);
}

TEST(Pixmap, PixelMemoryStaysOutsideTheAllocatedFigure)
{
    const int64_t before = AllocatedBytes();
    TPixmap big = CreatePixmap(1024, 1024, PF_RGBA8888);
    ASSERT_NE(big, nullptr);
    TPixmap converted = ConvertPixmap(big, PF_BGRA8888);
    TPixmap resized = ResizePixmap(big, 512, 512);
    // The three pixmaps hold 4 + 4 + 1 MiB of pixels and are still alive here, so counted pixel
    // memory would exceed the bound by far. The 4096 bytes leave room for the small objects that
    // manage them.
    EXPECT_LT(AllocatedBytes() - before, 4096);
}

} // namespace
} // namespace lumivane
