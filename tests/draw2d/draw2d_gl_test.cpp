// The 2D layer on a real display (Xvfb + Mesa): what it draws, read back from the frame.
#include "embedded/assets_home.h"
#include "platform/draw2d/draw2d.h"
#include "platform/scene/display.h"
#include "platform/scene/gl.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace lumivane
{
namespace
{

constexpr int32_t screenW = 320;
constexpr int32_t screenH = 240;

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// Pixel (x, y) of the frame being drawn, y down from the top.
Rgb Pixel(int32_t x, int32_t y, int32_t height = screenH)
{
    std::array<uint8_t, 4> rgba{};
    // OpenGL counts rows from the bottom, so y = 0 at the default height reads row 239. The read
    // is from the framebuffer bound at the moment; when that is not the display, the caller must
    // pass its height.
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2]};
}

bool Black(const Rgb& p)
{
    return p.r == 0 && p.g == 0 && p.b == 0;
}

void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what)
{
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// A w x h image of one colour (0xAARRGGBB).
TImage Plain(int32_t w, int32_t h, uint32_t argb)
{
    const TPixmap p = CreatePixmap(w, h, PF_RGBA8888);
    ClearPixels(p, argb);
    return CreateImageFromPixmap(p);
}

// Opens a new display for each test and closes it afterwards, so GL objects do not carry over. The
// 2D state is reset on both sides, because settings such as colour, blend and scale outlast a
// single draw. Several tests draw without setting a colour and expect white. No test presents the
// frame, so pixels are read from the one still being drawn.
class Draw2DGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseGlBackend();
        // A failure here skips the test body, which could not draw without a display.
        ASSERT_TRUE(Graphics3D(screenW, screenH, 0, 2, 0));
        RegisterHomeAssets();
        Reset2DState();
        BeginMax2D();
        Cls();
    }
    void TearDown() override
    {
        EndMax2D();
        Reset2DState();
        Clear2DTarget();
        EndGraphics();
    }
};

TEST_F(Draw2DGl, ColourTintsImages)
{
    // White, so that the multiplied tint comes out as the tint itself. The first image covers 10
    // to 25 in both directions, which makes 26 the first pixel outside it.
    const TImage white = Plain(16, 16, 0xFFFFFFFFu);
    SetColor(255, 0, 0);
    DrawImage(white, 10, 10);
    SetColor(0, 128, 255);
    DrawImage(white, 40, 10);
    ExpectNear(Pixel(15, 15), {255, 0, 0}, 0, "red tint");
    ExpectNear(Pixel(45, 20), {0, 128, 255}, 1, "blue tint");
    EXPECT_TRUE(Black(Pixel(26, 15))) << "between the two images";
    EXPECT_TRUE(Black(Pixel(15, 26))) << "below the first";
}

TEST_F(Draw2DGl, BlendModesMixAsNamed)
{
    struct Case
    {
        int32_t blend;
        Rgb cls;
        Rgb colour;
        float alpha;
        Rgb want;
        const char* why;
    };
    // The expected values follow from the mix. A quarter red over blue gives 255 * 0.25 = 64 red
    // and 255 * 0.75 = 191 blue. Light gives 100 + 100 = 200 red and 0 + 100 in the others. Shade
    // gives 200 * 128 / 255 = 100 blue.
    const Case cases[] = {
        {alphaBlend, {0, 0, 0}, {255, 255, 255}, 0.5f, {128, 128, 128}, "alpha: half over black"},
        {alphaBlend, {0, 0, 255}, {255, 0, 0}, 0.25f, {64, 0, 191}, "alpha: a quarter red over blue"},
        {solidBlend, {0, 0, 0}, {255, 255, 255}, 0.5f, {255, 255, 255}, "solid ignores alpha"},
        {maskBlend, {0, 0, 0}, {255, 255, 255}, 0.4f, {0, 0, 0}, "mask: below one half is not drawn"},
        {maskBlend, {0, 0, 0}, {255, 255, 255}, 0.6f, {255, 255, 255}, "mask: above one half is opaque"},
        {lightBlend, {100, 0, 0}, {100, 100, 100}, 1.0f, {200, 100, 100}, "light adds"},
        {shadeBlend, {200, 200, 200}, {255, 0, 128}, 1.0f, {200, 0, 100}, "shade multiplies"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        SetClsColor(c.cls.r, c.cls.g, c.cls.b);
        // The blend and alpha of the previous case are still set here, so the exact check outside
        // the rectangle also shows that clearing is not blended.
        Cls();
        SetBlend(c.blend);
        SetColor(c.colour.r, c.colour.g, c.colour.b);
        SetAlpha(c.alpha);
        DrawRect(20, 20, 40, 40);
        ExpectNear(Pixel(40, 40), c.want, 2, "inside");
        ExpectNear(Pixel(70, 40), c.cls, 0, "outside");
    }
}

TEST_F(Draw2DGl, ImageAlphaBlendsWithTheBackground)
{
    // Left half transparent, right half half-opaque white.
    const TPixmap p = CreatePixmap(20, 10, PF_RGBA8888);
    // The transparent pixels are white underneath, so they would show up if alpha were ignored.
    ClearPixels(p, 0x00FFFFFFu);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 10; x < 20; ++x)
            WritePixel(p, x, y, 0x80FFFFFFu);
    const TImage image = CreateImageFromPixmap(p, 0);
    SetClsColor(0, 0, 200);
    Cls();
    SetBlend(alphaBlend);
    DrawImage(image, 100, 100);
    ExpectNear(Pixel(104, 104), {0, 0, 200}, 0, "transparent pixels leave the background");
    // Alpha 0x80 is 128 / 255, about 0.502. White adds 128 to each channel, and the blue of 200
    // keeps about 99.6, which gives 227 or 228.
    ExpectNear(Pixel(115, 104), {128, 128, 227}, 2, "half white over blue");
}

