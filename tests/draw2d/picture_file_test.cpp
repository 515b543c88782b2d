#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/bitmap_test_support.h"
#include "tests/draw2d/hostile_pictures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

using bitmaptest::BitmapPtr;
using bitmaptest::FourColours;

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A GIF whose screen and first frame declare 65535 x 65535 pixels in a few bytes.
std::vector<uint8_t> HugeGif()
{
    return {'G', 'I', 'F', '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, ',', 0,
            0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x4C, 0x01, 0, ';'};
}

class PictureFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("lumivane-picture-file-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::create_directories(dir_, ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Save(FIBITMAP* b, FREE_IMAGE_FORMAT format, const std::string& name, int flags = 0) const
    {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(FreeImage_Save(format, b, path.c_str(), flags)) << name;
        return path;
    }
    static PictureSource Disk(const std::string& path) { return PictureSource{path, {}, false}; }
    fs::path dir_;
};

// FourColours as an 8-bit palette picture (for GIF, which holds nothing else).
BitmapPtr FourColoursPalette()
{
    BitmapPtr b(FreeImage_Allocate(2, 2, 8));
    RGBQUAD* palette = FreeImage_GetPalette(b.get());
    palette[0] = RGBQUAD{0, 0, 255, 0};
    palette[1] = RGBQUAD{0, 255, 0, 0};
    palette[2] = RGBQUAD{255, 0, 0, 0};
    palette[3] = RGBQUAD{255, 255, 255, 0};
    // Rows bottom-up: blue, white below; red, green on top.
    FreeImage_GetScanLine(b.get(), 0)[0] = 2;
    FreeImage_GetScanLine(b.get(), 0)[1] = 3;
    FreeImage_GetScanLine(b.get(), 1)[0] = 0;
    FreeImage_GetScanLine(b.get(), 1)[1] = 1;
    return b;
}

