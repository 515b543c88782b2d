// The JPEG reader: every variant that cameras and tools write, the DCT scale it picks, cancelling, and
// the crafted files that used to crash or hang the picture loader.
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace lumivane
{
namespace
{

using readertest::PixelNear;
using readertest::ReadThrough;
using readertest::ShowsQuarters;
using test::Bytes;
using test::JpegColour;
using test::JpegOptions;

TPixmap Decode(const Bytes& file, detail::TargetSize target = {})
{
    return ReadThrough({detail::ReadJpegHeader, detail::DecodeJpeg}, file, target);
}

struct VariantCase
{
    JpegOptions options;
    bool grey;
    const char* why;
};
const VariantCase variantCases[] = {
    {{}, false, "baseline 4:2:0"},
    {{.subsample = false}, false, "baseline 4:4:4"},
    {{.progressive = true}, false, "progressive"},
    {{.arithmetic = true}, false, "arithmetic coding"},
    {{.progressive = true, .arithmetic = true}, false, "progressive and arithmetic"},
    {{.colour = JpegColour::Grey}, true, "greyscale"},
    {{.colour = JpegColour::Cmyk}, false, "CMYK stored plain, without Adobe's marker"},
    {{.colour = JpegColour::AdobeCmyk}, false, "Adobe's inverted CMYK"},
    {{.colour = JpegColour::AdobeYcck}, false, "Adobe's YCCK"},
};

TEST(JpegReader, EveryVariantLoadsWithItsColours)
{
    const test::TestPicture quarters = test::QuarterPicture(64, 48);
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        const Bytes file = test::EncodeJpeg(quarters, c.options);
        const auto header = detail::ReadJpegHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 64);
        EXPECT_EQ(header->height, 48);
        EXPECT_EQ(header->declaredPixels, 64 * 48);
        EXPECT_TRUE(header->scalable);
        const TPixmap p = Decode(file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Width(), 64);
        EXPECT_EQ(p->Height(), 48);
        EXPECT_TRUE(ShowsQuarters(p, 40, c.grey));
    }
}

TEST(JpegReader, DecodesAtTheSmallestScaleThatCoversTheTarget)
{
    const Bytes file = test::EncodeJpeg(test::GradientPicture(1000, 600));
    struct Case
    {
        detail::TargetSize target;
        int32_t decodedWidth;
        const char* why;
    };
    const Case cases[] = {
        {{64, 64}, 125, "1/8 still covers 64"},
        {{128, 64}, 250, "1/8 gives 125 wide, too few: 1/4"},
        {{512, 512}, 1000, "1/2 gives 300 high, too few: full size"},
        {{}, 1000, "no target: full size"},
    };
    const auto header = detail::ReadJpegHeader(file);
    ASSERT_TRUE(header);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(detail::DecodedSize(*header, c.target).width, c.decodedWidth);
        const TPixmap p = Decode(file, c.target);
        ASSERT_TRUE(p);
        const detail::TargetSize want = c.target.width > 0 ? c.target : detail::TargetSize{1000, 600};
        EXPECT_EQ(p->Width(), want.width);
        EXPECT_EQ(p->Height(), want.height);
    }
}

TEST(JpegReader, ACancelledDecodeStops)
{
    const Bytes file = test::EncodeJpeg(test::GradientPicture(256, 256), {.progressive = true});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(ReadThrough({detail::ReadJpegHeader, detail::DecodeJpeg}, file, {}, stop.get_token()));
    EXPECT_TRUE(Decode(file)) << "the same file decodes when not cancelled";
}

// The bytes of the last scan of a progressive file: from its SOS marker to the end of its entropy-coded
// data (the EOI that follows).
Bytes LastScan(const Bytes& jpeg)
{
    std::size_t sos = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            sos = i;
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(sos), jpeg.end() - 2);
}

// A valid JPEG with an Exif block right after its start, whose first directory declares `entries`
// entries and stops after a few of them.
Bytes WithExifDirectory(const Bytes& jpeg, uint16_t entries)
{
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    exif.push_back(static_cast<uint8_t>(entries));
    exif.push_back(static_cast<uint8_t>(entries >> 8));
    for (int i = 0; i < 40; ++i)
    {
        // A maker-note-like entry: tag 0x927C, undefined bytes, a count and an offset far outside.
        const uint8_t entry[12] = {0x7C, 0x92, 7, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xF0, 0xFF, 0xFF, 0x7F};
        exif.insert(exif.end(), entry, entry + 12);
    }
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    const auto length = static_cast<uint16_t>(exif.size() + 2);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(JpegReader, CraftedFilesAreReadSafely)
{
    const Bytes photo = test::EncodeJpeg(test::QuarterPicture(64, 48));
    // Metadata is never parsed: an Exif directory declaring 65535 entries (which made the old reader
    // read far past its block and crash) is skipped unread.
    const TPixmap withExif = Decode(WithExifDirectory(photo, 65535));
    ASSERT_TRUE(withExif);
    EXPECT_TRUE(ShowsQuarters(withExif, 40));

    // A scan bomb: the last refinement scan again and again. The old reader redid the whole
    // coefficient buffer for every one of them (hours for a large picture); past the scan limit the
    // file is not readable.
    const Bytes progressive = test::EncodeJpeg(test::GradientPicture(64, 64), {.progressive = true});
    const Bytes scan = LastScan(progressive);
    Bytes bomb(progressive.begin(), progressive.end() - 2);
    for (int i = 0; i < 150; ++i)
        bomb.insert(bomb.end(), scan.begin(), scan.end());
    bomb.push_back(0xFF);
    bomb.push_back(0xD9);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Decode(bomb));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "a hang, not a bound";
    ASSERT_TRUE(Decode(progressive));

    // Cut short at every tenth of its length: nothing crashes; what is there may show.
    for (std::size_t keep = 0; keep < photo.size(); keep += photo.size() / 10)
    {
        const Bytes cut(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(keep));
        const TPixmap p = Decode(cut);
        if (p)
        {
            EXPECT_EQ(p->Width(), 64);
        }
    }
}

} // namespace
} // namespace lumivane
