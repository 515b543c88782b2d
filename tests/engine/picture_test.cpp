// Picture loading on the null backend: file checks, detail levels, sizes, the ignore list, sprites.
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "platform/system/embedded.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

// Names the encoder only. The file name is passed separately, so a test can give one format
// several extensions, as with the JPEG data saved as l.jfif.
enum class Format
{
    Bmp,
    Png,
    Jpeg,
    Webp,
    Tiff,
};

// Writes `picture` to `path` as 24 bits a pixel through the test picture writer (JPEG at quality 75,
// 4:2:0; WebP lossless).
void SavePicture(const std::string& path, const test::TestPicture& picture, Format format)
{
    test::Bytes bytes;
    switch (format)
    {
    case Format::Png:
        bytes = test::EncodePng(picture);
        break;
    case Format::Jpeg:
        bytes = test::EncodeJpeg(picture, {.quality = 75});
        break;
    case Format::Bmp:
        bytes = test::EncodeBmp(picture);
        break;
    case Format::Webp:
        bytes = test::EncodeWebp(picture, {.lossless = true});
        break;
    case Format::Tiff:
        bytes = test::EncodeTiff(picture);
        break;
    }
    // A fatal assertion needs a function that returns void, and it leaves only this helper. The
    // calling test carries on and then fails at its own load of the path.
    ASSERT_TRUE(test::WriteBytes(path, bytes)) << path;
}

// A w x h picture whose pixels' colours follow their position, so a flipped or swizzled result shows.
test::TestPicture PositionPicture(int32_t w, int32_t h)
{
    // The loops overwrite only the first two bytes of each pixel; the third keeps the value of
    // this solid fill.
    test::TestPicture picture = test::SolidPicture(w, h, 0, 0, 128);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            uint8_t* p = picture.At(x, y);
            // The last column reaches exactly 255: for a width of 300, 299 * 255 / 299. The
            // divisor is kept at 1 or more, so a picture one pixel wide gets 0 here instead of
            // dividing by zero; the rows work the same way.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(w - 1, 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(h - 1, 1));
        }
    return picture;
}

void SavePicture(const std::string& path, int32_t w, int32_t h, Format format)
{
    SavePicture(path, PositionPicture(w, h), format);
}

