// Every embedded file the two programs open by name exists, loads, and has the stated size and look.
#include "embedded/assets_draw2d.h"
#include "embedded/assets_engine.h"
#include "embedded/assets_home.h"
#include "platform/draw2d/draw2d.h"
#include "platform/draw2d/picture_file.h"
#include "platform/system/embedded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lumivane
{
namespace
{

// Each test registers all three asset sets in SetUp, so it can run alone or in any order. Nothing
// is unregistered afterwards, so in one process the sets are registered again for each test, and
// registration has to bear repeats.
class Assets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDefaultFontAsset();
        RegisterEngineAssets();
        RegisterHomeAssets();
    }
};

enum class Look
{
    Any,
    Light, // tinted by the programs: its visible pixels are light
};

// One row of the picture table. The width and height are both the expected size and the bounds of
// the brightness scan.
struct PictureCase
{
    const char* name;
    int32_t width;
    int32_t height;
    bool alpha; // carries an alpha channel
    Look look;
};

// A row marked Light also gets the brightness check, so that mark belongs to pictures drawn with a
// tint; Any leaves the colours unchecked.
constexpr PictureCase pictures[] = {
    {"Data/spark.png", 128, 128, true, Look::Light},
    {"Data/ProgressBar.png", 800, 10, false, Look::Any},
    {"Data/ProgressBarBack.png", 800, 10, true, Look::Any},
    {"Data/ProgressBarLabel.png", 800, 115, true, Look::Any},
    {"Bin/FFRW.png", 128, 128, true, Look::Light},
    {"Bin/Exit.png", 128, 128, true, Look::Light},
    {"Bin/BarBox.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/1.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/3.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/4.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/7.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/8.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/14.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/17.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/Unknown.png", 128, 128, true, Look::Light},
    {"Bin/ShapeButtons/SelectedShape.png", 50, 50, true, Look::Any},
    {"Bin/TriangleMinus.png", 25, 25, true, Look::Light},
    {"Bin/TrianglePlus.png", 25, 25, true, Look::Light},
    {"Bin/StartButton.png", 96, 48, true, Look::Any},
    {"Bin/StartButtonDown.png", 96, 48, true, Look::Any},
    {"Bin/LumivaneLogoLine.png", 480, 96, true, Look::Any},
    {"Bin/Home-Splash-Background.png", 512, 512, false, Look::Any},
    {"Bin/Home-More-Info-Button.png", 320, 50, true, Look::Any},
    {"Bin/Lumivane-Logo.png", 300, 300, true, Look::Any},
};

