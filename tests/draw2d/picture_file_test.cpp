// Reading picture files: the name decides the format, disk and embedded bytes read alike, the pixel cap
// before any decode, and the hostile files that every loader has to refuse quickly and without growing.
#include "platform/draw2d/picture_file.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/draw2d/picture_reader_test_support.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

using readertest::ShowsQuarters;
using test::Bytes;

// A GIF whose screen and first frame declare 65535 x 65535 pixels in a few bytes.
Bytes HugeGif()
{
    return {'G', 'I', 'F', '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, ',', 0,
            0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x4C, 0x01, 0, ';'};
}

// Gives each test a folder of its own for the disk half of its checks. Most tests try the same
// bytes twice, from a file there and from memory, and expect the same answer.
class PictureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("lumivane-picture-file-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The error code form does not throw; if the folder is missing, Save reports it when its
        // write fails.
        std::error_code ec;
        fs::create_directories(dir_, ec);
    }
    void TearDown() override
    {
        // Errors are dropped here, so a failed clean-up does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The path comes back even when the write failed: the EXPECT records the failure and the test
    // goes on.
    std::string Save(const Bytes& bytes, const std::string& name) const
    {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(test::WriteBytes(path, bytes)) << name;
        return path;
    }
    // A disk source carries a path and no bytes; false marks it as not embedded.
    static PictureSource Disk(const std::string& path) { return PictureSource{path, {}, false}; }
    fs::path dir_;
};

// The quarters picture in every format that is read, lossless where the format can be.
struct FormatCase
{
    const char* name;
    std::function<Bytes(const test::TestPicture&)> encode;
    // Passed to ShowsQuarters as the colour difference allowed: 0 where the encoding is lossless,
    // 40 for JPEG, which changes colours even at quality 95.
    int tolerance;
};
// Each name's ending has to match its encoder, since the reader picks the format by the name.
std::vector<FormatCase> FormatCases()
{
    return {
        {"four.png", [](const test::TestPicture& p) { return test::EncodePng(p); }, 0},
        {"four.jpg", [](const test::TestPicture& p) { return test::EncodeJpeg(p, {.quality = 95}); }, 40},
        {"four.gif", [](const test::TestPicture& p) { return test::EncodeGif(p); }, 0},
        {"four.webp", [](const test::TestPicture& p) { return test::EncodeWebp(p, {.lossless = true}); }, 0},
        {"four.bmp", [](const test::TestPicture& p) { return test::EncodeBmp(p); }, 0},
        {"four.tif", [](const test::TestPicture& p) { return test::EncodeTiff(p); }, 0},
    };
}

TEST_F(PictureFileTest, EveryFormatReadsFromDiskAndFromMemoryAlike)
{
    const test::TestPicture quarters = test::QuarterPicture(24, 16);
    for (const FormatCase& c : FormatCases())
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.encode(quarters);
        const std::string path = Save(bytes, c.name);
        const std::string embeddedName = std::string("Test/") + c.name;
        for (const PictureSource& source : {Disk(path), PictureSource{embeddedName, bytes, true}})
        {
            const PictureSize size = ReadPictureSize(source);
            EXPECT_EQ(size.width, 24);
            EXPECT_EQ(size.height, 16);
            // Starts as a failure, so the check for None below proves that a successful call
            // writes it.
            PictureFailure why = PictureFailure::TooLarge;
            const TPixmap rgba = LoadPictureFilePixmap(source, &why);
            ASSERT_TRUE(rgba);
            EXPECT_EQ(why, PictureFailure::None);
            EXPECT_EQ(PixmapFormat(rgba), PF_RGBA8888);
            EXPECT_TRUE(ShowsQuarters(rgba, c.tolerance));
            // Brought to a texture size as it is read; the picture keeps its own size.
            const TFreeImage texture = DecodePicture(source, {32, 16}, &why);
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture.width, 32);
            EXPECT_EQ(texture.height, 16);
            EXPECT_EQ(texture.pictureWidth, 24);
            EXPECT_EQ(texture.pictureHeight, 16);
            // Stretching 24 columns to 32 blends neighbouring pixels, so even the lossless formats
            // are allowed a difference of 2 here.
            EXPECT_TRUE(ShowsQuarters(texture.Pixmap(), c.tolerance + 2));
            const std::optional<PictureFile> file = PictureFile::Open(source);
            ASSERT_TRUE(file);
            // Four bytes a pixel make 32 x 16 x 4 = 2048 bytes of output. Only this lower bound is
            // checked, because the working memory on top differs by format.
            EXPECT_GE(file->PeakBytes({32, 16}), 32 * 16 * 4) << "the output at least";
        }
    }
}

