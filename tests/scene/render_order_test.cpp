// The drawing order and depth rules of RenderWorld, observed on the null backend.

#include "platform/scene/camera.h"
#include "platform/scene/detail/backend.h"
#include "platform/scene/detail/render.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivane
{
namespace
{

// Renders on the null backend and reads the list of drawn sprites that the renderer leaves behind,
// so order and depth flags can be checked without a GPU. SetUp creates the first camera, and
// camera order matters to some tests.
class RenderOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(640, 480);
        cam = CreateCamera();
    }
    void TearDown() override { ClearWorld(1, 1, 1); }

    // The camera stands at the origin looking along positive z, so z is the sprite's depth unless
    // a parent moves it.
    static Entity SpriteAt(float z, Entity parent = Entity{})
    {
        const Entity s = CreateSprite(parent);
        PositionEntity(s, 0, 0, z);
        return s;
    }

    // Gives the last frame's sprites in the order they were drawn, with those of several cameras
    // one after another.
    static std::vector<Entity> Drawn()
    {
        std::vector<Entity> out;
        for (const detail::DrawnSprite& d : detail::LastDrawnSprites())
            out.push_back(d.sprite);
        return out;
    }

    // Returns null for a sprite that was not drawn, which tests also use to check absence. The
    // record belongs to the last frame, so look it up again after each RenderWorld.
    static const detail::DrawnSprite* Find(Entity sprite)
    {
        for (const detail::DrawnSprite& d : detail::LastDrawnSprites())
        {
            if (d.sprite == sprite)
                return &d;
        }
        return nullptr;
    }

    Entity cam;
};

TEST_F(RenderOrder, OrdersDrawBeforeAndAfterTheSceneLowerLater)
{
    const Entity scene = SpriteAt(5);
    const Entity osd = SpriteAt(20);
    EntityOrder(osd, -5);
    const Entity spark = SpriteAt(30);
    EntityOrder(spark, -10);
    const Entity backdrop = SpriteAt(2);
    EntityOrder(backdrop, 3);
    const Entity backdrop2 = SpriteAt(3);
    EntityOrder(backdrop2, 1);
    RenderWorld();
    // Orders run 3, 1, 0, -5, -10. The depths work against this on purpose: the backdrop at 2 is
    // nearest yet drawn first, and the spark at 30 is farthest yet drawn last.
    EXPECT_EQ(Drawn(), (std::vector<Entity>{backdrop, backdrop2, scene, osd, spark}));
    for (const Entity e : {osd, spark, backdrop, backdrop2})
    {
        ASSERT_NE(Find(e), nullptr);
        EXPECT_FALSE(Find(e)->depthTest);
        EXPECT_FALSE(Find(e)->depthWrite);
    }
    EXPECT_TRUE(Find(scene)->depthTest);
    EXPECT_TRUE(Find(scene)->depthWrite);
}

TEST_F(RenderOrder, BlendedSpritesFollowOpaqueOnesFarToNearStableForTies)
{
    const Entity nearFade = SpriteAt(3);
    EntityAlpha(nearFade, 0.5f);
    const Entity opaque = SpriteAt(2);
    const Entity farFade = SpriteAt(9);
    EntityAlpha(farFade, 0.5f);
    const Entity added = SpriteAt(6);
    // This sprite keeps full alpha; its blend mode alone moves it into the blended group.
    EntityBlend(added, 3);
    const Entity tieA = SpriteAt(4);
    EntityAlpha(tieA, 0.7f);
    const Entity tieB = SpriteAt(4);
    EntityAlpha(tieB, 0.7f);
    RenderWorld();
    // The opaque sprite comes first although it is nearest, then the depths 9, 6, 4, 4 and 3. The
    // two at depth 4 keep their creation order, so equal depths do not flicker between frames.
    EXPECT_EQ(Drawn(), (std::vector<Entity>{opaque, farFade, added, tieA, tieB, nearFade}));
    EXPECT_TRUE(Find(farFade)->depthTest);
    // Blended sprites are still hidden by opaque ones in front, but write no depth, so they cannot
    // block what is drawn after them.
    EXPECT_FALSE(Find(farFade)->depthWrite);
    EXPECT_EQ(Find(added)->blend, 3);
}

TEST_F(RenderOrder, HiddenSubtreesAlphaZeroAndOutOfViewAreNotDrawn)
{
    const Entity holder = CreatePivot();
    const Entity underHidden = SpriteAt(5, holder);
    const Entity invisible = SpriteAt(5);
    EntityAlpha(invisible, 0.0f);
    const Entity behind = SpriteAt(-5);
    // This depth lies beyond the camera's default far range.
    const Entity beyond = SpriteAt(2000);
    const Entity shown = SpriteAt(5);
    HideEntity(holder);
    RenderWorld();
    EXPECT_EQ(Drawn(), std::vector<Entity>{shown});
    ShowEntity(holder);
    RenderWorld();
    // Showing the pivot brings its child back beside the sprite that was visible before; the other
    // three stay out.
    EXPECT_EQ(Drawn().size(), 2u);
    (void)underHidden;
    (void)behind;
    (void)beyond;
}

