// The display without GL: a failed open is reported and leaves nothing open; the null backend opens
// at any size and everything but drawing works on it.

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/gl.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane
{
namespace
{

TEST(Display, FailedOpenIsReportedAndLeavesNothingOpen)
{
    // SDL's dummy video driver has no GL: the context cannot be made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    UseGlBackend();
    EXPECT_FALSE(Graphics3D(320, 240, 0, 2, 0));
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_EQ(GraphicsWidth(), 0);
    EXPECT_EQ(GraphicsHeight(), 0);
    EXPECT_EQ(GlContextGeneration(), 0u);
    // Nothing that needs a display crashes without one.
    const Entity cam = CreateCamera();
    const Entity sprite = CreateSprite();
    PositionEntity(sprite, 0, 0, 5);
    EntityPickMode(sprite, 3, 1);
    RenderWorld();
    BeginMax2D();
    EndMax2D();
    Flip(-1);
    EXPECT_FALSE(CameraPick(cam, 160, 120));
    const TPixmap p = CreatePixmap(2, 2, PF_RGBA8888);
    EXPECT_EQ(TextureFromPixmap(p, 0), nullptr);
    EndGraphics();
    ClearWorld(1, 1, 1);
    unsetenv("SDL_VIDEODRIVER");
}

TEST(Display, NullBackendOpensAtTheRequestedSize)
{
    UseNullBackend(1024, 768);
    EXPECT_TRUE(NullBackendInUse());
    EXPECT_EQ(GraphicsWidth(), 1024);
    EXPECT_EQ(GraphicsHeight(), 768);
    ASSERT_TRUE(Graphics3D(640, 480, 0, 2, 60));
    EXPECT_EQ(GraphicsWidth(), 640);
    // 0 x 0 asks for the desktop size: on the null backend, the size it was switched on with.
    ASSERT_TRUE(Graphics3D(0, 0, 0, 1, 0));
    EXPECT_EQ(GraphicsWidth(), 1024);
    EXPECT_EQ(GlContextGeneration(), 0u); // no GL context exists for the 2D layer
    EndGraphics();
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_EQ(GraphicsWidth(), 0);
    EXPECT_TRUE(Graphics3D(800, 600));
    EXPECT_EQ(GraphicsWidth(), 800);
    EndGraphics();
}

} // namespace
} // namespace lumivane
