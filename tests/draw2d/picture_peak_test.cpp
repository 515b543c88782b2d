// What a decode holds at its peak, measured by counting every allocation of the process, against what
// the reader stated from the header before decoding: the figure the decode budget admits decodes by.
// A program of its own, since its allocator stands in for the C library's.
#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using test::Bytes;

// A progressive grey JPEG declaring w x h over a few bytes of scan data: its coefficient buffer is
// allocated for the whole declared picture before a single scan is read.
Bytes ProgressiveJpegDeclaring(uint32_t w, uint32_t h)
{
    Bytes jpeg = hostile::JpegDeclaring(w, h, 3000);
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            jpeg[i + 1] = 0xC2; // progressive frame
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
        {
            jpeg[i + 7] = 0; // spectral selection 0..0: the first scan of a progressive file is DC only
            jpeg[i + 8] = 0;
        }
    }
    return jpeg;
}

struct PeakCase
{
    const char* name; // decides the format
    std::function<Bytes()> make;
    TargetSize target;
    bool decodes; // the decode succeeds (else it fails, within what it stated all the same)
    // The statement is close to what such a picture usually holds. Not so for lossless WebP: the library
    // allocates decoding tables for every code group the bitstream names, up to 65536 of about 20 KB,
    // and a crafted file of a few hundred KB does make it allocate most of a gigabyte, so the honest
    // bound stays far above a typical picture's.
    bool tight = true;
};

std::vector<PeakCase> PeakCases()
{
    using namespace test;
    const auto photo = [](int32_t w, int32_t h) { return GradientPicture(w, h, 7); };
    return {
        {"baseline.jpg", [&] { return EncodeJpeg(photo(2000, 1500)); }, {512, 512}, true},
        {"baseline-full.jpg", [&] { return EncodeJpeg(photo(1200, 900)); }, {}, true},
        {"progressive.jpg",
         [&] { return EncodeJpeg(photo(2000, 1500), {.progressive = true}); },
         {512, 512},
         true},
        {"progressive444.jpg",
         [&] { return EncodeJpeg(photo(1600, 1200), {.progressive = true, .subsample = false}); },
         {1024, 1024},
         true},
        {"arithmetic.jpg",
         [&] { return EncodeJpeg(photo(1500, 1000), {.arithmetic = true}); },
         {512, 512},
         true},
        {"cmyk.jpg",
         [&] { return EncodeJpeg(photo(800, 600), {.colour = JpegColour::AdobeCmyk}); },
         {512, 512},
         true},
        {"progressive-at-cap.jpg", [] { return ProgressiveJpegDeclaring(16384, 8192); }, {512, 256}, false},
        {"rgb8.png", [&] { return EncodePng(photo(1500, 1000)); }, {512, 512}, true},
        {"rgba16.png",
         [&] { return EncodePng(photo(800, 600), {.colour = PngColour::Rgba, .bitDepth = 16}); },
         {512, 512},
         true},
        {"palette.png",
         [&] { return EncodePng(photo(900, 700), {.colour = PngColour::Palette}); },
         {512, 512},
         true},
        {"adam7.png", [&] { return EncodePng(photo(1000, 700), {.interlaced = true}); }, {512, 512}, true},
        {"grey16-adam7.png",
         [&] {
             return EncodePng(photo(700, 500),
                              {.colour = PngColour::Grey, .bitDepth = 16, .interlaced = true});
         },
         {512, 512},
         true},
        {"rgb.tif", [&] { return EncodeTiff(photo(1200, 900)); }, {512, 512}, true},
        {"rgb16.tif", [&] { return EncodeTiff(photo(800, 600), {.bitsPerSample = 16}); }, {512, 512}, true},
        {"float.tif",
         [&] { return EncodeTiff(photo(600, 400), {.colour = TiffColour::FloatRgb, .bitsPerSample = 32}); },
         {512, 512},
         true},
        {"palette.tif",
         [&] { return EncodeTiff(photo(600, 400), {.colour = TiffColour::Palette}); },
         {512, 512},
         true},
        {"cmyk.tif",
         [&] { return EncodeTiff(photo(600, 400), {.colour = TiffColour::Cmyk}); },
         {512, 512},
         true},
        {"tiled.tif", [&] { return EncodeTiff(photo(1000, 700), {.tiled = true}); }, {512, 512}, true},
        {"lossy.webp", [&] { return EncodeWebp(photo(1200, 900)); }, {512, 512}, true},
        {"lossless.webp",
         [&] { return EncodeWebp(photo(800, 600), {.lossless = true}); },
         {512, 512},
         true,
         false},
        {"frame.gif", [&] { return EncodeGif(photo(800, 600)); }, {512, 512}, true},
        {"interlaced.gif",
         [&] { return EncodeGif(photo(800, 600), {.interlaced = true}); },
         {512, 512},
         true},
        {"rgb.bmp", [&] { return EncodeBmp(photo(1000, 700)); }, {512, 512}, true},
        {"rle8.bmp",
         [&] { return EncodeBmp(photo(600, 400), {.bitsPerPixel = 8, .rle = true}); },
         {512, 512},
         true},
    };
}

TEST(DecodePeak, NoDecodeHoldsMoreThanItsReaderStated)
{
    if (!test::AllocationsCounted())
        GTEST_SKIP() << "allocations are not counted under a sanitizer's allocator";
    for (const PeakCase& c : PeakCases())
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const std::optional<PictureFile> file = PictureFile::Open(PictureSource{c.name, bytes, true});
        ASSERT_TRUE(file);
        const int64_t stated = file->PeakBytes(c.target);
        test::ResetAllocationPeak();
        const int64_t before = test::AllocatedBytes();
        TPixmap pixmap = file->Decode(c.target);
        const int64_t measured = test::AllocationPeak() - before;
        EXPECT_EQ(static_cast<bool>(pixmap), c.decodes);
        pixmap.reset();
        std::printf("    %-24s stated %10lld  measured %10lld\n", c.name, static_cast<long long>(stated),
                    static_cast<long long>(measured));
        // A small margin for the allocator's own rounding and the odd bookkeeping block.
        const int64_t margin = std::max<int64_t>(64 << 10, stated / 50);
        EXPECT_LE(measured, stated + margin) << "held more than stated";
        // Stating far more than is held would keep decodes waiting for room they never use.
        if (c.tight)
        {
            EXPECT_LE(stated, 2 * measured + (int64_t{4} << 20)) << "stated far more than held";
        }
    }
}

} // namespace
} // namespace lumivane