TEST_F(PictureFileTest, ACancelledDecodeSaysSo)
{
    const Bytes bytes = test::EncodePng(test::GradientPicture(64, 64));
    const std::optional<PictureFile> file = PictureFile::Open(PictureSource{"a.png", bytes, true});
    ASSERT_TRUE(file);
    std::stop_source stop;
    // The stop is requested before Decode starts, so the result does not depend on timing.
    stop.request_stop();
    PictureFailure why = PictureFailure::None;
    EXPECT_FALSE(file->Decode({}, stop.get_token(), &why));
    EXPECT_EQ(why, PictureFailure::Cancelled);
    // A default token can never be stopped. The cancelled attempt must leave the opened file
    // usable, and this call must replace the old Cancelled with None.
    EXPECT_TRUE(file->Decode({}, {}, &why)) << "an opened file decodes again";
    EXPECT_EQ(why, PictureFailure::None);
}

TEST_F(PictureFileTest, HugeHeadersAreRefusedWithoutDecoding)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        PictureFailure want;
        const char* why;
    };
    // The wide and cap rows pin the limit from both sides: 16384 x 8192 is 134217728 pixels and
    // still allowed, one more row is not. Since the image data is broken in both, the reason tells
    // which check refused the file: TooLarge for the header, Unreadable for the decode.
    const Case cases[] = {
        {"bomb.png", hostile::PngDeclaring(60000, 60000), PictureFailure::TooLarge, "60000 x 60000 declared"},
        {"wide.png", hostile::PngDeclaring(16384, 8193), PictureFailure::TooLarge,
         "one row over the pixel cap"},
        {"cap.png", hostile::PngDeclaring(16384, 8192), PictureFailure::Unreadable,
         "at the cap the header passes, and the broken data is what fails"},
        {"small.png", hostile::PngDeclaring(64, 64), PictureFailure::Unreadable,
         "a small header with broken data"},
        {"bomb.gif", HugeGif(), PictureFailure::TooLarge, "a GIF frame of 65535 x 65535"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = Save(c.bytes, c.name);
        for (const PictureSource& source : {Disk(path), PictureSource{c.name, c.bytes, true}})
        {
            PictureFailure why = PictureFailure::None;
            EXPECT_FALSE(DecodePicture(source, {}, &why));
            EXPECT_EQ(why, c.want);
        }
    }
    // 60000 x 50000 is 3000000000 pixels, more than a signed 32-bit number holds, and the unequal
    // sides would show up a swap of width and height.
    const Bytes bomb = hostile::PngDeclaring(60000, 50000);
    const PictureSize size = ReadPictureSize(PictureSource{"bomb.png", bomb, true});
    EXPECT_EQ(size.width, 60000) << "the size is read, even above the cap";
    EXPECT_EQ(size.height, 50000);
}

TEST_F(PictureFileTest, AGifShowsItsFrameAndIsCappedByItsScreen)
{
    // An 800 x 600 screen with a 400 x 100 frame at its corner, no comment, and real pixel data.
    const Bytes framed = hostile::Gif(hostile::GifFrame{800, 600, 0, 0, 400, 100, 0, true});
    const TFreeImage image = DecodePicture(PictureSource{"frame.gif", framed, true}, {512, 128});
    ASSERT_TRUE(image);
    EXPECT_EQ(image.pictureWidth, 400) << "the picture is its frame, not the screen around it";
    EXPECT_EQ(image.pictureHeight, 100);
    const TFreeImage full = DecodePicture(PictureSource{"frame.gif", framed, true});
    ASSERT_TRUE(full);
    EXPECT_EQ(ReadPixel(full.Pixmap(), 0, 0), 0xFF000000u) << "grey ramp: index (column + row) mod 256";
    // Column 3 and row 2 give index 5, so grey 5. Together with the black corner this shows that
    // row 0 is the top one: read upside down, the corner would have index 99.
    EXPECT_EQ(ReadPixel(full.Pixmap(), 3, 2), 0xFF050505u);
    // A one-pixel frame placed 65535 pixels out declares a screen far above the cap.
    PictureFailure why = PictureFailure::None;
    // The frame ends at 65535 + 1 = 65536 each way. That area is 2^32, which a 32-bit product
    // would turn into 0 and let pass.
    const Bytes offset = hostile::Gif(hostile::GifFrame{10, 10, 65535, 65535, 1, 1});
    EXPECT_FALSE(DecodePicture(PictureSource{"offset.gif", offset, true}, {}, &why));
    EXPECT_EQ(why, PictureFailure::TooLarge);
}