TEST_F(Assets, EveryPictureOpensAtItsSize)
{
    for (const PictureCase& c : pictures)
    {
        // Names the row in a failure message. A failed ASSERT leaves the whole test, so the rows
        // after it are not tried.
        SCOPED_TRACE(c.name);
        const auto bytes = OpenEmbeddedFile(c.name);
        ASSERT_TRUE(bytes);
        const TFreeImage decoded = DecodePicture(PictureSource{c.name, *bytes, true});
        ASSERT_TRUE(decoded);
        // The PNG's colour type (in its header chunk) says whether it was made with an alpha channel.
        ASSERT_GT(bytes->size(), 25u);
        // Offset 25 is 8 signature bytes, 8 for the chunk's length and type, 8 for width and
        // height, and 1 for the bit depth. Types 4 and 6 are grey and RGB with alpha; a palette
        // picture counts as having none, even with transparent entries.
        const uint8_t colourType = (*bytes)[25];
        EXPECT_EQ(colourType == 4 || colourType == 6, c.alpha) << int{colourType};
        const TImage image = LoadEmbeddedImage(c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(ImageWidth(image), c.width);
        EXPECT_EQ(ImageHeight(image), c.height);
        if (c.look == Look::Light)
        {
            // Mean brightness of the visible pixels, weighted by alpha: light enough to take a tint.
            const TPixmap p = ImagePixmap(image);
            double sum = 0.0, weight = 0.0;
            for (int32_t y = 0; y < c.height; ++y)
            {
                for (int32_t x = 0; x < c.width; ++x)
                {
                    const uint32_t px = ReadPixel(p, x, y);
                    const double a = (px >> 24) / 255.0;
                    // Weighting by alpha keeps invisible pixels out of the mean: an opaque white
                    // pixel beside a transparent black one gives sum 255 and weight 1, so 255 and
                    // not 127.5.
                    sum += a * (((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255)) / 3.0;
                    weight += a;
                }
            }
            // A fully transparent picture has weight 0, and the division below would have no
            // meaning.
            ASSERT_GT(weight, 0.0);
            EXPECT_GT(sum / weight, 170.0);
        }
    }
}

TEST_F(Assets, SparkIsAWhiteSoftRoundGlow)
{
    const TImage spark = LoadEmbeddedImage("Data/spark.png");
    ASSERT_TRUE(spark);
    const TPixmap p = ImagePixmap(spark);
    struct Case
    {
        // Steps from the centre; low and high are the alpha values allowed there, both included.
        int32_t dx;
        uint32_t low;
        uint32_t high;
    };
    const Case rings[] = {{0, 250, 255}, {16, 220, 245}, {32, 45, 75}, {60, 0, 0}};
    for (const Case& c : rings)
    {
        SCOPED_TRACE(c.dx);
        // With 128 pixels the centre falls between 63 and 64, so 64 + dx and 63 - dx both lie dx +
        // 0.5 away.
        const uint32_t right = ReadPixel(p, 64 + c.dx, 64) >> 24;
        const uint32_t up =
            ReadPixel(p, 64, 63 - c.dx) >> 24; // the same distance from the centre (63.5, 63.5)
        EXPECT_GE(right, c.low);
        EXPECT_LE(right, c.high);
        EXPECT_NEAR(static_cast<double>(up), static_cast<double>(right), 3.0) << "round";
        // Holds even at dx 60, where alpha is 0: the glow's shape is in the alpha alone.
        EXPECT_EQ(ReadPixel(p, 64 + c.dx, 64) & 0xFFFFFFu, 0xFFFFFFu) << "white";
    }
    EXPECT_EQ(ReadPixel(p, 0, 0) >> 24, 0u);
}

TEST_F(Assets, ProgressLabelIsTransparentButForItsBadge)
{
    const TImage label = LoadEmbeddedImage("Data/ProgressBarLabel.png");
    ASSERT_TRUE(label);
    const TPixmap p = ImagePixmap(label);
    // Counted rather than checked pixel by pixel, so a bad label gives one failure with a number
    // instead of thousands.
    int32_t outside = 0;
    for (int32_t y = 0; y < 115; ++y)
    {
        for (int32_t x = 0; x < 800; ++x)
        {
            const bool inBadge = y >= 50 && y <= 91 && x >= 273 && x <= 532;
            if (!inBadge && (ReadPixel(p, x, y) >> 24) != 0)
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(ReadPixel(p, 280, 70) >> 24, 200u) << "the badge itself is opaque";
    EXPECT_GT(ReadPixel(p, 280, 70) & 0xFF, 200u) << "and light";
}

TEST_F(Assets, EveryFontOpens)
{
    // The names are used as C strings, so the default font's name has to be zero-terminated as
    // well.
    const char* fonts[] = {"Bin/AIRSTREA.TTF", "Bin/LiberationSans-Regular.ttf",
                           "Bin/LiberationSans-Bold.ttf", "Bin/LiberationSans-BoldItalic.ttf",
                           defaultFontName.data()};
    for (const char* name : fonts)
    {
        SCOPED_TRACE(name);
        const TImageFont font = LoadEmbeddedImageFont(name, 20, boldFont | smoothFont);
        ASSERT_TRUE(font);
        SetImageFont(font);
        // TextWidth measures with the font set just above. The text has 16 characters, so more
        // than 60 pixels means nearly 4 each at least.
        EXPECT_GT(TextWidth("fast forward x32"), 60);
    }
    // The current font is state outside this test; clearing it keeps later code from measuring
    // with the last one.
    SetImageFont(nullptr);
}

// Reads a little-endian number of up to 4 bytes, highest byte first: 80 BB 00 00 gives 0xBB80,
// which is 48000.
uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

TEST_F(Assets, ButtonSoundIsShortStereoPcm)
{
    const auto wav = OpenEmbeddedFile("Bin/button20.wav");
    ASSERT_TRUE(wav);
    const uint8_t* b = wav->data();
    // The fixed offsets below need the plain layout: 12 bytes of RIFF header, 24 of format chunk
    // and 8 of data header make 44. Another chunk before the data fails the "data" check, which
    // stops the test because the length after it would be meaningless.
    ASSERT_GE(wav->size(), 44u);
    EXPECT_EQ(std::memcmp(b, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(b + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le(b + 20, 2), 1u) << "PCM";
    EXPECT_EQ(Le(b + 22, 2), 2u) << "stereo";
    EXPECT_EQ(Le(b + 24, 4), 48000u);
    EXPECT_EQ(Le(b + 34, 2), 16u);
    ASSERT_EQ(std::memcmp(b + 36, "data", 4), 0);
    // A stereo 16-bit frame takes 4 bytes, so 40320 bytes are 10080 frames, or 0.21 s.
    const double seconds = Le(b + 40, 4) / 4.0 / 48000.0;
    EXPECT_NEAR(seconds, 0.21, 0.02);
}

} // namespace
} // namespace lumivane