TEST_F(Draw2DGl, ScaledImageGrowsFromItsLeftEdge)
{
    const TImage bar = Plain(100, 10, 0xFFFFFFFFu);
    SetScale(0.5f, 1.0f);
    DrawImage(bar, 20, 50);
    // Set back so that the rectangle below is checked without the earlier scale. Half of 100
    // pixels from x = 20 ends at 69, and 30 x 5 from (20, 100) ends at (49, 104).
    SetScale(1.0f, 1.0f);
    EXPECT_TRUE(Black(Pixel(19, 55)));
    ExpectNear(Pixel(20, 55), {255, 255, 255}, 0, "starts at x");
    ExpectNear(Pixel(69, 55), {255, 255, 255}, 0, "half of 100 pixels");
    EXPECT_TRUE(Black(Pixel(70, 55)));
    DrawImageRect(bar, 20, 100, 30, 5);
    ExpectNear(Pixel(49, 104), {255, 255, 255}, 0, "stretched to 30 x 5");
    EXPECT_TRUE(Black(Pixel(50, 104)));
    EXPECT_TRUE(Black(Pixel(30, 105)));
}

TEST_F(Draw2DGl, RectAndOvalAreFilledInsideTheirBoxes)
{
    SetColor(0, 255, 0);
    DrawRect(10, 10, 20, 30);
    ExpectNear(Pixel(10, 10), {0, 255, 0}, 0, "rect top-left");
    // Position plus size is the first pixel outside: 10 + 20 = 30 and 10 + 30 = 40, so the last
    // one filled is (29, 39).
    ExpectNear(Pixel(29, 39), {0, 255, 0}, 0, "rect bottom-right");
    EXPECT_TRUE(Black(Pixel(30, 10)));
    EXPECT_TRUE(Black(Pixel(10, 40)));

    // The box gives a centre of (130, 120) and radii of 30 and 20. The corner pixel (102, 102)
    // lies 27.5 and 17.5 from the centre, and (27.5 / 30)² + (17.5 / 20)² is about 1.6, above 1
    // and so outside the oval.
    DrawOval(100, 100, 60, 40);
    ExpectNear(Pixel(130, 120), {0, 255, 0}, 0, "centre");
    ExpectNear(Pixel(101, 120), {0, 255, 0}, 0, "left end of the long axis");
    ExpectNear(Pixel(158, 120), {0, 255, 0}, 0, "right end");
    ExpectNear(Pixel(130, 101), {0, 255, 0}, 0, "top");
    ExpectNear(Pixel(130, 138), {0, 255, 0}, 0, "bottom");
    EXPECT_TRUE(Black(Pixel(102, 102))) << "a corner of the box stays empty";
    EXPECT_TRUE(Black(Pixel(157, 137)));
    EXPECT_TRUE(Black(Pixel(130, 141)));
}

