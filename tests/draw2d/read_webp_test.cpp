// The WebP reader: lossy and lossless, with and without alpha, an animation's first frame, scaling while
// decoding, and broken or hostile files.
#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumivane
{
namespace
{

using namespace readertest;
using test::WebpOptions;

constexpr Reader webp{detail::ReadWebpHeader, detail::DecodeWebp};

// The quarter picture with its last column clear (alpha 0).
test::TestPicture WithAlpha(test::TestPicture p)
{
    for (int32_t y = 0; y < p.height; ++y)
        p.At(p.width - 1, y)[3] = 0;
    return p;
}

struct VariantCase
{
    WebpOptions options;
    bool alpha;
    int tolerance;
    const char* why;
};
const VariantCase variantCases[] = {
    {{.lossless = false}, false, 12, "lossy"},
    {{.lossless = true}, false, 0, "lossless"},
    {{.lossless = false}, true, 12, "lossy with an alpha chunk"},
    {{.lossless = true}, true, 0, "lossless with alpha"},
    {{.lossless = false, .keepAlpha = false}, false, 12, "lossy, the picture's alpha dropped"},
};

TEST(WebpReader, ReadsEveryVariant)
{
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        const test::TestPicture picture = WithAlpha(test::QuarterPicture(48, 32));
        const test::Bytes file =
            test::EncodeWebp(c.alpha ? picture : test::QuarterPicture(48, 32), c.options);
        ASSERT_FALSE(file.empty());
        const std::optional<detail::PictureHeader> header = detail::ReadWebpHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 48);
        EXPECT_EQ(header->height, 32);
        EXPECT_EQ(header->declaredPixels, 48 * 32);
        const TPixmap p = ReadThrough(webp, file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 48);
        EXPECT_EQ(p->Height(), 32);
        EXPECT_TRUE(ShowsQuarters(p, c.tolerance));
        // The colour under a clear pixel is the encoder's to choose; only its alpha is checked.
        if (c.alpha)
            EXPECT_EQ(p->PixelPtr(47, 4)[3], 0);
        else
            EXPECT_TRUE(PixelNear(p, 47, 4, green, c.tolerance));
        EXPECT_EQ(p->PixelPtr(46, 4)[3], 255);
    }
}

// The simple file's image chunks (ALPH, VP8 or VP8L), for a frame of an animation.
test::Bytes ImageChunks(const test::Bytes& simple)
{
    test::Bytes chunks;
    for (std::size_t at = 12; at + 8 <= simple.size();)
    {
        const uint32_t size =
            static_cast<uint32_t>(simple[at + 4]) | (static_cast<uint32_t>(simple[at + 5]) << 8) |
            (static_cast<uint32_t>(simple[at + 6]) << 16) | (static_cast<uint32_t>(simple[at + 7]) << 24);
        const std::size_t next = at + 8 + size + (size & 1u);
        if (std::memcmp(&simple[at], "VP8X", 4) != 0)
            chunks.insert(chunks.end(), simple.begin() + static_cast<std::ptrdiff_t>(at),
                          simple.begin() + static_cast<std::ptrdiff_t>(next));
        at = next;
    }
    return chunks;
}

struct Frame
{
    test::TestPicture picture;
    uint32_t x = 0, y = 0; // even
    WebpOptions options;
};

// An animation on a canvas of w x h, its frames placed at their offsets.
test::Bytes Animation(uint32_t w, uint32_t h, const std::vector<Frame>& frames)
{
    test::Bytes vp8x = {0x02 | 0x10, 0, 0, 0};
    hostile::PutLe24(vp8x, w - 1);
    hostile::PutLe24(vp8x, h - 1);
    test::Bytes chunks;
    hostile::RiffChunk(chunks, "VP8X", vp8x);
    hostile::RiffChunk(chunks, "ANIM", {0, 0, 0, 0, 0, 0});
    for (const Frame& f : frames)
    {
        test::Bytes anmf;
        hostile::PutLe24(anmf, f.x / 2);
        hostile::PutLe24(anmf, f.y / 2);
        hostile::PutLe24(anmf, static_cast<uint32_t>(f.picture.width - 1));
        hostile::PutLe24(anmf, static_cast<uint32_t>(f.picture.height - 1));
        hostile::PutLe24(anmf, 100);
        anmf.push_back(0);
        const test::Bytes image = ImageChunks(test::EncodeWebp(f.picture, f.options));
        anmf.insert(anmf.end(), image.begin(), image.end());
        hostile::RiffChunk(chunks, "ANMF", anmf);
    }
    return hostile::Riff(chunks);
}