TEST_F(PictureFile, FourColoursComeOutTopDownInEveryLayout)
{
    const BitmapPtr four = FourColours();
    const BitmapPtr fourPalette = FourColoursPalette();
    struct Case
    {
        FREE_IMAGE_FORMAT format;
        const char* name;
        bool embedded;
        int flags = 0;
    };
    const Case cases[] = {
        {FIF_PNG, "four.png", false},
        {FIF_BMP, "four.bmp", false},
        {FIF_TIFF, "four.tif", false},
        {FIF_WEBP, "four.webp", false, WEBP_LOSSLESS},
        {FIF_GIF, "four.gif", false},
        {FIF_PNG, "four-memory.png", true},
        {FIF_WEBP, "four-memory.webp", true, WEBP_LOSSLESS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path =
            Save(c.format == FIF_GIF ? fourPalette.get() : four.get(), c.format, c.name, c.flags);
        const std::vector<uint8_t> bytes = ReadAll(path);
        const std::string embeddedName = std::string("Test/") + c.name;
        const PictureSource source = c.embedded ? PictureSource{embeddedName, bytes, true} : Disk(path);
        const PictureSize size = ReadPictureSize(source);
        EXPECT_EQ(size.width, 2);
        EXPECT_EQ(size.height, 2);
        PictureFailure why = PictureFailure::TooLarge;
        const TPixmap rgba = LoadPictureFilePixmap(source, &why);
        ASSERT_TRUE(rgba);
        EXPECT_EQ(why, PictureFailure::None);
        EXPECT_EQ(PixmapFormat(rgba), PF_RGBA8888);
        // Top-down RGBA: the first bytes are the visual top-left pixel, red.
        const uint8_t* first = PixmapPixelPtr(rgba, 0, 0);
        EXPECT_EQ(first[0], 255);
        EXPECT_EQ(first[1], 0);
        EXPECT_EQ(first[2], 0);
        EXPECT_EQ(first[3], 255);
        EXPECT_EQ(ReadPixel(rgba, 1, 0), 0xFF00FF00u);
        EXPECT_EQ(ReadPixel(rgba, 0, 1), 0xFF0000FFu);
        EXPECT_EQ(ReadPixel(rgba, 1, 1), 0xFFFFFFFFu);
        // The wrapper's own pixmap is BGRA, the same picture.
        const TFreeImage image = DecodePicture(source);
        const TPixmap bgra = FreeImageToPixmap(image);
        ASSERT_TRUE(bgra);
        EXPECT_EQ(PixmapFormat(bgra), PF_BGRA8888);
        EXPECT_EQ(ReadPixel(bgra, 0, 0), 0xFFFF0000u);
    }
}

// A w x h picture of FreeImage type `type` with every sample at its type's full scale (white).
BitmapPtr WhiteOfType(FREE_IMAGE_TYPE type, unsigned bpp, unsigned w = 8, unsigned h = 4)
{
    BitmapPtr b(FreeImage_AllocateT(type, static_cast<int>(w), static_cast<int>(h), static_cast<int>(bpp)));
    for (unsigned y = 0; y < h; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(b.get(), static_cast<int>(y));
        for (unsigned x = 0; x < w; ++x)
        {
            switch (type)
            {
            case FIT_UINT16:
                reinterpret_cast<uint16_t*>(row)[x] = 65535;
                break;
            case FIT_RGB16:
                for (int i = 0; i < 3; ++i)
                    reinterpret_cast<uint16_t*>(row)[x * 3 + static_cast<unsigned>(i)] = 65535;
                break;
            case FIT_RGBA16:
                for (int i = 0; i < 4; ++i)
                    reinterpret_cast<uint16_t*>(row)[x * 4 + static_cast<unsigned>(i)] = 65535;
                break;
            case FIT_FLOAT:
                reinterpret_cast<float*>(row)[x] = 1.0f;
                break;
            case FIT_RGBF:
                for (int i = 0; i < 3; ++i)
                    reinterpret_cast<float*>(row)[x * 3 + static_cast<unsigned>(i)] = 1.0f;
                break;
            case FIT_RGBAF:
                for (int i = 0; i < 4; ++i)
                    reinterpret_cast<float*>(row)[x * 4 + static_cast<unsigned>(i)] = 1.0f;
                break;
            default:
                break;
            }
        }
    }
    return b;
}

TEST_F(PictureFile, DeepAndPalettePicturesBecomeEightBitColour)
{
    struct Case
    {
        FREE_IMAGE_TYPE type;
        unsigned bpp;
        FREE_IMAGE_FORMAT format;
        const char* name;
        bool white; // the picture keeps its full-scale white
    };
    const Case cases[] = {
        {FIT_RGB16, 48, FIF_PNG, "rgb16.png", true},   {FIT_RGBA16, 64, FIF_PNG, "rgba16.png", true},
        {FIT_UINT16, 16, FIF_PNG, "grey16.png", true}, {FIT_FLOAT, 32, FIF_TIFF, "float.tif", false},
        {FIT_RGBF, 96, FIF_TIFF, "rgbf.tif", false},   {FIT_RGBAF, 128, FIF_TIFF, "rgbaf.tif", false},
        {FIT_BITMAP, 8, FIF_PNG, "palette.png", true}, {FIT_BITMAP, 4, FIF_BMP, "palette4.bmp", true},
        {FIT_BITMAP, 1, FIF_PNG, "mono.png", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitmapPtr b;
        if (c.type == FIT_BITMAP)
        {
            b.reset(FreeImage_Allocate(8, 4, static_cast<int>(c.bpp)));
            RGBQUAD* palette = FreeImage_GetPalette(b.get());
            const unsigned colours = 1u << c.bpp;
            for (unsigned i = 0; i < colours; ++i)
                palette[i] = RGBQUAD{255, 255, 255, 0};
        }
        else
        {
            b = WhiteOfType(c.type, c.bpp);
        }
        ASSERT_EQ(FreeImage_GetImageType(b.get()), c.type);
        const std::string path = Save(b.get(), c.format, c.name);
        PictureFailure why = PictureFailure::TooLarge;
        const TFreeImage image = DecodePicture(Disk(path), 0, 0, &why);
        ASSERT_TRUE(image);
        EXPECT_EQ(why, PictureFailure::None);
        EXPECT_EQ(FreeImage_GetImageType(image.Bitmap()), FIT_BITMAP);
        const unsigned bpp = FreeImage_GetBPP(image.Bitmap());
        EXPECT_TRUE(bpp == 24 || bpp == 32) << bpp;
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.height, 4);
        const TPixmap pixels = FreeImageToPixmap(image);
        ASSERT_TRUE(pixels);
        const uint32_t px = ReadPixel(pixels, 3, 2);
        EXPECT_EQ(px >> 24, 255u) << "opaque";
        if (c.white)
            EXPECT_EQ(px, 0xFFFFFFFFu);
        else
            EXPECT_GT(px & 0xFF, 100u) << "float white stays bright after tone mapping";
    }
}

TEST_F(PictureFile, HugeHeadersAreRefusedWithoutDecoding)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        PictureFailure want;
        const char* why;
    };
    const Case cases[] = {
        {"bomb.png", hostile::PngDeclaring(60000, 60000), PictureFailure::TooLarge, "60000 x 60000 declared"},
        {"wide.png", hostile::PngDeclaring(16384, 8193), PictureFailure::TooLarge,
         "one row over the pixel cap"},
        {"cap.png", hostile::PngDeclaring(16384, 8192), PictureFailure::Unreadable,
         "at the cap the header passes, and the broken data is what fails"},
        {"small.png", hostile::PngDeclaring(64, 64), PictureFailure::Unreadable,
         "a small header with broken data"},
        {"bomb.gif", HugeGif(), PictureFailure::TooLarge, "a GIF has no header-only read of its own"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const fs::path path = dir_ / c.name;
        hostile::WriteFile(path.string(), c.bytes);
        PictureFailure why = PictureFailure::None;
        EXPECT_FALSE(DecodePicture(Disk(path.string()), 0, 0, &why));
        EXPECT_EQ(why, c.want);
        // The same bytes embedded.
        why = PictureFailure::None;
        EXPECT_FALSE(DecodePicture(PictureSource{c.name, c.bytes, true}, 0, 0, &why));
        EXPECT_EQ(why, c.want);
    }
    const std::vector<uint8_t> bomb = hostile::PngDeclaring(60000, 50000);
    const PictureSize size = ReadPictureSize(PictureSource{"bomb.png", bomb, true});
    EXPECT_EQ(size.width, 60000);
    EXPECT_EQ(size.height, 50000);
}