TEST_F(Draw2DGl, LinesHaveTheCurrentWidth)
{
    SetLineWidth(3.0f);
    DrawLine(10, 100, 60, 100);
    SetLineWidth(1.0f);
    DrawLine(10, 150, 60, 150);
    // Width 3 is centred on row 100. Rows 98 and 102 are left unchecked, so the test does not fix
    // how the edges round.
    for (int32_t y = 99; y <= 101; ++y)
        ExpectNear(Pixel(30, y), {255, 255, 255}, 0, "3 pixels wide");
    EXPECT_TRUE(Black(Pixel(30, 97)));
    EXPECT_TRUE(Black(Pixel(30, 103)));
    ExpectNear(Pixel(30, 150), {255, 255, 255}, 0, "1 pixel wide, on its row");
    EXPECT_TRUE(Black(Pixel(30, 149)));
    EXPECT_TRUE(Black(Pixel(30, 151)));
    ExpectNear(Pixel(10, 150), {255, 255, 255}, 0, "from its first point");
    ExpectNear(Pixel(60, 150), {255, 255, 255}, 0, "to its last");
}

// The box of lit pixels in a rectangle of the frame.
struct Box
{
    // Starts inside out, so that the first lit pixel sets all four sides. If nothing is lit, the
    // sides keep these values and lit stays 0.
    int32_t left = 100000, top = 100000, right = -1, bottom = -1;
    int32_t lit = 0;
};
// Searches x0 to x1 - 1 and y0 to y1 - 1, with one read from GL per pixel, so the areas are kept
// small. A pixel counts when it is not pure black, which includes the faint edges of smoothed
// text.
Box LitBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Box b;
    for (int32_t y = y0; y < y1; ++y)
    {
        for (int32_t x = x0; x < x1; ++x)
        {
            if (!Black(Pixel(x, y)))
            {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
                ++b.lit;
            }
        }
    }
    return b;
}

TEST_F(Draw2DGl, TextLiesInsideItsBoxFromTheTopLeft)
{
    const TImageFont font = LoadEmbeddedImageFont("Bin/LiberationSans-Bold.ttf", 22, boldFont | smoothFont);
    ASSERT_TRUE(font);
    SetImageFont(font);
    const int32_t w = TextWidth("Hello");
    const int32_t h = TextHeight("Hello");
    DrawText("Hello", 40, 60);
    // The area starts 20 pixels to the left of the text and 20 above it, so that glyphs spilling
    // out of their box are found and not cut off.
    const Box box = LitBox(20, 40, 160, 110);
    EXPECT_GT(box.lit, 50);
    EXPECT_GE(box.left, 40);
    EXPECT_LE(box.left, 43) << "the H starts at the left of the box";
    EXPECT_GE(box.top, 60);
    EXPECT_LE(box.right, 40 + w);
    EXPECT_GE(box.right, 40 + w - 4);
    EXPECT_LT(box.bottom, 60 + h);
    EXPECT_EQ(TextWidth("Hello"), w) << "drawing does not change the measure";
    EXPECT_EQ(TextHeight("Hello"), h);

    // Control characters are skipped: the same pixels as without them.
    Cls();
    DrawText("Hello", 40, 60);
    const Box plain = LitBox(20, 40, 160, 110);
    Cls();
    // Holds a tab, the byte 1 and a line feed. The hex escape ends at the l because l is not a hex
    // digit; a letter from a to f there would become part of it.
    DrawText("He\tl\x01lo\n", 40, 60);
    const Box skipped = LitBox(20, 40, 160, 110);
    EXPECT_EQ(skipped.lit, plain.lit);
    EXPECT_EQ(skipped.right, plain.right);
}

TEST_F(Draw2DGl, DefaultFontDrawsWithoutSetImageFont)
{
    SetColor(255, 255, 255);
    DrawText("Total Elements: 1/20000 - 0%", 150, 15);
    // The area ends near the right edge of the frame, so only the left, top and bottom of the text
    // are checked.
    const Box box = LitBox(140, 5, 319, 40);
    EXPECT_GT(box.lit, 40);
    EXPECT_GE(box.left, 149) << "a letter may overhang its box by a pixel";
    EXPECT_LE(box.left, 152);
    EXPECT_GE(box.top, 15);
    EXPECT_LT(box.bottom, 15 + TextHeight("x"));
}