TEST_F(RenderOrder, CamerasRenderInCreationOrderAndHiddenCamerasDoNot)
{
    const Entity overlay = CreateCamera();
    PositionEntity(overlay, 1000, 1000, 1000);
    // With this range and distance neither camera can see the other's sprite, so each draws
    // exactly one.
    CameraRange(overlay, 0.1f, 20.0f);
    CameraClsMode(overlay, 0, 1);
    const Entity show = SpriteAt(5);
    const Entity button = SpriteAt(2, overlay);
    RenderWorld();
    const auto drawn = detail::LastDrawnSprites();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].camera, cam);
    EXPECT_EQ(drawn[0].sprite, show);
    EXPECT_EQ(drawn[1].camera, overlay);
    EXPECT_EQ(drawn[1].sprite, button);
    EXPECT_EQ(LastRenderStats().cameras, 2);

    HideEntity(cam);
    RenderWorld();
    // Hiding the first camera drops its whole pass, so the sprite at depth 5 is gone although it
    // is not hidden itself.
    EXPECT_EQ(Drawn(), std::vector<Entity>{button});
}

TEST_F(RenderOrder, OwnOrientationSpritesShowOneFaceUnlessBothFaces)
{
    const Entity facing = SpriteAt(5);
    SpriteViewMode(facing, 2);
    const Entity away = SpriteAt(5);
    SpriteViewMode(away, 2);
    // Half a turn shows the camera the sprite's back, which is not drawn in this view mode.
    RotateEntity(away, 0, 180, 0);
    const Entity bothFaces = SpriteAt(5);
    SpriteViewMode(bothFaces, 2);
    RotateEntity(bothFaces, 0, 180, 0);
    // The mode and rotation match those of the sprite above, so this effect value alone makes the
    // back visible.
    EntityFX(bothFaces, 17);
    // A camera-facing sprite shows whatever its own rotation.
    const Entity billboard = SpriteAt(5);
    RotateEntity(billboard, 0, 180, 0);
    RenderWorld();
    const std::vector<Entity> drawn = Drawn();
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_NE(Find(facing), nullptr);
    EXPECT_EQ(Find(away), nullptr);
    EXPECT_NE(Find(bothFaces), nullptr);
    EXPECT_NE(Find(billboard), nullptr);
}

TEST_F(RenderOrder, SpritesDrawTheirSurfaceTexture)
{
    const TPixmap p = CreatePixmap(2, 2, PF_RGBA8888);
    ClearPixels(p, 0xFFFFFFFFu);
    const TTexture tex = TextureFromPixmap(p, 0);
    ASSERT_NE(tex, nullptr);
    const Entity sprite = SpriteAt(5);
    const TBrush brush = CreateBrush();
    BrushTexture(brush, tex);
    PaintSurface(GetSurface(sprite, 1), brush);
    const Entity plain = SpriteAt(6);
    RenderWorld();
    EXPECT_EQ(Find(sprite)->texture, tex->gltex[0]);
    // Texture name 0 stands for an untextured sprite.
    EXPECT_EQ(Find(plain)->texture, 0u);
    FreeTexture(tex); // a freed texture draws untextured, never a stale name
    RenderWorld();
    // The surface was not repainted after the free, so the renderer has to notice by itself that
    // the texture is now empty.
    EXPECT_EQ(Find(sprite)->texture, 0u);
}

TEST_F(RenderOrder, AFrameAllocatesNothingAfterWarmUp)
{
    const Entity anchor = CreatePivot();
    std::vector<Entity> sprites;
    for (int i = 0; i < 1000; ++i)
    {
        const Entity s = CreateSprite(anchor);
        PositionEntity(s, static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20 % 10) - 5.0f,
                       10.0f + static_cast<float>(i % 7));
        EntityAlpha(s, i % 3 == 0 ? 0.5f : 1.0f);
        // One sprite in fifty gets an order and one in three is translucent, so the opaque,
        // blended and ordered groups are all filled.
        EntityOrder(s, i % 50 == 0 ? -5 : 0);
        sprites.push_back(s);
    }
    const Entity overlay = CreateCamera();
    // The second camera also stands at the origin, so the scene is gathered and sorted twice per
    // frame.
    CameraClsMode(overlay, 0, 1);
    const auto frame = [&](int n)
    {
        TurnEntity(anchor, 0, 1, 0);
        for (size_t i = 0; i < sprites.size(); i += 10)
        {
            // The step alternates in sign, so the sprites swing back and forth instead of drifting
            // out of view over the run.
            MoveEntity(sprites[i], 0, 0, n % 2 == 0 ? 0.1f : -0.1f);
            // Alpha runs from 0 to 0.9 in steps of 0.1. At 0 these hundred sprites drop out and a
            // frame later they return, so the group sizes change while allocations are counted.
            EntityAlpha(sprites[i], static_cast<float>(n % 10) / 10.0f);
        }
        RenderWorld();
        Flip(0);
    };
    // The first frames may allocate while the renderer's lists grow to the size they need.
    for (int n = 0; n < 5; ++n)
        frame(n);
    const int64_t before = AllocationCount();
    for (int n = 5; n < 205; ++n)
        frame(n);
    // The count covers 200 frames together, so even a single allocation in one of them fails the
    // test.
    EXPECT_EQ(AllocationCount() - before, 0);
    // The counter does see the scene's own allocations (the check above is not vacuous).
    const int64_t beforeCreate = AllocationCount();
    NameEntity(CreateSprite(anchor), "a name long enough to need the heap, not the small buffer");
    EXPECT_GT(AllocationCount(), beforeCreate);
}

} // namespace
} // namespace lumivane
