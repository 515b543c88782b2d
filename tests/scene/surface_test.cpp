// Brushes and surfaces: painting copies, surface brushes are copies, frees empty what they free.

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumivane
{
namespace
{

// The tests leave the entities, brushes and textures they create to the ClearWorld call here.
// TearDown also runs after a failed ASSERT, so an early return does not carry sprites into the
// next test.
class Surfaces : public ::testing::Test
{
protected:
    void SetUp() override { UseNullBackend(320, 240); }
    void TearDown() override { ClearWorld(1, 1, 1); }
};

TEST_F(Surfaces, OnlySpritesHaveSurfaceOne)
{
    const Entity sprite = CreateSprite();
    EXPECT_TRUE(GetSurface(sprite, 1));
    EXPECT_EQ(GetSurface(sprite, 1).Owner(), sprite);
    EXPECT_FALSE(GetSurface(sprite, 2));
    // Surface numbers start at 1, so both neighbours, 0 and 2, give an empty handle rather than
    // the sprite's surface.
    EXPECT_FALSE(GetSurface(sprite, 0));
    EXPECT_FALSE(GetSurface(CreatePivot(), 1));
    EXPECT_FALSE(GetSurface(CreateCamera(), 1));
    // The handle is taken before the free, because the check is that a handle already held turns
    // empty once its owner is gone.
    const TSurface surface = GetSurface(sprite, 1);
    FreeEntity(sprite);
    EXPECT_FALSE(surface);
}

TEST_F(Surfaces, PaintingKeepsACopyOfTheBrush)
{
    const TPixmap p = CreatePixmap(2, 2, PF_RGBA8888);
    ClearPixels(p, 0xFFFFFFFFu);
    const TTexture tex = TextureFromPixmap(p, 0);
    const Entity sprite = CreateSprite();
    const TBrush brush = CreateBrush(255, 128, 0);
    BrushTexture(brush, tex, 0, 0);
    EXPECT_EQ(brush->no_texs, 1);
    PaintSurface(GetSurface(sprite, 1), brush);
    // Changing and then freeing the brush after painting is what tells a copy from a reference: a
    // shared brush would read green 2 below instead of 128.
    BrushColor(brush, 1, 2, 3);
    FreeBrush(brush);
    EXPECT_EQ(GetBrushTexture(brush, 0), nullptr);

    const TBrush kept = GetSurfaceBrush(GetSurface(sprite, 1));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, brush);
    EXPECT_EQ(kept->green, 128.0f);
    EXPECT_EQ(GetBrushTexture(kept, 0), tex);
    // The surface brush is a copy too: freeing it leaves the surface as it was.
    FreeBrush(kept);
    EXPECT_EQ(GetBrushTexture(GetSurfaceBrush(GetSurface(sprite, 1)), 0), tex);
}

TEST_F(Surfaces, BrushCallsIgnoreBadSlotsAndNulls)
{
    // Colour parts are clamped to 0..255 on creation, so 300 reads back as 255 and -5 as 0.
    const TBrush brush = CreateBrush(300, -5, 10);
    EXPECT_EQ(brush->red, 255.0f);
    EXPECT_EQ(brush->green, 0.0f);
    // Slots 8 and -1 lie just outside the valid range; no_texs staying 0 shows that neither call
    // was counted as a texture.
    BrushTexture(brush, nullptr, 0, 8);
    BrushTexture(brush, nullptr, 0, -1);
    EXPECT_EQ(brush->no_texs, 0);
    EXPECT_EQ(GetBrushTexture(brush, 9), nullptr);
    BrushTexture(nullptr, nullptr);
    FreeBrush(nullptr);
    // An empty surface handle must be accepted in painting and in reading back; the read gives
    // null instead of a brush.
    PaintSurface(TSurface{}, brush);
    EXPECT_EQ(GetSurfaceBrush(TSurface{}), nullptr);
    EXPECT_EQ(TextureWidth(nullptr), 0);
    FreeTexture(nullptr);
}

TEST_F(Surfaces, LookSettingsAreClamped)
{
    const Entity sprite = CreateSprite();
    // NaN has its own row because it fails every ordered comparison, so a clamp made only of "less
    // than" and "greater than" tests would let it through.
    const struct
    {
        float in;
        float want;
        const char* why;
    } alphas[] = {
        {0.5f, 0.5f, "in range stays"},
        {1.5f, 1.0f, "above 1 is clamped"},
        {-2.0f, 0.0f, "below 0 is clamped"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "NaN draws nothing"},
    };
    for (const auto& c : alphas)
    {
        SCOPED_TRACE(c.why);
        EntityAlpha(sprite, c.in);
        EXPECT_EQ(GetEntityAlpha(sprite), c.want);
    }
    EntityBlend(sprite, 3);
    EntityBlend(sprite, 7); // unknown modes are ignored
    EntityOrder(sprite, -5);
    EXPECT_EQ(GetEntityOrder(sprite), -5);
    NameEntity(sprite, "holiday.jpg");
    EXPECT_EQ(EntityName(sprite), "holiday.jpg");
    ScaleSprite(sprite, 1.0f, 0.6f);
    EXPECT_EQ(SpriteScaleX(sprite), 1.0f);
    EXPECT_EQ(SpriteScaleY(sprite), 0.6f);
    EXPECT_EQ(EntityScaleX(sprite), 1.0f); // the entity's own scale is untouched
    // RotateSprite sets the angle and does not add to it: 180 followed by 90 reads 90, not 270.
    RotateSprite(sprite, 180);
    RotateSprite(sprite, 90);
    EXPECT_EQ(SpriteAngle(sprite), 90.0f);
}

} // namespace
} // namespace lumivane