TEST(WebpReader, ShowsAnAnimationsFirstFrameAtItsOwnSize)
{
    struct Case
    {
        WebpOptions options;
        int tolerance;
        const char* why;
    };
    const Case cases[] = {
        {{.lossless = true}, 0, "lossless frames"},
        {{.lossless = false}, 12, "lossy frames with alpha chunks"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const test::Bytes file = Animation(100, 80,
                                           {{WithAlpha(test::QuarterPicture(40, 20)), 10, 6, c.options},
                                            {test::SolidPicture(100, 80, 9, 9, 9), 0, 0, c.options}});
        const std::optional<detail::PictureHeader> header = detail::ReadWebpHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 40);
        EXPECT_EQ(header->height, 20);
        EXPECT_EQ(header->declaredPixels, 100 * 80);
        const TPixmap p = ReadThrough(webp, file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 40);
        EXPECT_EQ(p->Height(), 20);
        EXPECT_TRUE(ShowsQuarters(p, c.tolerance));
        EXPECT_EQ(p->PixelPtr(39, 3)[3], 0);
    }
}

TEST(WebpReader, ScalesToTheTarget)
{
    struct Case
    {
        TargetSize target;
        WebpOptions options;
        const char* why;
    };
    const Case cases[] = {
        {{24, 16}, {.lossless = false}, "lossy reduced while decoding"},
        {{24, 16}, {.lossless = true}, "lossless reduced while decoding"},
        {{96, 20}, {.lossless = true}, "wider than the picture: the sink scales"},
        {{192, 128}, {.lossless = false}, "enlarged by the sink"},
        {{96, 64}, {.lossless = true}, "the picture's own size"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap p =
            ReadThrough(webp, test::EncodeWebp(test::QuarterPicture(96, 64), c.options), c.target);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), c.target.width);
        EXPECT_EQ(p->Height(), c.target.height);
        EXPECT_TRUE(ShowsQuarters(p, 16));
    }
}

// A reduction averages every pixel: a fine checkerboard of black and white comes out mid grey, where
// a decode that only picked pixels would show black or white.
TEST(WebpReader, AReductionAveragesThePixels)
{
    test::TestPicture picture = test::SolidPicture(64, 64, 0, 0, 0);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if ((x + y) % 2 == 0)
                std::fill_n(picture.At(x, y), 3, uint8_t{255});
    const TPixmap p = ReadThrough(webp, test::EncodeWebp(picture, {.lossless = true}), {8, 8});
    ASSERT_TRUE(p);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{7, 7}})
        EXPECT_TRUE(PixelNear(p, x, y, {128, 128, 128, 255}, 8));
}

TEST(WebpReader, GivesUpWhenCancelled)
{
    for (const bool lossless : {false, true})
    {
        const test::Bytes file = test::EncodeWebp(test::QuarterPicture(16, 16), {.lossless = lossless});
        EXPECT_TRUE(ReadThrough(webp, file));
        EXPECT_FALSE(ReadThrough(webp, file, {}, Stopped()));
        EXPECT_FALSE(ReadThrough(webp, file, {8, 8}, Stopped()));
    }
}

