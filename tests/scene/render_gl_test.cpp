// Rendering and uploads on Mesa under Xvfb, read back from the frame buffer and the textures.

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/gl.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace lumivane
{
namespace
{

// Side of the window in pixels. A square window gives the view the same extent across and down,
// which the sprite scales below rely on.
constexpr int32_t size = 64;

struct Rgb
{
    int r, g, b;
};

// Opens a small GL window and a camera for each test and reads rendered pixels back. Without a
// suitable display SetUp skips the test body, but googletest still runs TearDown, so its calls
// must also work when nothing was opened.
class GlRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseGlBackend();
        if (!Graphics3D(size, size, 0, 2, 0))
            GTEST_SKIP() << "no GL 3.3 display (run under xvfb-run)";
        cam = CreateCamera();
        // The walls in these tests sit at depths from 5 to 20, well inside this range, so the far
        // plane does not cut them off.
        CameraRange(cam, 0.1f, 100.0f);
    }
    void TearDown() override
    {
        // The world is cleared while the context is still open, since GL names can be deleted only
        // in a context that knows them.
        ClearWorld(1, 1, 1);
        EndGraphics();
    }

    // The colour of pixel (x, y) of the frame just rendered, y counted from the top.
    static Rgb Pixel(int x, int y)
    {
        std::array<uint8_t, 4> px{};
        // GL counts rows from the bottom, so y = 4 from the top reads row 64 - 1 - 4 = 59.
        glReadPixels(x, size - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return {px[0], px[1], px[2]};
    }

    // Blending and conversion to eight bits can round a channel by a step or two, which the
    // default tolerance absorbs.
    static void ExpectColour(Rgb got, Rgb want, int tolerance = 3)
    {
        EXPECT_NEAR(got.r, want.r, tolerance);
        EXPECT_NEAR(got.g, want.g, tolerance);
        EXPECT_NEAR(got.b, want.b, tolerance);
    }

    // A sprite filling the view at depth z (the view is z wide on each side at depth z).
    static Entity Wall(float z, float r, float g, float b, Entity parent = Entity{})
    {
        const Entity s = CreateSprite(parent);
        PositionEntity(s, 0, 0, z);
        // The factor 1.2 makes the sprite overlap the view: at depth 5 it reaches 6 units from the
        // centre where the view reaches 5, so the corner pixels are covered too.
        ScaleSprite(s, z * 1.2f, z * 1.2f);
        EntityColor(s, r, g, b);
        return s;
    }

    static TTexture Texture(const TPixmap& p, int32_t flags)
    {
        const TTexture tex = TextureFromPixmap(p, flags);
        // An ASSERT cannot be used in a function that returns a value, so a failed load is
        // recorded here and the null texture handed back.
        EXPECT_NE(tex, nullptr);
        return tex;
    }

    static void Paint(Entity sprite, const TTexture& tex)
    {
        const TBrush brush = CreateBrush();
        BrushTexture(brush, tex);
        // Surfaces are numbered from 1. The brush is freed right after painting, so the surface
        // has to keep the texture by itself.
        PaintSurface(GetSurface(sprite, 1), brush);
        FreeBrush(brush);
    }

    Entity cam;
};

TEST_F(GlRendering, OpensAtTheRequestedSizeAndReportsIt)
{
    EXPECT_EQ(GraphicsWidth(), size);
    EXPECT_EQ(GraphicsHeight(), size);
    EXPECT_NE(GlContextGeneration(), 0u);
    const uint32_t generation = GlContextGeneration();
    EndGraphics();
    EXPECT_EQ(GraphicsWidth(), 0);
    // The generation is 0 while no context exists, and a reopened display gets a new number. GL
    // names made in the old context can thus be recognised as stale.
    EXPECT_EQ(GlContextGeneration(), 0u);
    ASSERT_TRUE(Graphics3D(size, size, 0, 2, 0));
    EXPECT_NE(GlContextGeneration(), generation);
}

TEST_F(GlRendering, NegativeOrderDrawsOverACloserDepthTestedSprite)
{
    Wall(5, 255, 0, 0);
    const Entity behind = Wall(20, 0, 0, 255);
    RenderWorld();
    ExpectColour(Pixel(32, 32), {255, 0, 0});
    // A negative order draws the sprite after the scene and without the depth test, so the blue
    // wall at depth 20 covers the red one at depth 5.
    EntityOrder(behind, -1);
    RenderWorld();
    ExpectColour(Pixel(32, 32), {0, 0, 255});
}

TEST_F(GlRendering, DepthOnlyClearKeepsTheFirstCamerasColours)
{
    Wall(5, 0, 255, 0);
    const Entity overlay = CreateCamera();
    // The overlay camera stands far from the scene and sees 20 units at most, so it cannot see the
    // green wall, and the first camera cannot see the button.
    PositionEntity(overlay, 1000, 1000, 1000);
    CameraRange(overlay, 0.1f, 20.0f);
    // A small sprite in front of the overlay camera, drawn over the show.
    const Entity button = CreateSprite(overlay);
    // The button is a child of the overlay camera, so this position is relative to it: two units
    // straight ahead.
    PositionEntity(button, 0, 0, 2);
    // At depth 2 the view reaches two units from the centre, so 0.2 covers a tenth of that, about
    // three pixels around the middle. Pixel (2, 2) stays outside it.
    ScaleSprite(button, 0.2f, 0.2f);
    EntityColor(button, 255, 255, 0);

    RenderWorld(); // the overlay clears colour too: only the button remains
    ExpectColour(Pixel(2, 2), {0, 0, 0});
    // Colour clearing is turned off and depth clearing kept, so the first camera's picture remains
    // while its depth values can no longer hide the button.
    CameraClsMode(overlay, 0, 1);
    RenderWorld();
    ExpectColour(Pixel(2, 2), {0, 255, 0});
    ExpectColour(Pixel(32, 32), {255, 255, 0}); // and the depth clear let the button in front
}

TEST_F(GlRendering, BlendModesCombineWithWhatIsBehind)
{
    // The clear colour serves as the background for the three blends, which saves a second sprite.
    CameraClsColor(cam, 100, 0, 40);
    const Entity add = Wall(5, 0, 100, 40);
    EntityBlend(add, 3);
    RenderWorld();
    // Additive blending sums the channels: 100 + 0, 0 + 100 and 40 + 40.
    ExpectColour(Pixel(32, 32), {100, 100, 80});

    EntityBlend(add, 1);
    EntityAlpha(add, 0.5f);
    RenderWorld();
    // Half of each side: (100 + 0) / 2, (0 + 100) / 2 and (40 + 40) / 2.
    ExpectColour(Pixel(32, 32), {50, 50, 40});

    // Alpha goes back to 1 so that the multiply result depends on the colours alone.
    EntityAlpha(add, 1.0f);
    EntityColor(add, 128, 255, 255);
    EntityBlend(add, 2); // multiply
    RenderWorld();
    // Multiplying scales the background: 100 * 128 / 255 is about 50, 0 stays 0, and 40 * 255 /
    // 255 stays 40.
    ExpectColour(Pixel(32, 32), {50, 0, 40});
}

TEST_F(GlRendering, TexturesWithoutMipmapsRenderTexturedTheRightWayUp)
{
    // Top half red, bottom half blue; flags 0 gives level 0 only.
    const TPixmap p = CreatePixmap(4, 4, PF_RGBA8888);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            WritePixel(p, x, y, y < 2 ? 0xFFFF0000u : 0xFF0000FFu);
    const TTexture tex = Texture(p, 0);
    EXPECT_EQ(tex->no_mipmaps, 0);
    const Entity s = CreateSprite();
    PositionEntity(s, 0, 0, 4);
    ScaleSprite(s, 4, 4); // exactly the view
    Paint(s, tex);
    RenderWorld();
    // The picture fills the view, so each texel row covers 64 / 4 = 16 pixel rows. Row 4 falls in
    // the first texel row and row 60 in the last, both clear of the border between the colours.
    ExpectColour(Pixel(32, 4), {255, 0, 0});
    ExpectColour(Pixel(32, 60), {0, 0, 255});

    // The same with a mip chain.
    const TTexture mipped = Texture(p, TEXTURE_MIPMAPPED);
    Paint(s, mipped);
    RenderWorld();
    // The smaller levels average red and blue together, so filtering may mix some blue in; the
    // wide tolerance allows for that but not for a flipped picture.
    ExpectColour(Pixel(32, 4), {255, 0, 0}, 40);
}

TEST_F(GlRendering, MaskedTexelsAreNotDrawn)
{
    Wall(10, 0, 255, 0);
    const TPixmap p = CreatePixmap(2, 2, PF_RGBA8888);
    ClearPixels(p, 0xFFFFFFFFu);
    WritePixel(p, 1, 1, 0xFFFF0000u);
    // The top-left texel supplies the mask colour, white, which three of the four texels share.
    const TTexture tex = Texture(p, TEXTURE_COLOR | TEXTURE_MASKED);
    const Entity s = CreateSprite();
    PositionEntity(s, 0, 0, 4);
    ScaleSprite(s, 4, 4);
    Paint(s, tex);
    RenderWorld();
    // Each texel covers 32 x 32 pixels, so (8, 8) lies in the top-left one and (56, 56) in the
    // bottom-right one.
    ExpectColour(Pixel(8, 8), {0, 255, 0});   // white top-left masked away: the wall shows
    ExpectColour(Pixel(56, 56), {255, 0, 0}); // the red texel stays
}

TEST_F(GlRendering, BgraPixmapUploadsAsRgbaAndRowLengthIsRestored)
{
    const TPixmap bgra = CreatePixmap(2, 2, PF_BGRA8888);
    WritePixel(bgra, 0, 0, 0xFF112233u);
    WritePixel(bgra, 1, 0, 0xFF445566u);
    // One pixel has a different alpha, so a misplaced alpha byte cannot go unnoticed among the
    // opaque ones.
    WritePixel(bgra, 0, 1, 0x80778899u);
    WritePixel(bgra, 1, 1, 0xFFAABBCCu);
    testing::internal::CaptureStdout();
    const TTexture tex = Texture(bgra, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(tex, nullptr);
    std::vector<uint8_t> back(16);
    glBindTexture(GL_TEXTURE_2D, tex->gltex[0]);
    // The level comes back in upload order, so the first eight bytes are the pixmap's top row.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::vector<uint8_t> want = {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF,
                                       0x77, 0x88, 0x99, 0x80, 0xAA, 0xBB, 0xCC, 0xFF};
    EXPECT_EQ(back, want);
    // Starting at -1 keeps a query that wrote nothing from passing as the expected 0.
    GLint rowLength = -1;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    // The setting belongs to the context, so a value left behind would skew the next upload that
    // does not set it.
    EXPECT_EQ(rowLength, 0);
}

TEST_F(GlRendering, MipTableOf512By256)
{
    const TPixmap p = CreatePixmap(512, 256, PF_RGBA8888);
    ClearPixels(p, 0xFF808080u);
    const TTexture tex = Texture(p, TEXTURE_MIPMAPPED);
    ASSERT_NE(tex, nullptr);
    // Ten levels exist in all, and this field leaves out level 0.
    EXPECT_EQ(tex->no_mipmaps, 9);
    glBindTexture(GL_TEXTURE_2D, tex->gltex[0]);
    const int want[10][2] = {{512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16},
                             {16, 8},    {8, 4},     {4, 2},    {2, 1},   {1, 1}};
    for (int level = 0; level < 10; ++level)
    {
        SCOPED_TRACE(level);
        GLint w = 0;
        GLint h = 0;
        // The sizes are asked from GL itself, so this checks the storage really created and not
        // the loader's own bookkeeping. The query applies to the bound texture.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, want[level][0]);
        EXPECT_EQ(h, want[level][1]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(GlRendering, UploadGlRefusesIsReportedAndNotListed)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // One row keeps the pixmap small while its width is twice what GL accepts, so creating the
    // pixmap succeeds and the upload is what fails.
    const TPixmap tooWide = CreatePixmap(maxSize * 2, 1, PF_RGBA8888);
    ASSERT_NE(tooWide, nullptr);
    ClearPixels(tooWide, 0xFFFFFFFFu);
    EXPECT_EQ(TextureFromPixmap(tooWide, 0), nullptr);
    EXPECT_TRUE(TextureList().empty());
    // GL keeps an error until someone reads it. The loader has to consume the one from its refused
    // upload, or unrelated code would find it later.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A pair of shader sources and whether they build. The rows cover success, a compile failure in
// either stage, and a link failure after both stages compiled.
struct ShaderCase
{
    const char* vertex;
    const char* fragment;
    bool builds;
    const char* why;
};
constexpr const char* plainVertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
constexpr const char* plainFragment = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
constexpr ShaderCase shaderCases[] = {
    {plainVertex, plainFragment, true, "a sound pair links"},
    {"#version 330 core\nvoid main() { oops }\n", plainFragment, false,
     "a vertex shader that does not compile"},
    {plainVertex, "#version 330 core\nvoid main( {\n", false, "a fragment shader that does not compile"},
    {plainVertex, "#version 330 core\nout vec4 c;\nvoid Paint() { c = vec4(1.0); }\n", false,
     "each compiles, but a stage without main does not link"},
};

TEST_F(GlRendering, ShaderProgramLinksOrComesBackAsZero)
{
    for (const ShaderCase& c : shaderCases)
    {
        SCOPED_TRACE(c.why);
        const GLuint program = BuildShaderProgram(c.vertex, c.fragment);
        // Zero is the failure value for compile and link errors alike, so callers need to test
        // only the result.
        EXPECT_EQ(program != 0, c.builds);
        if (program != 0)
        {
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            EXPECT_EQ(linked, GL_TRUE);
            // The caller owns the returned program and has to delete it.
            glDeleteProgram(program);
        }
        // This runs for the failing rows too, so the clean-up after a failed build must not raise
        // a GL error either.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GlRendering, Max2DHandsOverAndTakesBackTheState)
{
    Wall(5, 255, 0, 0);
    // A fresh context already has the depth test off and no program bound. Rendering first gives
    // BeginMax2D something to undo, so the checks below mean something.
    RenderWorld();
    BeginMax2D();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EndMax2D();
    RenderWorld(); // the renderer sets its own state again
    ExpectColour(Pixel(32, 32), {255, 0, 0});
    Flip(0);
}

// This test stands outside the fixture because it opens and closes several displays itself. The
// small first one only finds out whether GL is available.
TEST(GlDisplay, FullScreenOpensAndReportsTheDrawableItGot)
{
    UseGlBackend();
    if (!Graphics3D(64, 64, 0, 2, 0))
        GTEST_SKIP() << "no GL 3.3 display (run under xvfb-run)";
    EndGraphics();
    SDL_DisplayMode desktop{};
    // SDL answers this query only while its video part is initialised, which must still hold after
    // EndGraphics.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);

    // At the desktop size: desktop full screen, no mode change.
    ASSERT_TRUE(Graphics3D(desktop.w, desktop.h, 32, 1, desktop.refresh_rate));
    EXPECT_EQ(GraphicsWidth(), desktop.w);
    EXPECT_EQ(GraphicsHeight(), desktop.h);
    const Entity cam = CreateCamera();
    RenderWorld();
    Flip(-1);
    EndGraphics();
    EXPECT_EQ(GraphicsWidth(), 0);

    // Another size: whatever mode the server could give, the size reported is the one drawn into,
    // and closing leaves the desktop mode as it was.
    if (Graphics3D(desktop.w / 2, desktop.h / 2, 0, 1, 0))
    {
        EXPECT_GT(GraphicsWidth(), 0);
        EXPECT_GT(GraphicsHeight(), 0);
        RenderWorld();
        Flip(0);
        EndGraphics();
    }
    SDL_DisplayMode after{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &after), 0);
    EXPECT_EQ(after.w, desktop.w);
    EXPECT_EQ(after.h, desktop.h);
    ClearWorld(1, 1, 1);
    // The handle outlived the closed displays and was never reassigned; it tests false because
    // ClearWorld destroyed the camera behind it.
    EXPECT_FALSE(cam);
}

} // namespace
} // namespace lumivane
