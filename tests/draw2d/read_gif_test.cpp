// The GIF reader: the first frame at its own size, transparency, interlacing, colour maps, and hostile
// files that must be sized without decoding or refused.
#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumivane
{
namespace
{

using namespace readertest;
using test::GifOptions;

// Builds GIF files in memory, intact or damaged, and checks what the header read and the decode
// make of them. This pair of functions is what `ReadThrough` is given in the tests that want
// pixels; tests about stated sizes call the header read alone. Valid files come from the test
// encoder, while damaged ones start as a plain file whose bytes are cut, cleared or moved at fixed
// offsets. Those offsets rest on the GIF layout: 13 bytes of signature and screen descriptor, then
// the global colour table, then the frame.
constexpr Reader gif{detail::ReadGifHeader, detail::DecodeGif};

// The quarter picture with its right column cleared (alpha 0).
test::TestPicture ClearRightColumn(test::TestPicture p)
{
    // Only alpha is cleared and the colour bytes stay, so the picture has to be encoded with the
    // transparent option for the column to vanish.
    for (int32_t y = 0; y < p.height; ++y)
        p.At(p.width - 1, y)[3] = 0;
    return p;
}

// The global colour table moved after the image descriptor as the frame's local one.
test::Bytes WithLocalMap(const test::Bytes& file)
{
    // Byte 10 packs the table's presence in bit 7 and its size in the low three bits.
    const uint8_t flags = file[10];
    // A size field of n means 2^(n+1) entries of three bytes: 7 gives 3 << 8 = 768 bytes, 0 gives
    // 6.
    const std::size_t tableBytes = std::size_t{3} << ((flags & 7) + 1);
    test::Bytes out(file.begin(), file.begin() + 13);
    // Clearing bit 7 says that no global table follows, which has to agree with leaving its bytes
    // out below.
    out[10] = static_cast<uint8_t>(flags & 0x7F);
    std::size_t at = 13 + tableBytes;
    // Extensions (the graphic control block) stay where they were.
    while (file[at] == 0x21)
    {
        // Skips the introducer and the label to the first sub-block length. A graphic control
        // block holds a 4 there, so one step of 4 + 1 lands on the zero that ends the extension.
        std::size_t end = at + 2;
        while (file[end] != 0)
            end += file[end] + std::size_t{1};
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(end + 1));
        at = end + 1;
    }
    // The image descriptor is ten bytes, separator included, and its last byte holds the frame's
    // own flags.
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + 10));
    // Bit 7 announces the local table and the low bits repeat the old size. The bits are added
    // with OR so that an interlace flag already set survives.
    out[out.size() - 1] = static_cast<uint8_t>(out.back() | 0x80 | (flags & 7));
    // A local table sits between the descriptor and the LZW code size, so it goes in before the
    // rest of the file.
    out.insert(out.end(), file.begin() + 13, file.begin() + static_cast<std::ptrdiff_t>(13 + tableBytes));
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 10), file.end());
    return out;
}

struct VariantCase
{
    GifOptions options;
    // Goes together with the transparent option: the picture is cleared before it is encoded, and
    // the right column is then expected to be empty.
    bool clearColumn;
    bool localMap;
    const char* why;
};
const VariantCase variantCases[] = {
    {{}, false, false, "one frame, a global colour table"},
    {{.transparent = true}, true, false, "a transparent index from the graphic control block"},
    {{.interlaced = true}, false, false, "an interlaced frame, handed on in display order"},
    {{.transparent = true, .interlaced = true}, true, false, "interlaced and transparent"},
    {{.screenWidth = 200, .screenHeight = 100, .left = 30, .top = 20},
     false,
     false,
     "a screen larger than the frame: the frame shows at its own size"},
    {{}, false, true, "a local colour table and no global one"},
};

TEST(GifReader, ReadsEveryVariantAtTheFramesSize)
{
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        test::TestPicture picture = test::QuarterPicture(24, 13);
        // This has to come before encoding, since the encoder sees transparency only through the
        // picture's alpha.
        if (c.clearColumn)
            picture = ClearRightColumn(picture);
        test::Bytes file = test::EncodeGif(picture, c.options);
        ASSERT_FALSE(file.empty());
        if (c.localMap)
            file = WithLocalMap(file);
        const std::optional<detail::PictureHeader> header = detail::ReadGifHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 24);
        EXPECT_EQ(header->height, 13);
        // The declared area is the larger of the screen and the frame's far edge. With the frame
        // at (30, 20) the edge is 54 x 33, so the 200 x 100 screen wins and 20000 pixels are
        // declared for a 312-pixel frame.
        const int64_t screenW = std::max(c.options.screenWidth, c.options.left + 24);
        const int64_t screenH = std::max(c.options.screenHeight, c.options.top + 13);
        EXPECT_EQ(header->declaredPixels, screenW * screenH);
        const TPixmap p = ReadThrough(gif, file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 24);
        EXPECT_EQ(p->Height(), 13);
        EXPECT_TRUE(ShowsQuarters(p, 0));
        EXPECT_TRUE(PixelNear(p, 23, 0, c.clearColumn ? Rgba{0, 0, 0, 0} : green, 0));
        // Column 22 is the last one left uncleared, so this pixel shows that transparency did not
        // spread beyond column 23.
        EXPECT_TRUE(PixelNear(p, 22, 12, white, 0));
    }
}