TEST_F(Draw2DGl, ImagesAndFontsSurviveANewDisplay)
{
    // Closes the display opened by SetUp, so that the image and the font are made without one.
    EndMax2D();
    EndGraphics();
    // Made with no display open at all, as the progress images are.
    const TImage image = Plain(8, 8, 0xFFFF8000u);
    const TImageFont font = LoadEmbeddedImageFont("Bin/LiberationSans-Regular.ttf", 22, smoothFont);
    // The textures of a context are lost with it, so the second and third rounds pass only if the
    // image and the font are uploaded again for the new display.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Graphics3D(screenW, screenH, 0, 2, 0));
        BeginMax2D();
        Cls();
        DrawImage(image, 5, 5);
        SetImageFont(font);
        DrawText("Lumivane", 100, 100);
        ExpectNear(Pixel(8, 8), {255, 128, 0}, 1, "the image in the new context");
        EXPECT_GT(LitBox(95, 95, 220, 130).lit, 40) << "the font in the new context";
        EndMax2D();
        EndGraphics();
    }
    // Opens a display again for TearDown, which ends the 2D layer and the graphics.
    ASSERT_TRUE(Graphics3D(screenW, screenH, 0, 2, 0));
    BeginMax2D();
}

TEST_F(Draw2DGl, DrawsIntoASelectedTarget)
{
    // A window canvas stands in as a framebuffer object of the same context.
    constexpr int32_t w = 64, h = 32;
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Gives the 2D layer the size of the canvas; the framebuffer itself was bound by the test
    // above.
    Set2DTarget(w, h);
    EXPECT_EQ(TargetWidth(), w);
    SetClsColor(255, 255, 255);
    Cls();
    SetColor(255, 0, 0);
    DrawRect(0, 0, 8, 8);
    // The height is passed because the canvas has 32 rows: y = 2 is read at row 29.
    ExpectNear(Pixel(2, 2, h), {255, 0, 0}, 0, "top-left of the canvas");
    ExpectNear(Pixel(60, 28, h), {255, 255, 255}, 0, "the canvas's own clear colour");

    // The display must be bound again before the last pixel check, because Pixel reads whatever is
    // bound. The red square would cover (2, 2) there if it had gone to the display.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Clear2DTarget();
    EXPECT_EQ(TargetWidth(), screenW);
    EXPECT_TRUE(Black(Pixel(2, 2))) << "the display was not drawn on";
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST_F(Draw2DGl, FramesAllocateNothingOnceWarm)
{
    const TImage image = Plain(32, 32, 0xFFFFFFFFu);
    const TImageFont font = LoadEmbeddedImageFont("Bin/AIRSTREA.TTF", 64, boldFont | smoothFont);
    ASSERT_TRUE(font);
    const std::string text = "fast forward x32";
    // One frame with text in two fonts, images, a rectangle, an oval and a line, under changing
    // blend, alpha, colour and scale. Each run sets the same values in the same order, so the
    // frames are alike and a warm one has nothing new to prepare.
    auto frame = [&]
    {
        Cls();
        SetBlend(alphaBlend);
        SetAlpha(0.5f);
        SetColor(0, 0, 0);
        SetImageFont(font);
        DrawText(text, static_cast<float>(screenW - 15 - TextWidth(text) + 2), 17);
        SetImageFont(nullptr);
        DrawText("Time Left: 0/0", 150, 150);
        SetAlpha(1.0f);
        SetColor(255, 255, 255);
        SetScale(0.7f, 1.0f);
        DrawImage(image, 10, 10);
        SetScale(1.0f, 1.0f);
        DrawImageRect(image, 50, 10, 80, 20);
        DrawRect(140, 5, 100, 50);
        DrawOval(10, 100, 60, 30);
        DrawLine(0, 0, 300, 200);
    };
    // Work done on first use, which may allocate, happens in these three frames, before the
    // counters are read.
    for (int i = 0; i < 3; ++i)
        frame();
    const int64_t calls = Draw2DCallCount();
    const int64_t before = AllocationCount();
    for (int i = 0; i < 200; ++i)
        frame();
    // Must match exactly: a single allocation in any of the 200 frames fails the test.
    EXPECT_EQ(AllocationCount(), before);
    // Without this the test would also pass if the drawing calls did nothing.
    EXPECT_GT(Draw2DCallCount(), calls) << "the frames did reach GL";
}

} // namespace
} // namespace lumivane
