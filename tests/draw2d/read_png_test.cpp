// The PNG reader: every colour type, depth and interlace, transparency, cancelling, and chunks crafted
// to exhaust memory.
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lumivane
{
namespace
{

using readertest::PixelNear;
using readertest::ReadThrough;
using readertest::ShowsQuarters;
using test::Bytes;
using test::PngColour;
using test::PngOptions;

TPixmap Decode(const Bytes& file, detail::TargetSize target = {})
{
    return ReadThrough({detail::ReadPngHeader, detail::DecodePng}, file, target);
}

struct VariantCase
{
    PngOptions options;
    bool grey;
    const char* why;
};
const VariantCase variantCases[] = {
    {{}, false, "8-bit RGB"},
    {{.colour = PngColour::Rgba}, false, "8-bit RGBA"},
    {{.colour = PngColour::Rgb, .bitDepth = 16}, false, "16-bit RGB"},
    {{.colour = PngColour::Rgba, .bitDepth = 16}, false, "16-bit RGBA"},
    {{.colour = PngColour::Grey}, true, "8-bit grey"},
    {{.colour = PngColour::Grey, .bitDepth = 16}, true, "16-bit grey"},
    {{.colour = PngColour::GreyAlpha}, true, "grey with alpha"},
    {{.colour = PngColour::Palette}, false, "palette"},
    {{.colour = PngColour::Palette, .bitDepth = 4}, false, "4-bit palette"},
    {{.colour = PngColour::Rgb, .interlaced = true}, false, "Adam7 interlaced"},
    {{.colour = PngColour::Rgba, .bitDepth = 16, .interlaced = true}, false, "interlaced 16-bit RGBA"},
};

TEST(PngReader, EveryVariantLoadsWithItsColours)
{
    const test::TestPicture quarters = test::QuarterPicture(40, 30);
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        const Bytes file = test::EncodePng(quarters, c.options);
        const auto header = detail::ReadPngHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 40);
        EXPECT_EQ(header->height, 30);
        EXPECT_FALSE(header->scalable);
        const TPixmap p = Decode(file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 40);
        EXPECT_EQ(p->Height(), 30);
        EXPECT_TRUE(ShowsQuarters(p, 2, c.grey));
        // Reduced while it is read, the colours stay.
        EXPECT_TRUE(ShowsQuarters(Decode(file, {16, 8}), 2, c.grey));
    }
}

TEST(PngReader, TransparencyBecomesAlpha)
{
    test::TestPicture picture = test::QuarterPicture(16, 16);
    for (int32_t x = 0; x < 8; ++x)
        picture.At(x, 0)[3] = 0;
    struct Case
    {
        PngOptions options;
        const char* why;
    };
    const Case cases[] = {
        {{.colour = PngColour::Rgba}, "an alpha channel"},
        {{.colour = PngColour::Palette, .transparency = true}, "palette alphas in tRNS"},
        {{.colour = PngColour::Rgb, .transparency = true}, "the colour of pixel (0, 0) in tRNS"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap p = Decode(test::EncodePng(picture, c.options));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->PixelPtr(0, 0)[3], 0);
        EXPECT_TRUE(PixelNear(p, 12, 12, {255, 255, 255, 255}, 0)) << "white stays opaque";
    }
}

TEST(PngReader, ACancelledDecodeStops)
{
    const Bytes file = test::EncodePng(test::GradientPicture(64, 64));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(ReadThrough({detail::ReadPngHeader, detail::DecodePng}, file, {}, stop.get_token()));
}

// A PNG chunk (length, type, data, CRC) inserted after the header chunk.
Bytes WithChunkAfterHeader(const Bytes& png, const char* type, uint32_t declaredLength, const Bytes& data)
{
    constexpr std::size_t afterHeader = 8 + 25; // signature, IHDR
    Bytes out;
    out.reserve(png.size() + 8 + data.size());
    out.insert(out.end(), png.begin(), png.begin() + afterHeader);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(declaredLength >> shift));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(type[i]));
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

TEST(PngReader, AncillaryChunksAreNeverHeld)
{
    const Bytes png = test::EncodePng(test::QuarterPicture(32, 32));
    // An iTXt chunk claiming 1.75 GB in a file of a few KB: the old reader allocated it during the
    // header read. Skipped unread, it runs into the end of the file, which makes the file unreadable.
    const Bytes itxt = WithChunkAfterHeader(png, "iTXt", 0x68000000u, Bytes(2000, 'x'));
    EXPECT_FALSE(detail::ReadPngHeader(itxt));
    // A complete text chunk with a bad CRC, an unknown private chunk and an eXIf chunk: all skipped.
    for (const char* type : {"tEXt", "prVt", "eXIf", "iCCP", "zTXt"})
    {
        SCOPED_TRACE(type);
        Bytes data(64 + 4, 'a');
        std::fill(data.end() - 4, data.end(), uint8_t{0}); // the CRC
        const TPixmap p = Decode(WithChunkAfterHeader(png, type, 64, data));
        ASSERT_TRUE(p);
        EXPECT_TRUE(ShowsQuarters(p, 0));
    }
    // Cut short: nothing crashes; a file cut after its last picture data may still show (the chunks
    // after it are never read).
    for (std::size_t keep = 0; keep < png.size(); keep += png.size() / 10)
    {
        const TPixmap p = Decode(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep)));
        if (p)
        {
            EXPECT_TRUE(ShowsQuarters(p, 0));
        }
    }
}

} // namespace
} // namespace lumivane