TEST(WebpReader, SizesHugeDeclarationsForThePixelCap)
{
    struct Case
    {
        test::Bytes file;
        int64_t declared;
        const char* why;
    };
    const Case cases[] = {
        {hostile::WebpLosslessDeclaring(16384, 16384, 3000), int64_t{16384} * 16384,
         "lossless, 16384 square"},
        {hostile::WebpLossyDeclaring(16383, 16383, 3000), int64_t{16383} * 16383, "lossy, 16383 square"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::optional<detail::PictureHeader> header = detail::ReadWebpHeader(c.file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->declaredPixels, c.declared);
        EXPECT_GT(header->declaredPixels, maxPicturePixels);
    }
}

test::Bytes Cut(test::Bytes b, std::size_t keep)
{
    b.resize(keep);
    return b;
}

// Where a simple file's one bitstream chunk ends (a padding byte may follow).
std::size_t BitstreamEnd(const test::Bytes& simple)
{
    return 20 + (static_cast<std::size_t>(simple[16]) | (static_cast<std::size_t>(simple[17]) << 8) |
                 (static_cast<std::size_t>(simple[18]) << 16));
}

TEST(WebpReader, RefusesBrokenFiles)
{
    const test::Bytes lossy =
        test::EncodeWebp(test::NoisePicture(200, 150, 90, 120, 60), {.lossless = false});
    const test::Bytes lossless =
        test::EncodeWebp(test::NoisePicture(200, 150, 90, 120, 60), {.lossless = true});
    const test::Bytes alpha =
        test::EncodeWebp(WithAlpha(test::NoisePicture(200, 150, 90, 120, 60)), {.lossless = false});
    const test::Bytes animation =
        Animation(64, 64, {{test::NoisePicture(64, 64, 1, 2, 3), 0, 0, {.lossless = true}}});
    ASSERT_TRUE(ReadThrough(webp, lossy));
    ASSERT_TRUE(ReadThrough(webp, lossless));
    ASSERT_TRUE(ReadThrough(webp, alpha));
    ASSERT_TRUE(ReadThrough(webp, animation));
    struct Case
    {
        test::Bytes file;
        const char* why;
    };
    const Case cases[] = {
        {Cut(lossy, lossy.size() / 2), "lossy data cut in the middle"},
        {Cut(lossy, lossy.size() * 9 / 10), "lossy data short of its last tenth"},
        {Cut(lossless, lossless.size() / 2), "lossless data cut in the middle"},
        {Cut(lossless, BitstreamEnd(lossless) - 1), "lossless data short of its last byte"},
        {Cut(alpha, 200), "cut inside the alpha chunk"},
        {Cut(animation, animation.size() / 2), "an animation cut inside its frame"},
        {Cut(lossy, 20), "cut inside the header"},
        {hostile::WebpCanvasDeclaring(60000, 60000, 3000),
         "a canvas of 60000 x 60000 around a small picture"},
        {hostile::WebpCanvasDeclaring(17, 16, 3000), "a canvas one pixel wider than its picture"},
        {hostile::WebpLosslessDeclaring(3000, 3000, 3000),
         "lossless 3000 square over bytes that are not pixels"},
        {hostile::WebpLossyDeclaring(3000, 3000, 3000), "lossy 3000 square over bytes that are not pixels"},
        {test::Bytes(64, 0), "zeros"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ReadThrough(webp, c.file));
        EXPECT_FALSE(ReadThrough(webp, c.file, {16, 16}));
    }
}

// A frame whose placement declares another size than its bitstream: libwebp would decode the
// bitstream's size, not the one the header stated the cost of.
TEST(WebpReader, RefusesAFrameWhoseBitstreamIsAnotherSize)
{
    test::Bytes file = Animation(64, 64, {{test::QuarterPicture(32, 32), 0, 0, {.lossless = true}}});
    // The first frame's width field (after the 12-byte RIFF header, VP8X, ANIM and the ANMF header).
    const std::size_t anmf = 12 + (8 + 10) + (8 + 6) + 8;
    ASSERT_EQ(std::memcmp(&file[anmf - 8], "ANMF", 4), 0);
    file[anmf + 6] = 15; // 16 wide
    EXPECT_FALSE(detail::ReadWebpHeader(file));
}

} // namespace
} // namespace lumivane
