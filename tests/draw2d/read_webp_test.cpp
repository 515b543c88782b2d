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
#include <string>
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

// --- A lossless bitstream written bit by bit ---

struct BitWriter
{
    test::Bytes bytes;
    uint32_t acc = 0;
    int used = 0;

    void Bits(uint32_t v, int n) // least significant bit first, as the format packs its fields
    {
        for (int i = 0; i < n; ++i)
        {
            acc |= ((v >> i) & 1u) << used;
            if (++used == 8)
            {
                bytes.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                used = 0;
            }
        }
    }
    void Code(uint32_t code, int length) // a Huffman code, its most significant bit first
    {
        for (int i = length - 1; i >= 0; --i)
            Bits((code >> i) & 1u, 1);
    }
};

// A Huffman code of one symbol (symbol 0, no bits a use).
void SimpleCode(BitWriter& b)
{
    b.Bits(1, 1);
    b.Bits(0, 1);
    b.Bits(0, 1);
    b.Bits(0, 1);
}

// A Huffman code giving symbols 0..255 eight bits each; for a larger alphabet the rest get none.
void FlatCode(BitWriter& b, bool largerAlphabet)
{
    b.Bits(0, 1);
    b.Bits(12 - 4, 4); // code-length codes up to the one for length 8 (the 12th in the format's order)
    for (int i = 0; i < 12; ++i)
        b.Bits(i == 11 ? 1 : 0, 3);
    if (largerAlphabet)
    {
        b.Bits(1, 1);
        b.Bits(3, 3);       // 8 bits of ...
        b.Bits(256 - 2, 8); // ... a count of 256 code lengths
    }
    else
    {
        b.Bits(0, 1);
    }
}

// A lossless w x h picture whose entropy image (one entry per 4 x 4 pixels) names `groups` different
// groups of Huffman codes, each of five one-symbol codes: about 2.5 bytes a group, and libwebp holds
// tables of about 12 KB for each.
test::Bytes HuffmanGroupBomb(uint32_t w, uint32_t h, uint32_t groups)
{
    BitWriter b;
    b.Bits(0x2F, 8);
    b.Bits(w - 1, 14);
    b.Bits(h - 1, 14);
    b.Bits(0, 1 + 3);   // no alpha, version 0
    b.Bits(0, 1);       // no transform
    b.Bits(0, 1);       // no colour cache
    b.Bits(1, 1);       // an entropy image ...
    b.Bits(0, 3);       // ... of 4 x 4 blocks
    b.Bits(0, 1);       // its own colour cache: none
    FlatCode(b, true);  // green
    FlatCode(b, false); // red
    SimpleCode(b);      // blue
    SimpleCode(b);      // alpha
    SimpleCode(b);      // distance
    const uint32_t entries = ((w + 3) / 4) * ((h + 3) / 4);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint32_t group = i % groups; // red and green name it
        b.Code(group & 0xFF, 8);
        b.Code(group >> 8, 8);
    }
    for (uint32_t i = 0; i < groups * 5; ++i)
        SimpleCode(b);
    b.Bits(0, 7); // flush
    test::Bytes chunks;
    hostile::RiffChunk(chunks, "VP8L", b.bytes);
    return hostile::Riff(chunks);
}

// libwebp holds Huffman tables for every group of codes a lossless bitstream names, which a small file
// can make hundreds of megabytes: the header states them, and the decode stays within that (checked by
// the address space of a child process; not under AddressSanitizer).
TEST(WebpReader, StatesTheHuffmanTablesALosslessPictureCanDemand)
{
    const test::Bytes file = HuffmanGroupBomb(512, 512, 16384);
    ASSERT_LT(file.size(), std::size_t{100} << 10);
    const std::optional<detail::PictureHeader> header = detail::ReadWebpHeader(file);
    ASSERT_TRUE(header);
    const TargetSize target{64, 64};
    const int64_t peak = detail::DecodePeakBytes(*header, target);
    EXPECT_GE(peak, int64_t{16384} * 12 * 1024);
    const hostile::ChildRun run = hostile::RunBounded(
        [&]
        {
            RowSink sink(target);
            const bool decoded = detail::DecodeWebp(file, *header, target, sink, {});
            return std::string(decoded && sink.Finish() ? "decoded" : "refused");
        },
        120, static_cast<std::size_t>(peak) + (std::size_t{32} << 20));
    EXPECT_TRUE(run.finished) << run.how;
    EXPECT_EQ(run.report, "decoded");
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
