// The BMP reader: every header size, depth, compression and row order it takes, alpha, and files whose
// header must be refused before SDL allocates.
#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace lumivane
{
namespace
{

using namespace readertest;
using test::BmpOptions;

// Encodes small pictures in memory, often damages the bytes with SetLe32, Edit or Cut, and checks
// what comes back. Most tests pass this pair to ReadThrough, which reads the header, decodes into
// a RowSink and returns null if either step refuses. A null therefore doesn't say which step
// failed, so tests that care call detail::ReadBmpHeader directly. Colours are judged by PixelNear
// and ShowsQuarters, mostly on a QuarterPicture.
constexpr Reader bmp{detail::ReadBmpHeader, detail::DecodeBmp};

// Overwrites four bytes in place, lowest byte first, as BMP stores its numbers: 8192 (0x2000)
// becomes 00 20 00 00. The caller must keep at + 4 within the buffer, since nothing is checked or
// grown here.
void SetLe32(test::Bytes& b, std::size_t at, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct VariantCase
{
    BmpOptions options;
    const char* why;
};
// Fields a row doesn't name keep the defaults of BmpOptions. Designated initialisers have to
// follow the order in which that struct declares its members.
const VariantCase variantCases[] = {
    {{.bitsPerPixel = 24, .infoHeaderSize = 12}, "the OS/2 core header, 24 bits"},
    {{.bitsPerPixel = 8, .infoHeaderSize = 12}, "the core header with a 3-byte palette"},
    {{.bitsPerPixel = 4, .infoHeaderSize = 12}, "the core header, 4 bits"},
    {{.bitsPerPixel = 24}, "the Windows header, 24 bits"},
    {{.bitsPerPixel = 24, .topDown = true}, "rows top-down"},
    {{.bitsPerPixel = 8}, "256 colours"},
    {{.bitsPerPixel = 8, .topDown = true}, "256 colours top-down"},
    {{.bitsPerPixel = 4}, "16 colours"},
    {{.bitsPerPixel = 8, .rle = true}, "run lengths of 8 bits"},
    {{.bitsPerPixel = 4, .rle = true}, "run lengths of 4 bits"},
    {{.bitsPerPixel = 16}, "5-5-5"},
    {{.bitsPerPixel = 16, .bitFields = true}, "5-6-5 by bit fields after the header"},
    {{.bitsPerPixel = 32}, "32 bits"},
    {{.bitsPerPixel = 32, .bitFields = true}, "32 bits in R, G, B, A order by bit fields"},
    {{.bitsPerPixel = 16, .infoHeaderSize = 52, .bitFields = true}, "V2: masks in the header"},
    {{.bitsPerPixel = 32, .infoHeaderSize = 56, .bitFields = true}, "V3: an alpha mask too"},
    {{.bitsPerPixel = 24, .infoHeaderSize = 108}, "V4, 24 bits"},
    {{.bitsPerPixel = 32, .infoHeaderSize = 108, .bitFields = true}, "V4 with masks"},
    {{.bitsPerPixel = 24, .infoHeaderSize = 124}, "V5, 24 bits"},
    {{.bitsPerPixel = 8, .infoHeaderSize = 124, .rle = true}, "V5 with 8-bit run lengths"},
    {{.bitsPerPixel = 32, .infoHeaderSize = 124, .bitFields = true, .topDown = true}, "V5, masks, top-down"},
};

TEST(BmpReader, ReadsEveryVariant)
{
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        // A width of 22 makes rows need padding at several depths: 66 bytes grow to 68 at 24 bits,
        // 22 to 24 at 8 bits, 11 to 12 at 4 bits. A wrong row stride would then shift the colours.
        const test::Bytes file = test::EncodeBmp(test::QuarterPicture(22, 14), c.options);
        const std::optional<detail::PictureHeader> header = detail::ReadBmpHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 22);
        // Also holds for the top-down variants, whose height is stored negative in the file: the
        // header reports the size without the sign.
        EXPECT_EQ(header->height, 14);
        EXPECT_EQ(header->declaredPixels, 22 * 14);
        const TPixmap p = ReadThrough(bmp, file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 22);
        EXPECT_EQ(p->Height(), 14);
        // 16-bit pixels keep 5 or 6 bits a channel.
        EXPECT_TRUE(ShowsQuarters(p, c.options.bitsPerPixel == 16 ? 8 : 0));
        // Opposite corners, because ShowsQuarters looks only at the quarters' centres, here (5, 3)
        // to (16, 10). A picture shifted by a pixel or two could still pass there.
        EXPECT_TRUE(PixelNear(p, 0, 0, red, 8));
        EXPECT_TRUE(PixelNear(p, 21, 13, white, 8));
    }
}

TEST(BmpReader, ReadsOneBitPalettes)
{
    // 19 pixels take two full bytes and three bits of a third, so a row ends inside a byte and is
    // then padded to four.
    test::TestPicture picture = test::SolidPicture(19, 3, 10, 20, 30);
    // Recolours pixels 0, 3, ... 18 of the middle row only. The picture keeps exactly two colours,
    // as many as one bit can index, and the plain row 0 shows whether rows get mixed up.
    for (int32_t x = 0; x < 19; x += 3)
        std::fill_n(picture.At(x, 1), 3, uint8_t{250});
    // A 12-byte header is followed by 3-byte palette entries, the longer ones by 4-byte entries,
    // so both palette layouts are read.
    for (const int header : {12, 40, 124})
    {
        SCOPED_TRACE(header);
        const TPixmap p =
            ReadThrough(bmp, test::EncodeBmp(picture, {.bitsPerPixel = 1, .infoHeaderSize = header}));
        ASSERT_TRUE(p);
        for (int32_t x = 0; x < 19; ++x)
        {
            ASSERT_TRUE(PixelNear(p, x, 0, {10, 20, 30, 255}, 0));
            ASSERT_TRUE(PixelNear(p, x, 1, x % 3 == 0 ? Rgba{250, 250, 250, 255} : Rgba{10, 20, 30, 255}, 0));
        }
    }
}

// 32-bit pixels carry alpha, except that a channel of zeros only (a writer that never set it) means
// opaque, with or without an alpha mask.
TEST(BmpReader, KeepsAlphaUnlessItIsAllZero)
{
    test::TestPicture some = test::QuarterPicture(8, 4);
    // Fully transparent, yet it must stay so: the other pixels have non-zero alpha, so the channel
    // counts as real.
    some.At(7, 0)[3] = 0;
    some.At(6, 0)[3] = 100;
    test::TestPicture none = test::QuarterPicture(8, 4);
    for (std::size_t i = 3; i < none.rgba.size(); i += 4)
        none.rgba[i] = 0;
    struct Case
    {
        BmpOptions options;
        const char* why;
    };
    const Case cases[] = {
        {{.bitsPerPixel = 32}, "no masks"},
        {{.bitsPerPixel = 32, .infoHeaderSize = 56, .bitFields = true}, "an alpha mask in a V3 header"},
        {{.bitsPerPixel = 32, .infoHeaderSize = 124, .bitFields = true}, "an alpha mask in a V5 header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap withAlpha = ReadThrough(bmp, test::EncodeBmp(some, c.options));
        ASSERT_TRUE(withAlpha);
        EXPECT_EQ(withAlpha->PixelPtr(7, 0)[3], 0);
        EXPECT_EQ(withAlpha->PixelPtr(6, 0)[3], 100);
        EXPECT_EQ(withAlpha->PixelPtr(0, 0)[3], 255);
        const TPixmap zeros = ReadThrough(bmp, test::EncodeBmp(none, c.options));
        ASSERT_TRUE(zeros);
        // The wanted colours have alpha 255 and the tolerance is 0, so this checks opacity as well
        // as colour.
        EXPECT_TRUE(ShowsQuarters(zeros, 0));
    }
}

TEST(BmpReader, BringsThePictureToTheTarget)
{
    // A reduction by exactly 4 puts the quarter borders at 10 and 5 in the result, between pixels,
    // and the centres checked lie clear of them.
    const TPixmap p = ReadThrough(bmp, test::EncodeBmp(test::QuarterPicture(80, 40)), {20, 10});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Width(), 20);
    EXPECT_EQ(p->Height(), 10);
    EXPECT_TRUE(ShowsQuarters(p, 2));
}

TEST(BmpReader, GivesUpWhenCancelled)
{
    const test::Bytes file = test::EncodeBmp(test::QuarterPicture(16, 16));
    // Shows that the file decodes, so the null below can only come from the stop token.
    EXPECT_TRUE(ReadThrough(bmp, file));
    EXPECT_FALSE(ReadThrough(bmp, file, {}, Stopped()));
}

// Some writers leave out the last row's padding; the rows are all there.
TEST(BmpReader, TakesAFileShortOfItsLastPadding)
{
    test::Bytes file = test::EncodeBmp(test::QuarterPicture(7, 4), {.bitsPerPixel = 24});
    file.resize(file.size() - 3); // 7 x 3 bytes + 3 of padding a row
    const TPixmap p = ReadThrough(bmp, file);
    ASSERT_TRUE(p);
    EXPECT_TRUE(ShowsQuarters(p, 0));
    // Rows are stored bottom-up, so the top row comes last in the file and this is the last pixel
    // before the missing padding.
    EXPECT_TRUE(PixelNear(p, 6, 0, green, 0));
    // One byte less cuts into that pixel itself, and the header read must already refuse the file.
    file.resize(file.size() - 1);
    EXPECT_FALSE(detail::ReadBmpHeader(file));
}

TEST(BmpReader, StatesTheSurfaceSdlMakes)
{
    struct Case
    {
        BmpOptions options;
        int64_t surfaceBytes; // 100 x 50, rows padded to 4 bytes
        const char* why;
    };
    const Case cases[] = {
        {{.bitsPerPixel = 1}, 100 * 50, "1 bit widens to a byte"},
        {{.bitsPerPixel = 4, .rle = true}, 100 * 50, "run lengths of 4 bits widen to a byte"},
        {{.bitsPerPixel = 16}, 200 * 50, "16 bits"},
        {{.bitsPerPixel = 24}, 300 * 50, "24 bits"},
        {{.bitsPerPixel = 32}, 400 * 50, "32 bits"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::optional<detail::PictureHeader> header =
            detail::ReadBmpHeader(test::EncodeBmp(test::QuarterPicture(100, 50), c.options));
        ASSERT_TRUE(header);
        EXPECT_GE(header->readerBytes, c.surfaceBytes);
        // Bounded from above too, so that an inflated figure fails: a 100 x 50 surface at 8 bits
        // is 5000 bytes, and at most 64 KiB may be added.
        EXPECT_LE(header->readerBytes, c.surfaceBytes + 64 * 1024);
    }
}

// Run lengths pack a huge blank picture into a few bytes: the picture is decoded, within what the
// header stated (checked by the address space of a child process; not under AddressSanitizer).
TEST(BmpReader, DecodesAHugeRunLengthPictureWithinItsStatedPeak)
{
    test::Bytes file = test::EncodeBmp(test::QuarterPicture(4, 4), {.bitsPerPixel = 8, .rle = true});
    // Width is at offset 18 and height at 22, after the 14-byte file header and the 4-byte header
    // size. The run lengths still describe only 4 x 4 pixels.
    SetLe32(file, 18, 8192);
    SetLe32(file, 22, 4096);
    const std::optional<detail::PictureHeader> header = detail::ReadBmpHeader(file);
    ASSERT_TRUE(header);
    EXPECT_LE(header->declaredPixels, maxPicturePixels);
    const TargetSize target{512, 256};
    const int64_t peak = detail::DecodePeakBytes(*header, target);
    // The surface alone needs a byte per pixel, 8192 x 4096 = 32 MiB, so a smaller statement could
    // not be true.
    EXPECT_GE(peak, int64_t{8192} * 4096);
    const hostile::ChildRun run = hostile::RunBounded(
        [&]
        {
            // The sink is created inside the child, so its memory falls under the limit too: the
            // stated peak plus 32 MiB of headroom.
            RowSink sink(target);
            const bool decoded = detail::DecodeBmp(file, *header, target, sink, {});
            return std::string(decoded && sink.Finish() ? "decoded" : "refused");
        },
        120, static_cast<std::size_t>(peak) + (std::size_t{32} << 20));
    EXPECT_TRUE(run.finished) << run.how;
    EXPECT_EQ(run.report, "decoded");
}

// Takes the bytes by value, so one valid picture can serve as the base of many broken ones.
test::Bytes Edit(test::Bytes b, std::size_t at, uint32_t v)
{
    SetLe32(b, at, v);
    return b;
}

// Keeps the first `keep` bytes. A value above the size would append zeros instead of cutting.
test::Bytes Cut(test::Bytes b, std::size_t keep)
{
    b.resize(keep);
    return b;
}

TEST(BmpReader, RefusesBrokenHeadersBeforeDecoding)
{
    const test::Bytes rgb = test::EncodeBmp(test::QuarterPicture(6, 4), {.bitsPerPixel = 24});
    const test::Bytes indexed = test::EncodeBmp(test::QuarterPicture(6, 4), {.bitsPerPixel = 8});
    const test::Bytes rle = test::EncodeBmp(test::QuarterPicture(6, 4), {.bitsPerPixel = 8, .rle = true});
    struct Case
    {
        test::Bytes file;
        const char* why;
    };
    // The order matters: the loop at the end expects the first 16 rows to be refused by the header
    // read alone. A new case of that kind goes before "run lengths without their end", and the 16
    // grows with it. Edits hit the pixel offset at 10, header size at 14, width at 18, height at
    // 22, depth at 28, compression at 30 and palette count at 46. The V5 case fails by little: 14
    // + 124 = 138 bytes are needed, and the file has 54 + 4 x 20 = 134.
    const Case cases[] = {
        {hostile::BmpDeclaring(16, 8000000, 3000), "a cut-short uncompressed BMP just under the cap"},
        {Cut(rgb, rgb.size() - 10), "rows missing at the end"},
        {Edit(rgb, 18, 0), "width 0"},
        {Edit(rgb, 22, 0), "height 0"},
        {Edit(rgb, 18, static_cast<uint32_t>(-6)), "a negative width"},
        {Edit(rgb, 22, 0x80000000u), "the most negative height"},
        {Edit(indexed, 46, 257), "more palette entries than 8 bits index"},
        {Cut(indexed, 14 + 40 + 600), "the palette runs past the file's end"},
        {Edit(indexed, 10, 100000), "the pixels start past the file's end"},
        {Edit(rgb, 14, 200), "an unknown info-header size"},
        {Edit(rgb, 14, 124), "a V5 header longer than the file"},
        {Edit(rgb, 30, 1), "run lengths of 8 bits on a 24-bit picture"},
        {Edit(indexed, 30, 2), "run lengths of 4 bits on an 8-bit picture"},
        {Edit(rgb, 30, 3), "bit fields on a 24-bit picture"},
        {Edit(rgb, 30, 4), "an embedded JPEG"},
        {Edit(rgb, 28, 64), "64 bits a pixel"},
        {Cut(rle, rle.size() - 2), "run lengths without their end"},
        {Cut(rgb, 20), "cut inside the header"},
        {test::Bytes{'B', 'A', 0, 0}, "not a BMP"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ReadThrough(bmp, c.file));
    }
    // Refused by the header read itself, before SDL is asked to allocate.
    for (std::size_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(cases[i].why);
        EXPECT_FALSE(detail::ReadBmpHeader(cases[i].file));
    }
}

// SDL keeps process-wide state (its pixel-format list); decodes on several threads at once each get
// their own picture.
TEST(BmpReader, DecodesOnSeveralThreadsAtOnce)
{
    const test::Bytes indexed = test::EncodeBmp(test::QuarterPicture(60, 40), {.bitsPerPixel = 8});
    const test::Bytes masked = test::EncodeBmp(
        test::QuarterPicture(60, 40), {.bitsPerPixel = 32, .infoHeaderSize = 124, .bitFields = true});
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Failures are only counted here and judged after the joins. A refused decode
                // gives a null pixmap, which ShowsQuarters reports as a failure, so it simply
                // isn't counted.
                for (int i = 0; i < 20; ++i)
                    if (ShowsQuarters(ReadThrough(bmp, t % 2 == 0 ? indexed : masked), 0))
                        ++good;
            });
    // The threads use the files and the counter by reference, so all must end before the total is
    // read and those locals go away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, 8 * 20);
}

TEST(BmpReader, SizesHugeDeclarationsForThePixelCap)
{
    const std::optional<detail::PictureHeader> header =
        detail::ReadBmpHeader(hostile::BmpDeclaring(60000, 60000));
    ASSERT_TRUE(header);
    // 3,600,000,000 pixels don't fit in 32 signed bits, so the product must be formed in 64. The
    // header read reports the size rather than refusing it, which leaves the comparison with the
    // cap to its caller.
    EXPECT_EQ(header->declaredPixels, int64_t{60000} * 60000);
    EXPECT_GT(header->declaredPixels, maxPicturePixels);
}

} // namespace
} // namespace lumivane