TEST_F(PictureFile, GifsAreSizedByWalkingTheirBlocks)
{
    using hostile::Gif;
    using hostile::GifFrame;
    const auto cut = [](std::vector<uint8_t> bytes, std::size_t keep)
    {
        bytes.resize(keep);
        return bytes;
    };
    std::vector<uint8_t> noFrame = Gif(GifFrame{64, 64, 0, 0, 8, 8, 300});
    // Header, screen, colour table, then the comment's introducer, sub-blocks of 255 and 45 bytes and
    // its end; the trailer follows at once.
    noFrame.resize(6 + 7 + 768 + 2 + (1 + 255) + (1 + 45) + 1);
    noFrame.push_back(0x3B);
    std::vector<uint8_t> noTable = Gif(GifFrame{64, 48, 0, 0, 8, 8});
    noTable[10] = 0;
    noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 768);
    std::vector<uint8_t> old = Gif(GifFrame{64, 48, 0, 0, 8, 8});
    old[4] = '7';
    std::vector<uint8_t> stray = Gif(GifFrame{64, 48, 0, 0, 8, 8});
    stray[6 + 7 + 768] = 0x99;
    struct Case
    {
        const char* why;
        std::vector<uint8_t> bytes;
        int32_t wantW, wantH;
    };
    const Case cases[] = {
        {"the screen is larger than the frame", Gif(GifFrame{800, 600, 0, 0, 400, 100}), 800, 600},
        {"the frame reaches past the screen", Gif(GifFrame{100, 100, 50, 30, 400, 100}), 450, 130},
        {"a frame behind more than 64 KB of comment", Gif(GifFrame{10, 10, 0, 0, 40000, 40000, 70000}), 40000,
         40000},
        {"a frame behind 1 MB of comment", Gif(GifFrame{10, 10, 0, 0, 30000, 20, 1 << 20}), 30000, 20},
        {"no global colour table", noTable, 64, 48},
        {"GIF87a", old, 64, 48},
        {"the comment breaks off", cut(Gif(GifFrame{10, 10, 0, 0, 40000, 40000, 70000}), 40000), 0, 0},
        {"the file ends inside the frame's descriptor",
         cut(Gif(GifFrame{10, 10, 0, 0, 9, 9}), 6 + 7 + 768 + 5), 0, 0},
        {"the file ends inside the colour table", cut(Gif(GifFrame{10, 10, 0, 0, 9, 9}), 300), 0, 0},
        {"the trailer comes before any frame", noFrame, 0, 0},
        {"a stray byte where a block should start", stray, 0, 0},
        {"not a GIF signature", cut(hostile::PngDeclaring(10, 10, 3000), 3000), 0, 0},
        {"only the signature", cut(Gif(GifFrame{10, 10, 0, 0, 9, 9}), 8), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = (dir_ / "walk.gif").string();
        hostile::WriteFile(path, c.bytes);
        for (const PictureSource& source : {Disk(path), PictureSource{"walk.gif", c.bytes, true}})
        {
            const PictureSize size = ReadPictureSize(source);
            EXPECT_EQ(size.width, c.wantW);
            EXPECT_EQ(size.height, c.wantH);
            if (c.wantW == 0)
            {
                PictureFailure why = PictureFailure::None;
                EXPECT_FALSE(DecodePicture(source, 0, 0, &why));
                EXPECT_EQ(why, PictureFailure::Unreadable) << "a header that cannot be read is not decoded";
            }
        }
    }
}

