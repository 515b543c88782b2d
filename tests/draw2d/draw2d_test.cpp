// The 2D layer without GL: state, fonts and measuring, images in memory, and draw calls as no-ops.
#include "embedded/assets_engine.h"
#include "embedded/assets_home.h"
#include "platform/draw2d/draw2d.h"
#include "platform/system/embedded.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

// Both font names are keys into the embedded files, not disk paths: they resolve after the fixture
// has registered the assets, and one test writes the embedded bytes to a temporary file to load
// the same font from disk.
constexpr const char* regularFont = "Bin/LiberationSans-Regular.ttf";
constexpr const char* boldFace = "Bin/LiberationSans-Bold.ttf";

// The drawing state is global, so the fixture resets it before and after each test; a colour, font
// or target left behind would otherwise change what the next test measures. The 800 x 600 given to
// the null backend is the target size that tests expect while no canvas is selected.
class Draw2D : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(800, 600);
        RegisterEngineAssets();
        RegisterHomeAssets();
        Reset2DState();
    }
    void TearDown() override { Reset2DState(); }
};

TEST_F(Draw2D, StateStaysAsSetWithinItsRange)
{
    int32_t r = 0, g = 0, b = 0;
    GetColor(r, g, b);
    // With each channel at most 255, the sum reaches 765 only if all three are 255, so one check
    // covers the whole colour.
    EXPECT_EQ(r + g + b, 3 * 255) << "white at first";
    EXPECT_EQ(GetBlend(), alphaBlend);
    EXPECT_EQ(GetAlpha(), 1.0f);

    // Channels are clamped one by one: -20 becomes 0, 999 becomes 255, and 128 passes through
    // untouched.
    SetColor(-20, 128, 999);
    GetColor(r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 255);

    struct AlphaCase
    {
        float given;
        float want;
    };
    // NaN needs its own case because each ordered comparison with it is false, so a clamp built
    // from plain comparisons could let it through. It must come out as 0, fully transparent.
    const AlphaCase alphas[] = {
        {0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const AlphaCase& c : alphas)
    {
        SetAlpha(c.given);
        EXPECT_EQ(GetAlpha(), c.want) << c.given;
    }

    // A valid mode other than the default goes first. If 0 or 9 reset the mode to alphaBlend
    // instead of being ignored, the check would see it.
    SetBlend(lightBlend);
    SetBlend(0);
    SetBlend(9);
    EXPECT_EQ(GetBlend(), lightBlend) << "unknown modes leave the mode as it was";

    float sx = 0, sy = 0;
    SetScale(0.25f, std::numeric_limits<float>::infinity());
    GetScale(sx, sy);
    EXPECT_EQ(sx, 0.25f);
    EXPECT_EQ(sy, 0.0f) << "a non-finite scale draws nothing rather than everything";

    // A width of 0 is raised to 1, the same value the reset restores, so 3 is set afterwards to
    // show that the later reset really changes something.
    SetLineWidth(0.0f);
    EXPECT_EQ(GetLineWidth(), 1.0f);
    SetLineWidth(3.0f);
    EXPECT_EQ(GetLineWidth(), 3.0f);

    Reset2DState();
    EXPECT_EQ(GetBlend(), alphaBlend);
    EXPECT_EQ(GetLineWidth(), 1.0f);
}

TEST_F(Draw2D, DrawCallsAreHarmlessWithoutGl)
{
    const TImage spark = LoadEmbeddedImage("Data/spark.png");
    ASSERT_TRUE(spark);
    // The counter is compared with its own earlier value rather than with 0, so calls counted
    // before this point do not matter.
    const int64_t before = Draw2DCallCount();
    Cls();
    DrawImage(spark, 10, 10);
    DrawImageRect(spark, 0, 0, 300, 20);
    DrawImage(nullptr, 0, 0);
    DrawRect(1, 2, 3, 4);
    DrawOval(0, 0, 100, 50);
    DrawLine(0, 0, 100, 100);
    DrawText("Total Elements: 12/20000 - 0%", 150, 15);
    EXPECT_EQ(Draw2DCallCount(), before);
    EXPECT_EQ(TargetWidth(), 800);
    EXPECT_EQ(TargetHeight(), 600);
    // Selecting a canvas changes the reported target size even without GL; clearing it brings back
    // the 800 x 600 of the backend. Code that lays things out by target size can therefore run in
    // memory.
    Set2DTarget(320, 200);
    EXPECT_EQ(TargetWidth(), 320);
    DrawRect(1, 2, 3, 4);
    EXPECT_EQ(Draw2DCallCount(), before) << "a selected canvas without a GL context draws nothing either";
    Clear2DTarget();
    EXPECT_EQ(TargetHeight(), 600);
}

TEST_F(Draw2D, DefaultFontMeasuresBeforeAnyFontIsSet)
{
    EXPECT_FALSE(GetImageFont());
    const int32_t w = TextWidth("Total Elements: 12/20000 - 0%");
    const int32_t h = TextHeight("x");
    // The bounds are loose on purpose of the check: they catch a missing or wildly scaled default
    // font without tying the test to exact glyph widths.
    EXPECT_GT(w, 100);
    EXPECT_LT(w, 300);
    EXPECT_GE(h, 12);
    EXPECT_LE(h, 18) << "the kiosk's lines are 15 pixels apart";
    EXPECT_EQ(TextWidth("Total Elements: 12/20000 - 0%"), w) << "the same every time";
    EXPECT_EQ(TextHeight(""), h) << "a line's height, whatever the text";
    EXPECT_EQ(TextWidth(""), 0);
    EXPECT_GT(TextWidth("WWWW"), TextWidth("iiii"));
}

TEST_F(Draw2D, ControlCharactersTakeNoRoom)
{
    struct Case
    {
        const char* text;
        const char* same;
        const char* why;
    };
    // Each text must measure like its counterpart. Some literals are split because a hex escape
    // takes in all hex digits that follow: "\x7Fb" would be read as the single escape 7FB, not as
    // delete and then b. In the Latin-1 case, E9 could open a longer UTF-8 sequence, but the t
    // after it is no continuation byte, so E9 has to count as a letter by itself.
    const Case cases[] = {
        {"a\tb", "ab", "tab"},
        {"a\r\nb", "ab", "line ends"},
        {"Corner Cube -\x10 Front", "Corner Cube - Front", "the control character in two shape names"},
        {"a\x7F"
         "b",
         "ab", "delete"},
        {"a\x85"
         "b",
         "ab", "a C1 control as a Latin-1 byte"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9", "UTF-8 and Latin-1 spell the same letters"},
        {"\xC3", "\xC3\x83", "a lone lead byte is its Latin-1 letter"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(TextWidth(c.text), TextWidth(c.same));
    }
}

TEST_F(Draw2D, FontsLoadFromEmbeddedFilesAndDisk)
{
    const TImageFont regular = LoadEmbeddedImageFont(regularFont, 22, smoothFont);
    ASSERT_TRUE(regular);
    SetImageFont(regular);
    EXPECT_EQ(GetImageFont(), regular);
    const int32_t width = TextWidth("The pictures will be split into ");
    const int32_t height = TextHeight("x");
    // Size 22 bounds the line height from below; up to 8 more pixels are allowed for the font's
    // own line spacing.
    EXPECT_GE(height, 22);
    EXPECT_LE(height, 30);

    // The same file from disk measures the same.
    const fs::path path =
        fs::temp_directory_path() / ("lumivane-font-" + std::to_string(::getpid()) + ".ttf");
    const auto bytes = OpenEmbeddedFile(regularFont);
    ASSERT_TRUE(bytes);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the font is loaded from the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const TImageFont fromDisk = LoadImageFont(path.string(), 22, smoothFont);
    std::error_code ec;
    // Removing the file before the assertion keeps a failed load from leaving it behind. It also
    // means that measuring below has to work without the file.
    fs::remove(path, ec);
    ASSERT_TRUE(fromDisk);
    SetImageFont(fromDisk);
    EXPECT_EQ(TextWidth("The pictures will be split into "), width);
    EXPECT_EQ(TextHeight("x"), height);

    SetImageFont(nullptr);
    EXPECT_LT(TextHeight("x"), height) << "back to the small default font";
}

TEST_F(Draw2D, FontsThatCannotLoadGiveNull)
{
    const fs::path notAFont =
        fs::temp_directory_path() / ("lumivane-notfont-" + std::to_string(::getpid()) + ".ttf");
    std::ofstream(notAFont) << "this is not a font file at all";
    struct Case
    {
        TImageFont font;
        const char* why;
    };
    // The loads run while this array is being built, so the bogus file must be written before it
    // and removed after it. The last two rows use a font that loads at size 22, which leaves the
    // size as the reason for the null.
    const Case cases[] = {
        {LoadImageFont("/no/such/font.ttf", 20), "a missing file"},
        {LoadImageFont(notAFont.string(), 20), "a file that is not a font"},
        {LoadImageFont(fs::temp_directory_path().string(), 20), "a folder"},
        {LoadEmbeddedImageFont("Bin/NoSuchFont.ttf", 20), "an embedded name nobody registered"},
        {LoadEmbeddedImageFont("Bin/FFRW.png", 20), "an embedded picture"},
        {LoadEmbeddedImageFont(regularFont, 0), "size 0"},
        {LoadEmbeddedImageFont(regularFont, 100000), "a size far too large"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.font) << c.why;
    std::error_code ec;
    fs::remove(notAFont, ec);
}

TEST_F(Draw2D, BoldIsSyntheticOnlyWhenTheFaceIsNotBold)
{
    const char* text = "Each group will be shown for ";
    // Loads the face at size 22, makes it current and measures the same text, so two results
    // differ only by face and style. It uses EXPECT because the fatal ASSERT macros return without
    // a value and do not compile in a lambda that returns a width.
    auto widthIn = [&](const char* name, int32_t style)
    {
        const TImageFont font = LoadEmbeddedImageFont(name, 22, style);
        EXPECT_TRUE(font) << name;
        SetImageFont(font);
        return TextWidth(text);
    };
    const int32_t plain = widthIn(regularFont, smoothFont);
    EXPECT_GT(widthIn(regularFont, boldFont | smoothFont), plain) << "the regular face made bold";
    const int32_t bold = widthIn(boldFace, smoothFont);
    EXPECT_EQ(widthIn(boldFace, boldFont | smoothFont), bold) << "a bold face is not thickened twice";
    EXPECT_GT(widthIn(regularFont, smoothFont), 0);
    EXPECT_GT(widthIn(regularFont, 0), 0) << "sharp-edged text measures too";
}

TEST_F(Draw2D, ImagesKeepTheirPixels)
{
    EXPECT_FALSE(LoadImage("/no/such/picture.png"));
    EXPECT_FALSE(LoadEmbeddedImage("Data/NoSuchPicture.png"));
    EXPECT_FALSE(LoadImage("Data/spark.png")) << "an embedded name is not a disk path";
    EXPECT_FALSE(CreateImageFromPixmap(nullptr));
    EXPECT_EQ(ImageWidth(nullptr), 0);

    const TPixmap source = CreatePixmap(4, 2, PF_BGRA8888);
    // The four bytes all differ, so swapping red and blue on the way from BGRA to RGBA would read
    // back as 0xFF302010.
    ClearPixels(source, 0xFF102030u);
    const TImage image = CreateImageFromPixmap(source);
    ASSERT_TRUE(image);
    ClearPixels(source, 0xFFFFFFFFu);
    EXPECT_EQ(ImageWidth(image), 4);
    EXPECT_EQ(ImageHeight(image), 2);
    const TPixmap pixels = ImagePixmap(image);
    EXPECT_EQ(PixmapFormat(pixels), PF_RGBA8888);
    EXPECT_EQ(ReadPixel(pixels, 3, 1), 0xFF102030u) << "a copy: later writes to the source do not reach it";
}

TEST_F(Draw2D, MeasuringAllocatesNothingOnceWarm)
{
    const TImageFont font = LoadEmbeddedImageFont(regularFont, 22, smoothFont);
    SetImageFont(font);
    // The text is built once outside the loop and is too long for the usual small-string buffer,
    // so a copy made per call would show up as an allocation. The E9 at its end brings a letter
    // beyond ASCII into the warm-up.
    const std::string text = "Reserved VRAM: 4194304/134217728 - 3% \xE9";
    // This first measurement is the warm-up: whatever is allocated on first use of these glyphs
    // must happen before the count is taken.
    EXPECT_GT(TextWidth(text), 0);
    const int64_t before = AllocationCount();
    int32_t sum = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        sum += TextWidth(text) + TextHeight(text);
        DrawText(text, 10, 10);
        DrawRect(0, 0, 10, 10);
    }
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_GT(sum, 0);
}

} // namespace
} // namespace lumivane