// Every row a colour of its own: a frame whose interlaced passes were put back in the wrong order, or
// whose rows were shifted by one, shows other colours.
TEST(GifReader, PutsEveryInterlacedRowInItsPlace)
{
    // Interlaced rows come in four passes: from 0 by 8, from 4 by 8, from 2 by 4, from 1 by 2.
    // Height 1 leaves three passes empty, 2 leaves the middle two empty, and 9 is the first height
    // whose opening pass has a second row.
    for (const int32_t height : {1, 2, 5, 8, 9, 17, 30})
    {
        SCOPED_TRACE(height);
        test::TestPicture picture = test::SolidPicture(3, height, 0, 0, 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < 3; ++x)
            {
                // The steps of 8 fit a byte up to row 31; the tallest picture ends at row 29 with
                // 232.
                picture.At(x, y)[0] = static_cast<uint8_t>(y * 8);
                picture.At(x, y)[1] = static_cast<uint8_t>(255 - y * 8);
            }
        const TPixmap p = ReadThrough(gif, test::EncodeGif(picture, {.interlaced = true}));
        ASSERT_TRUE(p);
        for (int32_t y = 0; y < height; ++y)
            ASSERT_TRUE(PixelNear(p, 1, y, {y * 8, 255 - y * 8, 0, 255}, 0));
    }
}

TEST(GifReader, QuantisesMoreThan256Colours)
{
    const test::TestPicture picture = test::GradientPicture(40, 30);
    const TPixmap p = ReadThrough(gif, test::EncodeGif(picture));
    ASSERT_TRUE(p);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{39, 29}, std::pair{20, 15}})
    {
        const uint8_t* want = picture.At(x, y);
        // Reducing the colours to a palette moves them, so a channel may be off by up to 26 here,
        // where pictures of few colours must match exactly.
        EXPECT_TRUE(PixelNear(p, x, y, {want[0], want[1], want[2], 255}, 26));
    }
}

TEST(GifReader, BringsTheFrameToTheTarget)
{
    // Both sides shrink by four, so the quarter edges at 32 and 16 fall on output column 8 and row
    // 4, between pixels.
    const TPixmap p = ReadThrough(gif, test::EncodeGif(test::QuarterPicture(64, 32)), {16, 8});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Width(), 16);
    EXPECT_EQ(p->Height(), 8);
    EXPECT_TRUE(ShowsQuarters(p, 2));
}

TEST(GifReader, StatesTheInterlacedFrameItHolds)
{
    const test::TestPicture picture = test::QuarterPicture(300, 200);
    const std::optional<detail::PictureHeader> plain = detail::ReadGifHeader(test::EncodeGif(picture));
    const std::optional<detail::PictureHeader> interlaced =
        detail::ReadGifHeader(test::EncodeGif(picture, {.interlaced = true}));
    ASSERT_TRUE(plain && interlaced);
    // Interlaced rows arrive out of display order and have to be kept until they can be handed on
    // in order. That takes at least a byte a pixel, 60000 here, on top of what the plain frame
    // needs.
    EXPECT_GE(interlaced->readerBytes - plain->readerBytes, 300 * 200);
}

TEST(GifReader, GivesUpWhenCancelled)
{
    const test::Bytes file = test::EncodeGif(test::QuarterPicture(16, 16));
    // The same file has to read without a stop request, or the refusals below would prove nothing
    // about cancelling.
    EXPECT_TRUE(ReadThrough(gif, file));
    EXPECT_FALSE(ReadThrough(gif, file, {}, Stopped()));
    EXPECT_FALSE(
        ReadThrough(gif, test::EncodeGif(test::QuarterPicture(16, 16), {.interlaced = true}), {}, Stopped()));
}