TEST_F(PictureFile, AGifDecodesAtItsFrameSize)
{
    const std::vector<uint8_t> bytes = hostile::Gif(hostile::GifFrame{800, 600, 0, 0, 400, 100, 0, true});
    const TFreeImage image = DecodePicture(PictureSource{"frame.gif", bytes, true}, 512, 512);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 100);
    EXPECT_EQ(image.pictureWidth, 400) << "the picture is its frame, not the screen around it";
    EXPECT_EQ(image.pictureHeight, 100);
    const TPixmap pixels = FreeImageToPixmap(image);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(ReadPixel(pixels, 0, 0), 0xFF000000u) << "grey ramp: index (column + row) mod 256";
    EXPECT_EQ(ReadPixel(pixels, 3, 2), 0xFF050505u);
}

// Each hostile file is tried in a child process with a bounded address space and a time bound; the
// result has to come back, and at once.
TEST_F(PictureFile, HostileFilesAreRefusedBeforeAnyPixelIsDecoded)
{
    using namespace hostile;
    for (const HostileFile& c : HostileFiles())
    {
        SCOPED_TRACE(c.why);
        const std::string path = (dir_ / c.name).string();
        WriteFile(path, c.bytes);
        const ChildRun run = RunBounded(
            [&]
            {
                std::string report;
                for (const PictureSource& source : {Disk(path), PictureSource{c.name, c.bytes, true}})
                {
                    PictureFailure why = PictureFailure::None;
                    const bool decoded = static_cast<bool>(DecodePicture(source, 0, 0, &why));
                    report += std::to_string(decoded) + ":" + std::to_string(static_cast<int>(why)) + " ";
                }
                return report;
            },
            20);
        ASSERT_TRUE(run.finished) << run.how;
        const PictureFailure wantWhy = !c.readFormat ? PictureFailure::UnknownFormat
                                       : c.tooLarge  ? PictureFailure::TooLarge
                                                     : PictureFailure::Unreadable;
        const std::string want = "0:" + std::to_string(static_cast<int>(wantWhy)) + " ";
        EXPECT_EQ(run.report, want + want) << "disk, then embedded: decoded:why";
    }
}