// Writes one repeated character, which is no picture in any format, and replaces an existing file.
// A size of 0 leaves an empty file. The temporary stream closes at the end of the statement, so
// the file is complete on return.
void WriteBytes(const fs::path& path, std::size_t size, char fill = 'x')
{
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// How many times `text` appears in `out`.
int Count(const std::string& out, const std::string& text)
{
    int n = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa". The tests pass whole log messages, where a count of 1 means logged
    // exactly once.
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

// The picture code keeps its state in globals (tuning values, last picture size, ignore lists, log
// level) that outlive a single test. The fixture therefore sets a known start before each test and
// clears the world and the folder after it.
class Pictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(800, 600);
        ResetTuningGlobals();
        InitPictureModule();
        // The ignore list lasts for the run: every test works in a folder of its own.
        dir_ = fs::temp_directory_path() / ("lumivane-pictures-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The error_code overload does not throw; if the folder cannot be made, the test fails
        // later when it writes its files.
        std::error_code ec;
        fs::create_directories(dir_, ec);
        // Zeroed so that a size read later in a test can only come from a load made by that test.
        lastPictureWidth = 0;
        lastPictureHeight = 0;
    }
    void TearDown() override
    {
        // Tests raise the level to capture messages. TearDown also runs after a fatal assertion,
        // so a raised level does not leak into the next test.
        logLevel = 0;
        ClearWorld(1, 1, 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Gives the full path as the very string handed to the loader. The tests look up the same
    // string in ignoreList, so both must be spelled alike.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// The check goes by kind of file, extension and size, not contents: files full of zero bytes pass
// as long as the other three are right.
TEST_F(Pictures, LoadablePicturesAreFilesOfAKnownTypeAndSize)
{
    fs::create_directories(dir_ / "folder.png");
    // Creates an empty file and then sets its length, so even the 10 MiB cases need no buffer of
    // that size. It returns the path, which lets the table below create each file while it is
    // being initialised.
    const auto sized = [&](const char* name, std::size_t bytes)
    {
        WriteBytes(dir_ / name, 0);
        fs::resize_file(dir_ / name, bytes);
        return Path(name);
    };
    struct Case
    {
        std::string path;
        uint8_t want;
        const char* why;
    };
    // Both size limits are exclusive: 2048 is refused and 2049 accepted, while 10485759 is
    // accepted and 10485760, which is 10 * 1024 * 1024, refused.
    const Case cases[] = {
        {Path("folder.png"), 0, "a folder, whatever its name"},
        {Path("missing.png"), 0, "a missing path"},
        {sized("notes.txt", 4096), 0, "an extension of no format that is read"},
        {sized("noextension", 4096), 0, "no extension"},
        {sized("small.png", 2048), 0, "exactly 2048 bytes"},
        {sized("garbage.png", 2049), 1, "2049 bytes: the contents are not read"},
        {sized("upper.JPG", 5000), 1, "extensions in capitals"},
        {sized("almost.jpg", 10485759), 1, "just under 10 MiB"},
        {sized("large.jpg", 10485760), 0, "exactly 10 MiB"},
        {sized("huge.gif", 10485760), 0, "exactly 10 MiB, a GIF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IsLoadablePicture(c.path), c.want);
    }
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // The check has to refuse it by its file type; opening it first would hang the test.
    ASSERT_EQ(::mkfifo(Path("pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(IsLoadablePicture(Path("pipe.png")), 0) << "a FIFO named like a picture";

    // Every name of the formats read, and formats other libraries know that are not read: those count
    // as no picture at all, like an unknown extension, and nothing is logged.
    for (const char* name :
         {"a.jpg", "a.jpeg", "a.jpe", "a.jif", "a.jfif", "a.png", "a.gif", "a.webp", "a.bmp", "a.tif",
          "a.tiff", "b.JPE", "b.Jfif", "b.GIF", "b.WEBP", "b.BMP", "b.TIF", "b.Tiff"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsLoadablePicture(sized(name, 4096)), 1);
    }
    // Raised so that a message about an unread format would show up in the capture. GoogleTest
    // allows one stdout capture at a time, so each CaptureStdout needs its GetCapturedStdout
    // before the next.
    logLevel = 3;
    testing::internal::CaptureStdout();
    for (const char* name :
         {"a.tga", "a.psd",  "a.pict", "a.pct", "a.xpm", "a.cut", "a.xbm", "a.dds", "a.sgi",
          "a.rgb", "a.wbmp", "a.ico",  "a.pcx", "a.j2k", "a.jp2", "a.exr", "a.hdr", "a.pbm",
          "a.ppm", "a.ras",  "a.iff",  "a.mng", "a.koa", "a.jxr", "a.TGA", "a.Psd"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsLoadablePicture(sized(name, 4096)), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Pictures, PowersOfTwoAndDetailLevelsStayInRange)
{
    struct PowerCase
    {
        int32_t n;
        int32_t want;
    };
    // Zero and negative numbers give 1. Anything above 1 << 30 stays at 1 << 30, because the next
    // power, 2^31, does not fit in an int32_t.
    const PowerCase powers[] = {{0, 1},
                                {1, 1},
                                {2, 2},
                                {3, 4},
                                {512, 512},
                                {513, 1024},
                                {-5, 1},
                                {(1 << 30) + 1, 1 << 30},
                                {std::numeric_limits<int32_t>::max(), 1 << 30}};
    for (const PowerCase& c : powers)
        EXPECT_EQ(NextPowerOfTwo(c.n), c.want) << c.n;

    struct LevelCase
    {
        int32_t textureLevel;
        int32_t level;
        int32_t want;
        const char* why;
    };
    // The size is 64 << level, held between 64 and 4096: level 3 gives 512 and level 6 already
    // reaches the cap. A negative level takes textureLevel instead, which goes through the same
    // bounds, so 5 with -7 gives 64 << 5 = 2048.
    const LevelCase levels[] = {
        {3, 0, 64, "level 0"},
        {3, 3, 512, "level 3"},
        {3, 4, 1024, "level 4"},
        {3, -1, 512, "negative: the default level"},
        {5, -7, 2048, "any negative level means the default"},
        {3, 25, 4096, "a level that would overflow 64 << level is capped"},
        {3, std::numeric_limits<int32_t>::max(), 4096, "the largest int"},
        {99, -1, 4096, "a default level from a settings file is capped too"},
        {-4, -1, 64, "a negative default level is the smallest"},
    };
    for (const LevelCase& c : levels)
    {
        SCOPED_TRACE(c.why);
        textureLevel = c.textureLevel;
        EXPECT_EQ(TextureSizeForDetail(c.level), c.want);
    }
    // The last case leaves -4 in this global; 3 is the default level that the expected sizes in
    // the other tests are based on.
    textureLevel = 3;

    struct DetailCase
    {
        float detail;
        int32_t want;
    };
    // The fraction is cut towards zero, so -0.5 is level 0; rounding down would make it -1, which
    // means the default level. Huge values are clamped to 1000 either way, since converting a
    // float outside the int range is undefined, and NaN counts as the default.
    const DetailCase details[] = {{2.9f, 2},
                                  {-0.5f, 0},
                                  {-1.0f, -1},
                                  {4.0f, 4},
                                  {1e30f, 1000},
                                  {-1e30f, -1000},
                                  {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const DetailCase& c : details)
        EXPECT_EQ(DetailToLevel(c.detail), c.want) << c.detail;
    EXPECT_EQ(TextureSizeForDetail(DetailToLevel(2.9f)), 256) << "a detail of 2.9 is level 2";
}

// Each side goes up to its next power of two, then both are halved together until they fit the
// limit, neither falling below 1. For 100000 x 3 that is 131072 x 4, halved eleven times to 64 x
// 1.
TEST_F(Pictures, TextureSizesFollowTheHalvingRule)
{
    struct Case
    {
        int32_t w, h, limit;
        int32_t wantW, wantH;
        const char* why;
    };
    const Case cases[] = {
        {1000, 600, 512, 512, 512, "1024 x 1024 halved once"},
        {300, 200, 512, 512, 256, "scaled up to the next powers"},
        {2048, 1024, 512, 512, 256, "powers of two above the limit shrink to it"},
        {256, 256, 512, 256, 256, "powers of two within the limit stay"},
        {64, 64, 512, 64, 64, "no scaling up of powers of two"},
        {1, 600, 512, 1, 512, "a side of 1 is never halved to 0"},
        {600, 1, 512, 512, 1, "either side"},
        {1, 1, 64, 1, 1, "one pixel"},
        {100000, 3, 64, 64, 1, "a long thin picture halves until it fits, the short side kept at 1"},
        {0, 50, 512, 0, 0, "an empty side gives nothing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TextureSize size = PictureTextureSize(c.w, c.h, c.limit);
        EXPECT_EQ(size.width, c.wantW);
        EXPECT_EQ(size.height, c.wantH);
    }
}

TEST_F(Pictures, LoadedPicturesHavePowerOfTwoSidesAndKeepTheirOriginalSize)
{
    struct Case
    {
        const char* name;
        int32_t w, h;
        Format format;
        float detail;
        int32_t wantW, wantH;
        const char* why;
    };
    // The texture need not keep the picture's shape: 1000 x 600 becomes a square 512 x 512. That
    // is why the original size is checked as well, since the aspect can't be recovered from the
    // pixmap.
    const Case cases[] = {
        {"a.bmp", 1000, 600, Format::Bmp, -1.0f, 512, 512, "1000 x 600 at the default level 3"},
        {"b.png", 300, 200, Format::Png, -1.0f, 512, 256, "scaled up"},
        {"c.png", 2048, 1024, Format::Png, -1.0f, 512, 256, "thumbnailed"},
        {"d.png", 256, 256, Format::Png, -1.0f, 256, 256, "unchanged"},
        {"e.png", 64, 64, Format::Png, 3.0f, 64, 64, "no scaling up of powers of two"},
        {"f.png", 1, 600, Format::Png, -1.0f, 1, 512, "one pixel wide loads, 1 x 512"},
        {"g.jpg", 2000, 1500, Format::Jpeg, -1.0f, 512, 512, "a JPEG decoded at a reduced scale"},
        {"h.jpg", 2000, 1500, Format::Jpeg, 4.0f, 1024, 1024, "level 4: 1024 pixels"},
        {"i.png", 300, 200, Format::Png, 2.9f, 256, 128, "a detail of 2.9 is level 2"},
        {"j.webp", 300, 200, Format::Webp, -1.0f, 512, 256, "WebP"},
        {"k.tiff", 1000, 600, Format::Tiff, -1.0f, 512, 512, "TIFF"},
        {"l.jfif", 640, 480, Format::Jpeg, -1.0f, 512, 256, "a JPEG by its other name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        SavePicture(Path(c.name), c.w, c.h, c.format);
        const TPixmap pixmap = LoadPicturePixmap(Path(c.name), c.detail);
        // Fatal, because the checks below read the pixmap and its pixels.
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(PixmapFormat(pixmap), PF_RGBA8888);
        EXPECT_EQ(PixmapWidth(pixmap), c.wantW);
        EXPECT_EQ(PixmapHeight(pixmap), c.wantH);
        // The size reported is that of the file, even where the JPEG was decoded at a reduced
        // scale: 2000 x 1500 for g.jpg, not 512 x 512.
        EXPECT_EQ(lastPictureWidth, c.w);
        EXPECT_EQ(lastPictureHeight, c.h);
        EXPECT_TRUE(std::find(ignoreList.begin(), ignoreList.end(), Path(c.name)) == ignoreList.end());

        // The workers' decode gives the same pixels and size without touching a global.
        lastPictureWidth = 0;
        // This call takes a limit in pixels, not a detail, so the level is resolved beforehand.
        // The width was just set to 0, so finding 0 afterwards shows that the decode did not write
        // it.
        const DecodedPicture decoded =
            DecodePictureFile(Path(c.name), TextureSizeForDetail(DetailToLevel(c.detail)));
        EXPECT_EQ(lastPictureWidth, 0);
        ASSERT_TRUE(decoded.pixmap);
        EXPECT_FALSE(decoded.unreadable);
        EXPECT_EQ(decoded.width, c.w);
        EXPECT_EQ(decoded.height, c.h);
        // The sides must match before the memory comparison, which would otherwise read past the
        // end of a smaller pixmap.
        ASSERT_EQ(PixmapWidth(decoded.pixmap), c.wantW);
        ASSERT_EQ(PixmapHeight(decoded.pixmap), c.wantH);
        // Compares the whole picture as one block of four bytes a pixel: 512 x 512 is 1048576
        // bytes.
        EXPECT_EQ(std::memcmp(PixmapPixelPtr(decoded.pixmap), PixmapPixelPtr(pixmap),
                              static_cast<std::size_t>(c.wantW) * static_cast<std::size_t>(c.wantH) * 4),
                  0);
    }
}

// Each file is tried as a pool would (IsLoadablePicture, then the load and the sprite) in a child
// process with a bounded address space and a time bound: refused, or loaded right, and at once.
TEST_F(Pictures, HostileFilesAreRefusedOrLoadedRightInBoundedTimeAndMemory)
{
    using namespace hostile;
    struct Case
    {
        const char* name;
        Bytes bytes;
        int loadable;
        std::string want; // the loaded texture, the picture's size and the sprite's scale, or refused
        const char* why;
    };
    // Each of these holds a frame of 400 x 100, or 100 x 400 for the last, whatever the screen
    // size. 400 x 100 goes up to 512 x 128, and the sprite's scale is 100 / 400 = 0.25 on the
    // short side.
    std::vector<Case> cases = {
        {"frame.gif", Gif(GifFrame{800, 600, 0, 0, 400, 100, 0, true}), 1, "512x128 400x100 1.00x0.25",
         "a frame smaller than its screen keeps its own aspect"},
        {"square.gif", Gif(GifFrame{1024, 1024, 0, 0, 400, 100, 0, true}), 1, "512x128 400x100 1.00x0.25",
         "a power-of-two screen does not keep a frame of another size from being rescaled"},
        {"past.gif", Gif(GifFrame{100, 100, 50, 30, 400, 100, 3000, true}), 1, "512x128 400x100 1.00x0.25",
         "a frame reaching past its screen"},
        {"tall.gif", Gif(GifFrame{600, 800, 0, 0, 100, 400, 0, true}), 1, "128x512 100x400 0.25x1.00",
         "upright"},
    };
    // The load must refuse every one of these files. readFormat only sets what IsLoadablePicture
    // should say, so a file can pass that check by name and size and still be refused when it is
    // read.
    for (HostileFile& f : HostileFiles())
        cases.push_back({f.name, std::move(f.bytes), f.readFormat ? 1 : 0, "refused", f.why});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = Path(c.name);
        WriteFile(path, c.bytes);
        // The load runs in the child, so its changes to ignoreList and the last picture size are
        // not seen here. Everything to be checked has to come back in the report string.
        const ChildRun run = RunBounded(
            [&]
            {
                std::string report = std::to_string(IsLoadablePicture(path)) + " ";
                // Loaded even when not loadable, as a set naming the file itself would.
                const TPixmap pixmap = LoadPicturePixmap(path, -1.0f);
                if (!pixmap)
                {
                    // A refused file must also be on the ignore list, exactly once. Otherwise the
                    // report gets a different ending and the comparison below fails with the
                    // reason in its text.
                    const bool ignored = std::count(ignoreList.begin(), ignoreList.end(), path) == 1;
                    return report + (ignored ? "refused" : "refused but not ignored");
                }
                const Entity sprite = SpriteFromPixmap(pixmap, Entity{}, 0);
                char scale[64];
                // Two decimals keep the text stable against small float errors, so the scale can
                // be compared as part of a string.
                std::snprintf(scale, sizeof scale, "%.2fx%.2f", static_cast<double>(SpriteScaleX(sprite)),
                              static_cast<double>(SpriteScaleY(sprite)));
                return report + std::to_string(PixmapWidth(pixmap)) + "x" +
                       std::to_string(PixmapHeight(pixmap)) + " " + std::to_string(lastPictureWidth) + "x" +
                       std::to_string(lastPictureHeight) + " " + scale;
            },
            20);
        ASSERT_TRUE(run.finished) << run.how;
        EXPECT_EQ(run.report, std::to_string(c.loadable) + " " + c.want);
    }
}

TEST_F(Pictures, FourColoursComeOutTopDownRgba)
{
    // With 2 x 2 pixels each quarter is a single pixel, and both sides are already powers of two,
    // so no scaling blends the colours and exact values can be expected.
    const test::TestPicture four = test::QuarterPicture(2, 2);
    for (const auto& [format, name] :
         {std::pair{Format::Bmp, "four.bmp"}, std::pair{Format::Png, "four.png"}})
    {
        SCOPED_TRACE(name);
        SavePicture(Path(name), four, format);
        const TPixmap pixmap = LoadPicturePixmap(Path(name), -1.0f);
        ASSERT_TRUE(pixmap);
        const uint8_t* first = PixmapPixelPtr(pixmap, 0, 0);
        EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}),
                  (std::vector<int>{255, 0, 0, 255}))
            << "red first, in R, G, B, A order";
        // The four corners differ, so a mistake in the row order shows: an upside-down picture
        // would swap (0, 0) with (0, 1). BMP files usually store their rows bottom-up and their
        // colours as B, G, R, while PNG does neither.
        EXPECT_EQ(ReadPixel(pixmap, 1, 0), 0xFF00FF00u);
        EXPECT_EQ(ReadPixel(pixmap, 0, 1), 0xFF0000FFu);
        EXPECT_EQ(ReadPixel(pixmap, 1, 1), 0xFFFFFFFFu);
    }
}

TEST_F(Pictures, AFailedPictureIsLoggedOnceAndNeverTriedAgain)
{
    logLevel = 1;
    struct Case
    {
        const char* name;
        const char* why;
    };
    const Case cases[] = {{"broken.png", "not a picture"},
                          {"huge.png", "declares 60000 x 60000 pixels"},
                          {"named.jpg", "a PNG named .jpg: the name decides"}};
    WriteBytes(dir_ / "broken.png", 3000);
    {
        // A PNG whose header declares 60000 x 60000 pixels, with four bytes of image data.
        const unsigned char header[] = {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
            0x00, 0x00, 0xEA, 0x60, 0x00, 0x00, 0xEA, 0x60, 0x08, 0x02, 0x00, 0x00, 0x00, 0x0F, 0xB0, 0xE2,
            0x15, 0x00, 0x00, 0x00, 0x04, 0x49, 0x44, 0x41, 0x54, 0x01, 0x02, 0x03, 0x04, 0x7D, 0x5B, 0xC3,
            0xD6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        // At four bytes a pixel, the declared size comes to 14.4 billion bytes, more than a 32-bit
        // count can hold, from a file of well under a hundred bytes.
        std::ofstream(dir_ / "huge.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Serves three purposes: its copy is the misnamed case, it later replaces each failed file,
    // and it is loaded at the end to show that ignoring goes by path.
    SavePicture(Path("good.png"), 64, 64, Format::Png);
    fs::copy_file(dir_ / "good.png", dir_ / "named.jpg");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = Path(c.name);
        // The message holds the full path, so a line logged for another file is not counted.
        const std::string line = "Failed to load FreeImage with file " + path + " added to ignore list";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LoadPicturePixmap(path, -1.0f));
        EXPECT_FALSE(LoadPicturePixmap(path, -1.0f));
        // Even a good picture in its place is not read again.
        fs::copy_file(dir_ / "good.png", path, fs::copy_options::overwrite_existing);
        EXPECT_FALSE(LoadPicturePixmap(path, -1.0f));
        // The sprite loader obeys the same ignore list: it returns null and adds no second line to
        // the log.
        EXPECT_FALSE(LoadPictureSprite(path, Entity{}, -1.0f));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Count(out, line), 1) << out;
        EXPECT_EQ(std::count(ignoreList.begin(), ignoreList.end(), path), 1);
    }
    EXPECT_TRUE(LoadPicturePixmap(Path("good.png"), -1.0f)) << "other files still load";
}

TEST_F(Pictures, EmbeddedAndDiskPicturesOfOneNameStayApart)
{
    // One name, two files: a good picture on disk, broken bytes embedded.
    const std::string name = Path("shared.png");
    SavePicture(name, 128, 128, Format::Png);
    // Static, so the bytes stay valid after the test ends, whether or not the registry keeps its
    // own copy. TearDown does not undo the registration, but the name contains this test's own
    // folder and so does not clash with others.
    static const std::vector<uint8_t> broken(4000, 0x55);
    ASSERT_TRUE(RegisterEmbeddedFile(name, broken));
    logLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadEmbeddedPicturePixmap(name, -1.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "Failed to load FreeImage with file " + name + " added to ignore list"), 1);
    // Embedded failures go on a list of their own. Were the name in ignoreList instead, the load
    // from disk below would be refused too.
    EXPECT_EQ(std::count(ignoredEmbeddedNames.begin(), ignoredEmbeddedNames.end(), name), 1);
    EXPECT_EQ(std::count(ignoreList.begin(), ignoreList.end(), name), 0);
    const TPixmap fromDisk = LoadPicturePixmap(name, -1.0f);
    ASSERT_TRUE(fromDisk) << "the disk file is not shadowed by the embedded failure";
    EXPECT_EQ(PixmapWidth(fromDisk), 128);

    // The other way round: a broken disk file, a good embedded picture.
    const std::string other = Path("other.png");
    WriteBytes(other, 3000);
    // Reads back the good PNG saved at the start of the test, so that valid bytes can be
    // registered under the second name.
    std::ifstream in(name, std::ios::binary);
    static const std::vector<uint8_t> good{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    ASSERT_TRUE(RegisterEmbeddedFile(other, good));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadPicturePixmap(other, -1.0f));
    // The text is not needed, but the capture has to be ended or later output would stay hidden.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(LoadEmbeddedPicturePixmap(other, -1.0f));
    EXPECT_FALSE(LoadEmbeddedPicturePixmap("Data/NoSuchPicture.png", -1.0f)) << "an unregistered name";
}

TEST_F(Pictures, SpritesKeepThePictureAspect)
{
    struct Case
    {
        int32_t w, h;
        float wantX, wantY;
        int32_t wantBytes;
    };
    // The longer side has scale 1 and the shorter one its share of it: 600 / 1000 = 0.6. This
    // follows the original size, since the 512 x 512 texture alone would give a square. The byte
    // count is that of the texture: 512 * 512 * 4 = 1048576.
    const Case cases[] = {
        {1000, 600, 1.0f, 0.6f, 1048576},
        {600, 1000, 0.6f, 1.0f, 1048576},
        {64, 64, 1.0f, 1.0f, 16384},
        {300, 200, 1.0f, 200.0f / 300.0f, 512 * 256 * 4},
    };
    const Entity parent = CreatePivot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::string path = Path(std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        SavePicture(path, c.w, c.h, Format::Png);
        const Entity sprite = LoadPictureSprite(path, parent, -1.0f);
        ASSERT_TRUE(sprite);
        EXPECT_FLOAT_EQ(SpriteScaleX(sprite), c.wantX);
        EXPECT_FLOAT_EQ(SpriteScaleY(sprite), c.wantY);
        EXPECT_EQ(lastTextureBytes, c.wantBytes);
        EXPECT_EQ(GetParent(sprite), parent);
        // The texture is not returned by the loader, so it is reached through the sprite's surface
        // and that surface's brush.
        const TBrush brush = GetSurfaceBrush(GetSurface(sprite, 1));
        const TTexture tex = GetBrushTexture(brush, 0);
        ASSERT_TRUE(tex);
        EXPECT_FALSE(tex->pixmap) << "the texture drops its pixels once uploaded";
        EXPECT_EQ(brush->red + brush->green + brush->blue, 3 * 255.0f) << "painted white";
    }
}

TEST_F(Pictures, SpriteFromNothingIsLoggedAndNull)
{
    logLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SpriteFromPixmap(nullptr, Entity{}, 0));
    // Without an open display there is no texture to make.
    UseGlBackend();
    const TPixmap pixmap = CreatePixmap(8, 8, PF_RGBA8888);
    ClearPixels(pixmap, 0xFFFFFFFFu);
    // Counted just before the failing call, so an entity created and then abandoned on the error
    // path would show as a difference.
    const int32_t entitiesBefore = CountEntities();
    EXPECT_FALSE(SpriteFromPixmap(pixmap, Entity{}, 0));
    EXPECT_EQ(CountEntities(), entitiesBefore) << "nothing is left behind";
    // The null backend can make textures without a display, which the last sprite of this test
    // needs.
    UseNullBackend(800, 600);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "No pixmap to make sprite from"), 1);
    EXPECT_EQ(Count(out, "Failed to make texture for sprite"), 1);

    // A pixmap made without a load brings its own aspect.
    lastPictureWidth = 0;
    // With no size left over from a load, the aspect comes from the pixmap itself: 16 / 64 = 0.25.
    lastPictureHeight = 0;
    const TPixmap wide = CreatePixmap(64, 16, PF_RGBA8888);
    ClearPixels(wide, 0xFFFFFFFFu);
    const Entity sprite = SpriteFromPixmap(wide, Entity{}, 0);
    ASSERT_TRUE(sprite);
    EXPECT_FLOAT_EQ(SpriteScaleY(sprite), 0.25f);
}

} // namespace
} // namespace lumivane