// Sized only: each declares more than the pixel cap, found without decoding a pixel.
struct SizedCase
{
    hostile::GifFrame frame;
    int64_t declared;
    const char* why;
};
// The products are taken in 64 bits because they do not fit 32-bit signed arithmetic: 65536 x
// 65536 is 2^32. The second case gets its 65536 from the offset 65535 plus one pixel of width.
const SizedCase sizedCases[] = {
    {{10, 10, 0, 0, 40000, 40000, 70000},
     int64_t{40000} * 40000,
     "a 40000 x 40000 frame behind 70 KB of comment"},
    {{10, 10, 65535, 65535, 1, 1, 0}, int64_t{65536} * 65536, "a one-pixel frame placed 65535 pixels out"},
    {{65535, 65535, 0, 0, 1, 1, 0}, int64_t{65535} * 65535, "a huge screen around one pixel"},
};

TEST(GifReader, SizesHostileFramesForThePixelCap)
{
    for (const SizedCase& c : sizedCases)
    {
        SCOPED_TRACE(c.why);
        const std::optional<detail::PictureHeader> header = detail::ReadGifHeader(hostile::Gif(c.frame));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->declaredPixels, c.declared);
        EXPECT_GT(header->declaredPixels, maxPicturePixels);
        // The width stays the frame's own even where the screen is what makes the file too large:
        // 1 in the last two cases.
        EXPECT_EQ(header->width, static_cast<int32_t>(c.frame.w));
    }
}

test::Bytes Cut(test::Bytes b, std::size_t keep)
{
    // `keep` must not exceed the file's size, since resize would then pad with zeros instead of
    // cutting.
    b.resize(keep);
    return b;
}

test::Bytes ZeroWidth(test::Bytes b)
{
    // The descriptor starts at 13 + 768 = 781; after its separator and two 16-bit offsets, the
    // width is bytes 5 and 6.
    b[13 + 768 + 5] = 0;
    b[13 + 768 + 6] = 0;
    return b;
}

test::Bytes WithoutColourMap()
{
    test::Bytes file = hostile::Gif(hostile::GifFrame{16, 16, 0, 0, 16, 16, 0, true});
    file[10] = 0;                                           // no global table
    // The flag and the bytes have to go together: with only the flag cleared, the table's first
    // byte would be taken for the start of a block.
    file.erase(file.begin() + 13, file.begin() + 13 + 768); // and its bytes gone
    return file;
}

TEST(GifReader, RefusesBrokenFiles)
{
    const test::Bytes good = hostile::Gif(hostile::GifFrame{40, 40, 0, 0, 40, 40, 0, true});
    // The undamaged file has to read, so that each refusal below comes from the damage done to it.
    ASSERT_TRUE(ReadThrough(gif, good));
    const std::size_t frameAt = 13 + 768;
    struct Case
    {
        test::Bytes file;
        const char* why;
    };
    const Case cases[] = {
        {Cut(good, good.size() / 2), "LZW data cut in the middle"},
        {Cut(good, good.size() - 40), "LZW data cut near its end"},
        {Cut(good, frameAt + 12), "cut right after the frame's descriptor"},
        {Cut(good, frameAt + 5), "cut inside the frame's descriptor"},
        {Cut(good, 12), "cut inside the screen descriptor"},
        {Cut(good, 500), "cut inside the colour table"},
        {WithoutColourMap(), "no colour table at all"},
        {ZeroWidth(good), "a frame of width 0"},
        {hostile::Gif(hostile::GifFrame{16, 16, 0, 0, 16, 16, 70000}),
         "a frame whose one pixel does not fill it"},
        {test::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "no frame before the trailer"},
        {test::Bytes{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0},
         "not a GIF signature"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ReadThrough(gif, c.file));
    }
}

// An LZW stream may produce indexes past a short colour table: they show black, nothing is read past
// the table.
TEST(GifReader, ShowsIndexesPastTheColourTableBlack)
{
    test::Bytes file = hostile::Gif(hostile::GifFrame{16, 1, 0, 0, 16, 1, 0, true});
    // A 2-entry table (white, white) instead of 256 greys; the frame's indexes run 0..15.
    test::Bytes shortTable(file.begin(), file.begin() + 13);
    // Bit 7 with a size field of 0 announces two entries, which are the six bytes that follow.
    shortTable[10] = 0x80;
    shortTable.insert(shortTable.end(), {255, 255, 255, 255, 255, 255});
    shortTable.insert(shortTable.end(), file.begin() + 13 + 768, file.end());
    const TPixmap p = ReadThrough(gif, shortTable);
    ASSERT_TRUE(p);
    // Index 1 is the last the table holds and index 2 the first past it, so these two pixels pin
    // the boundary exactly.
    EXPECT_TRUE(PixelNear(p, 1, 0, white, 0));
    EXPECT_TRUE(PixelNear(p, 2, 0, {0, 0, 0, 255}, 0));
    EXPECT_TRUE(PixelNear(p, 15, 0, {0, 0, 0, 255}, 0));
}

} // namespace
} // namespace lumivane