TEST_F(PictureFile, TheNameDecidesTheFormat)
{
    struct NameCase
    {
        const char* name;
        bool known;
    };
    const NameCase names[] = {
        {"a.png", true},      {"a.JPG", true},      {"dir.v2/a.jpeg", true},
        {"a.bmp", true},      {"a.jpe", true},      {"a.jif", true},
        {"a.jfif", true},     {"a.JFIF", true},     {"a.gif", true},
        {"a.webp", true},     {"a.WebP", true},     {"a.tif", true},
        {"a.TIFF", true},     {"a.txt", false},     {"a", false},
        {"a.png.bak", false}, {"", false},          {"png", false},
        {"a.", false},        {"dir.png/a", false},
    };
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsKnownPictureName(c.name), c.known);
    }
    // Formats FreeImage knows but whose readers crash, hang or decode a declared size in full on small
    // crafted files: not pictures at all.
    for (const char* name :
         {"a.tga", "a.targa", "a.psd", "a.pict", "a.pct", "a.pic",  "a.xpm", "a.cut", "a.xbm",
          "a.dds", "a.sgi",   "a.rgb", "a.rgba", "a.bw",  "a.wbmp", "a.ico", "a.pcx", "a.j2k",
          "a.j2c", "a.jp2",   "a.exr", "a.hdr",  "a.pfm", "a.pbm",  "a.pgm", "a.ppm", "a.ras",
          "a.iff", "a.lbm",   "a.mng", "a.jng",  "a.koa", "a.g3",   "a.jxr", "a.wdp", "a.hdp",
          "a.raw", "a.nef",   "a.cr2", "a.dng",  "a.PSD", "a.Tga"})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(FreeImage_GetFIFFromFilename(name), FIF_UNKNOWN) << "a format FreeImage would read";
        EXPECT_FALSE(IsKnownPictureName(name));
    }
    const BitmapPtr four = FourColours();
    const std::string png = Save(four.get(), FIF_PNG, "four.png");
    const std::vector<uint8_t> bytes = ReadAll(png);
    PictureFailure why = PictureFailure::None;
    EXPECT_FALSE(DecodePicture(PictureSource{"four.jpg", bytes, true}, 0, 0, &why))
        << "a PNG named .jpg is read as a JPEG, and fails";
    EXPECT_EQ(why, PictureFailure::Unreadable);
    EXPECT_FALSE(DecodePicture(PictureSource{"four.xyz", bytes, true}, 0, 0, &why));
    EXPECT_EQ(why, PictureFailure::UnknownFormat);
    EXPECT_FALSE(DecodePicture(Disk((dir_ / "missing.png").string()), 0, 0, &why));
    EXPECT_EQ(why, PictureFailure::Unreadable);
    EXPECT_FALSE(DecodePicture(Disk(dir_.string() + "/"), 0, 0, &why)) << "a folder";
    const std::string fifo = (dir_ / "pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    why = PictureFailure::None;
    EXPECT_FALSE(DecodePicture(Disk(fifo), 0, 0, &why))
        << "a FIFO named like a picture is not read: it would block";
    EXPECT_EQ(why, PictureFailure::Unreadable);
}

TEST_F(PictureFile, JpegDecodesOnlyAsLargeAsTheTextureNeeds)
{
    BitmapPtr b(FreeImage_Allocate(2000, 1500, 24));
    for (unsigned y = 0; y < 1500; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(b.get(), static_cast<int>(y));
        for (unsigned x = 0; x < 2000 * 3; ++x)
            row[x] = static_cast<BYTE>((x / 3 + y) & 0xFF);
    }
    const std::string path = Save(b.get(), FIF_JPEG, "photo.jpg", JPEG_QUALITYGOOD);
    struct Case
    {
        int32_t fitW;
        int32_t fitH;
        int32_t wantW;
        int32_t wantH;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 2000, 1500, "no fit asked: full size"},
        {512, 512, 1000, 750, "half size still covers 512 on both sides"},
        {256, 128, 500, 375, "a quarter: an eighth would be 250 wide, below 256"},
        {200, 100, 250, 188, "an eighth, the smallest scale, when it still covers the fit (sides round up)"},
        {1024, 1024, 2000, 1500, "half would be 750 high, below 1024: full size"},
        {2048, 2048, 2000, 1500, "a fit above the picture decodes it whole"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TFreeImage image = DecodePicture(Disk(path), c.fitW, c.fitH);
        ASSERT_TRUE(image);
        EXPECT_EQ(image.width, c.wantW);
        EXPECT_EQ(image.height, c.wantH);
        EXPECT_EQ(image.pictureWidth, 2000) << "a reduced decode stands for the whole picture";
        EXPECT_EQ(image.pictureHeight, 1500);
    }
}

TEST_F(PictureFile, RescaleAndThumbnailKeepTheirSizes)
{
    const BitmapPtr four = FourColours();
    const TFreeImage image = DecodePicture(Disk(Save(four.get(), FIF_PNG, "four.png")));
    ASSERT_TRUE(image);
    const TFreeImage big = RescaleFreeImage(image, 256, 128);
    ASSERT_TRUE(big);
    EXPECT_EQ(big.width, 256);
    EXPECT_EQ(big.height, 128);
    const TFreeImage thumb = FreeImageThumbnail(big, 64);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb.width, 64);
    EXPECT_EQ(thumb.height, 32);
    EXPECT_FALSE(RescaleFreeImage(image, 0, 512)) << "a zero side";
    EXPECT_FALSE(RescaleFreeImage(TFreeImage{}, 4, 4));
    EXPECT_FALSE(FreeImageToPixmap(TFreeImage{}));
}

} // namespace
} // namespace lumivane