// Each hostile file is tried in a child process with a bounded address space and a time bound; the
// result has to come back, and at once.
TEST_F(PictureFileTest, HostileFilesAreRefusedBeforeAnyPixelIsDecoded)
{
    using namespace hostile;
    for (const HostileFile& c : HostileFiles())
    {
        SCOPED_TRACE(c.why);
        const std::string path = (dir_ / c.name).string();
        WriteFile(path, c.bytes);
        // The child may grow by RunBounded's default of 1 GiB and is killed after 20 seconds, so a
        // reader that loops or allocates without end fails this row and not the whole test
        // program.
        const ChildRun run = RunBounded(
            [&]
            {
                // A check that failed inside the child would be lost with it, so the body only
                // returns text and the parent compares it.
                std::string report;
                for (const PictureSource& source : {Disk(path), PictureSource{c.name, c.bytes, true}})
                {
                    PictureFailure why = PictureFailure::None;
                    const bool decoded = static_cast<bool>(DecodePicture(source, {512, 512}, &why));
                    // Adds one "decoded:why" pair per source, for example "0:2 " for a refusal
                    // whose reason has the value 2.
                    report += std::to_string(decoded) + ":" + std::to_string(static_cast<int>(why)) + " ";
                }
                return report;
            },
            20);
        ASSERT_TRUE(run.finished) << run.how;
        // The name is judged first: huge.dds declares 60000 x 60000 too, but its format is not
        // read, so UnknownFormat is expected and its size does not matter.
        const PictureFailure wantWhy = !c.readFormat ? PictureFailure::UnknownFormat
                                       : c.tooLarge  ? PictureFailure::TooLarge
                                                     : PictureFailure::Unreadable;
        // Both sources must be refused for the same reason, so the whole report is this pair
        // twice.
        const std::string want = "0:" + std::to_string(static_cast<int>(wantWhy)) + " ";
        EXPECT_EQ(run.report, want + want) << "disk, then embedded: decoded:why";
    }
}

TEST_F(PictureFileTest, TheNameDecidesTheFormat)
{
    struct NameCase
    {
        const char* name;
        bool known;
    };
    // Only the ending after the last dot of the file name counts, in any letter case. So
    // "a.png.bak" is refused for its "bak", "png" has no dot, and the dot in "dir.png/a" belongs
    // to the folder.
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
    // Formats whose readers crash, hang or decode a declared size in full on small crafted files, or
    // that no reader here knows: not pictures at all.
    for (const char* name :
         {"a.tga", "a.targa", "a.psd", "a.pict", "a.pct", "a.pic",  "a.xpm", "a.cut", "a.xbm",
          "a.dds", "a.sgi",   "a.rgb", "a.rgba", "a.bw",  "a.wbmp", "a.ico", "a.pcx", "a.j2k",
          "a.j2c", "a.jp2",   "a.exr", "a.hdr",  "a.pfm", "a.pbm",  "a.pgm", "a.ppm", "a.ras",
          "a.iff", "a.lbm",   "a.mng", "a.jng",  "a.koa", "a.g3",   "a.jxr", "a.wdp", "a.hdp",
          "a.raw", "a.nef",   "a.cr2", "a.dng",  "a.PSD", "a.Tga"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsKnownPictureName(name));
    }
    // A valid PNG, so the two refusals that follow come from the name alone.
    const Bytes bytes = test::EncodePng(test::QuarterPicture(2, 2));
    PictureFailure why = PictureFailure::None;
    EXPECT_FALSE(DecodePicture(PictureSource{"four.jpg", bytes, true}, {}, &why))
        << "a PNG named .jpg is read as a JPEG, and fails";
    EXPECT_EQ(why, PictureFailure::Unreadable);
    EXPECT_FALSE(DecodePicture(PictureSource{"four.xyz", bytes, true}, {}, &why));
    EXPECT_EQ(why, PictureFailure::UnknownFormat);
    // The name is a known one, so a missing file counts as Unreadable and not as UnknownFormat.
    EXPECT_FALSE(DecodePicture(Disk((dir_ / "missing.png").string()), {}, &why));
    EXPECT_EQ(why, PictureFailure::Unreadable);
    EXPECT_FALSE(DecodePicture(Disk(dir_.string() + "/"), {}, &why)) << "a folder";
    const std::string fifo = (dir_ / "pipe.png").string();
    // Nothing ever opens the other end, so a plain blocking open would hang here; this test has no
    // child process and no time bound to end it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Cleared because an earlier call left Unreadable in it, and the check below could pass on
    // that old value.
    why = PictureFailure::None;
    EXPECT_FALSE(DecodePicture(Disk(fifo), {}, &why))
        << "a FIFO named like a picture is not read: it would block";
    EXPECT_EQ(why, PictureFailure::Unreadable);
}

TEST_F(PictureFileTest, AFileLargerThanTheBoundIsNotRead)
{
    Bytes bytes = test::EncodePng(test::QuarterPicture(8, 8));
    const std::string path = Save(bytes, "small.png");
    // Shows that the picture itself is good, so the refusal of the longer copy can only come from
    // its length.
    EXPECT_TRUE(DecodePicture(Disk(path)));
    // The same picture followed by zeros up to one byte past the bound (sparse: no disk is used).
    const std::string big = (dir_ / "big.png").string();
    ASSERT_TRUE(test::WriteBytes(big, bytes));
    // The cast comes before the addition, so the sum is made in the wide type. This form throws on
    // error, so a file that could not be extended fails the test.
    fs::resize_file(big, static_cast<std::uintmax_t>(maxPictureFileBytes) + 1);
    PictureFailure why = PictureFailure::None;
    EXPECT_FALSE(DecodePicture(Disk(big), {}, &why));
    // Too many bytes in the file is reported as Unreadable; TooLarge is what these tests expect
    // for too many declared pixels.
    EXPECT_EQ(why, PictureFailure::Unreadable);
}

} // namespace
} // namespace lumivane
