// Handles that know when they are dead: freeing, clearing, copies and shared textures.

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

// Checks that an entity, texture or brush handle reads as dead once its object is gone, and that
// live neighbours keep their state. The tests share one global world: the fixture switches to the
// null backend so textures can be made without GL, and empties the world after each test. That
// cleanup matters because several tests compare CountEntities() with absolute numbers.
// ExerciseDeadHandle pushes a dead handle through the entity, sprite, camera and surface calls,
// next to a live entity that must stay unchanged.
class EntityLifetime : public ::testing::Test
{
protected:
    void SetUp() override { UseNullBackend(640, 480); }
    void TearDown() override { ClearWorld(1, 1, 1); }
};

// Needs a backend in use, as the fixture provides, since callers assert that the result is not
// null. The 4 pixel width is what the copy test reads back through TextureWidth.
TTexture SmallTexture()
{
    const TPixmap p = CreatePixmap(4, 4, PF_RGBA8888);
    ClearPixels(p, 0xFF00FF00u);
    return TextureFromPixmap(p, 0);
}

// Every call on a dead handle must be a harmless no-op and every query must read 0 or null.
void ExerciseDeadHandle(Entity dead, Entity alive)
{
    PositionEntity(dead, 1, 2, 3, 1);
    RotateEntity(dead, 1, 2, 3, 1);
    TranslateEntity(dead, 1, 2, 3, 1);
    ScaleEntity(dead, 2, 2, 2, 1);
    TurnEntity(dead, 1, 2, 3, 1);
    MoveEntity(dead, 1, 2, 3);
    PointEntity(dead, alive, 5);
    // The dead handle also goes in as the target here, and as the new parent two lines below; the
    // GetParent(alive) check at the end relies on that call attaching nothing.
    PointEntity(alive, dead, 5);
    EntityParent(dead, alive, 1);
    EntityParent(alive, dead, 1);
    ShowEntity(dead);
    HideEntity(dead);
    EntityAlpha(dead, 0.5f);
    EntityColor(dead, 1, 2, 3);
    EntityBlend(dead, 3);
    EntityFX(dead, 17);
    EntityOrder(dead, -5);
    NameEntity(dead, "gone");
    EntityPickMode(dead, 3, 1);
    EntityBox(dead, -1, -1, -1, 2, 2, 2);
    ScaleSprite(dead, 2, 3);
    RotateSprite(dead, 45);
    SpriteViewMode(dead, 2);
    CameraRange(dead, 1, 2);
    CameraClsMode(dead, 0, 1);
    // A dead entity yields a null surface, so this also covers painting a surface that does not
    // exist. The brush made here stays until the fixture's ClearWorld.
    PaintSurface(GetSurface(dead, 1), CreateBrush());
    FreeEntity(dead);

    EXPECT_FALSE(dead);
    EXPECT_EQ(EntityKindOf(dead), EntityKind::None);
    EXPECT_EQ(EntityX(dead, 1), 0.0f);
    EXPECT_EQ(EntityYaw(dead, 0), 0.0f);
    EXPECT_EQ(EntityDistance(dead, alive), 0.0f);
    EXPECT_EQ(GetEntityAlpha(dead), 0.0f);
    EXPECT_EQ(EntityName(dead), "");
    EXPECT_EQ(SpriteScaleX(dead), 0.0f);
    EXPECT_FALSE(GetParent(dead));
    EXPECT_FALSE(GetSurface(dead, 1));
    EXPECT_EQ(GetSurfaceBrush(GetSurface(dead, 1)), nullptr);
    EXPECT_FALSE(CameraPick(dead, 320, 240));
    // The copy must come back empty and must not create anything: the caller compares
    // CountEntities() afterwards.
    EXPECT_FALSE(CopyEntity(dead));
    EXPECT_EQ(CountChildren(dead), 0);
    // The live entity was not touched through the dead one.
    EXPECT_FALSE(GetParent(alive));
}

TEST_F(EntityLifetime, FreeingAParentKillsTheSubtreeAndOldHandlesStaySafe)
{
    const Entity parent = CreatePivot();
    const Entity child = CreateSprite(parent);
    const Entity grandchild = CreateCamera(child);
    // Created without a parent, because ExerciseDeadHandle ends by expecting the live entity to
    // have none.
    const Entity bystander = CreatePivot();
    EXPECT_EQ(CountEntities(), 4);

    FreeEntity(parent);
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_FALSE(grandchild);
    EXPECT_TRUE(bystander);
    EXPECT_EQ(CountEntities(), 1);

    // Freeing and querying the child through its old handle, after its parent went first.
    FreeEntity(child);
    ExerciseDeadHandle(child, bystander);
    ExerciseDeadHandle(grandchild, bystander);
    // A default-constructed handle never named an entity, yet must behave just like one whose
    // entity was freed.
    ExerciseDeadHandle(Entity{}, bystander);
    EXPECT_EQ(CountEntities(), 1);
}

TEST_F(EntityLifetime, ReusedSlotsDoNotReviveOldHandles)
{
    const Entity first = CreatePivot();
    FreeEntity(first);
    const Entity second = CreatePivot(); // takes the freed slot
    // Precondition for the rest: only when both handles share an index do the checks below show
    // that something besides the index tells them apart.
    EXPECT_EQ(first.Index(), second.Index());
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_NE(first, second);
    // If lookup went by index alone, this write would land on the second entity and its x would
    // read 9.
    PositionEntity(first, 9, 9, 9);
    EXPECT_EQ(EntityX(second), 0.0f);
}

TEST_F(EntityLifetime, ClearWorldKillsEverything)
{
    const Entity cam = CreateCamera();
    const Entity sprite = CreateSprite(cam);
    const TTexture tex = SmallTexture();
    ASSERT_NE(tex, nullptr);
    const TBrush brush = CreateBrush(255, 0, 0);
    // The texture is now reachable from the list, the brush and the sprite's surface, so the clear
    // has to deal with one that is still referenced.
    BrushTexture(brush, tex);
    PaintSurface(GetSurface(sprite, 1), brush);

    ClearWorld(1, 1, 1);
    EXPECT_FALSE(cam);
    EXPECT_FALSE(sprite);
    EXPECT_EQ(CountEntities(), 0);
    EXPECT_TRUE(TextureList().empty());
    // The fields are read after the clear, so clearing must mark textures and brushes as freed
    // while leaving the objects readable through handles still held.
    EXPECT_TRUE(tex->freed);
    EXPECT_EQ(TextureWidth(tex), 0);
    EXPECT_TRUE(brush->freed);
    EXPECT_EQ(GetBrushTexture(brush, 0), nullptr);
    ClearWorld(1, 1, 1); // twice is fine
    RenderWorld();       // and so is rendering an empty world
}

TEST_F(EntityLifetime, FreeingACopyKeepsTheSharedTexture)
{
    const TTexture tex = SmallTexture();
    ASSERT_NE(tex, nullptr);
    const Entity original = CreateSprite();
    const TBrush brush = CreateBrush();
    BrushTexture(brush, tex);
    PaintSurface(GetSurface(original, 1), brush);
    // The surface must keep the texture by itself after the brush is freed; the copy's surface is
    // expected to report it below.
    FreeBrush(brush);
    EntityColor(original, 10, 20, 30);
    EntityOrder(original, -10);
    EntityBlend(original, 3);
    ScaleSprite(original, 0.3f, 0.4f);
    NameEntity(original, "spark");

    const Entity copy = CopyEntity(original);
    EXPECT_EQ(SpriteScaleX(copy), 0.3f);
    EXPECT_EQ(GetEntityOrder(copy), -10);
    EXPECT_EQ(EntityName(copy), "spark");
    const TBrush copyBrush = GetSurfaceBrush(GetSurface(copy, 1));
    EXPECT_EQ(GetBrushTexture(copyBrush, 0), tex);

    FreeEntity(copy);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(original);
    EXPECT_FALSE(tex->freed);
    EXPECT_EQ(TextureWidth(tex), 4);
    EXPECT_NE(std::find(TextureList().begin(), TextureList().end(), tex), TextureList().end());
    EXPECT_EQ(GetBrushTexture(GetSurfaceBrush(GetSurface(original, 1)), 0), tex);
    // The texture name must still be nonzero: freeing the copy may not release what the original
    // draws with. at() would throw if the list of names had been emptied.
    EXPECT_NE(tex->gltex.at(0), 0u);
}

TEST_F(EntityLifetime, FreeingManyEntitiesGivesTheirStorageBackAndOldHandlesStayDead)
{
    constexpr int count = 5000;
    const Entity keeper = CreatePivot();
    std::vector<Entity> first;
    std::vector<Entity> second;
    // Both vectors get their full capacity before the first reading, so their own buffers do not
    // count as entity storage.
    first.reserve(count);
    second.reserve(count);
    const int64_t before = AllocatedBytes();
    for (int i = 0; i < count; ++i)
    {
        first.push_back(CreateSprite(keeper));
        // The name has 23 characters, beyond what std::string commonly stores inline, so names
        // that are not released show up in the byte figures too.
        NameEntity(first.back(), "IMG_20260101_" + std::to_string(100000 + i) + ".jpg"); // on the heap
    }
    // Taken from the middle, index 2500, so that entities are freed on both sides of one that must
    // stay intact.
    const Entity survivor = first[count / 2];
    PositionEntity(survivor, 1, 2, 3);
    const int64_t peak = AllocatedBytes();
    for (const Entity e : first)
    {
        if (e != survivor)
            FreeEntity(e);
    }
    const int64_t after = AllocatedBytes();
    // For 5000 sprites this asks for a rise above 2,500,000 bytes, which makes the next check
    // meaningful: at most 131,072 bytes, about 26 per sprite, may remain after freeing.
    EXPECT_GT(peak - before, int64_t{count} * 500) << "a live entity takes more than 500 bytes";
    EXPECT_LT(after - before, 128 * 1024) << "before " << before << ", peak " << peak << ", after " << after;

    // The one left in the middle lost nothing; its parent lists it alone.
    EXPECT_TRUE(survivor);
    EXPECT_EQ(EntityY(survivor), 2.0f);
    EXPECT_EQ(EntityName(survivor), "IMG_20260101_" + std::to_string(100000 + count / 2) + ".jpg");
    EXPECT_EQ(GetParent(survivor), keeper);
    EXPECT_EQ(CountChildren(keeper), 1);

    // The slots of the storage given back are handed out again, and no old handle comes back to life.
    for (int i = 0; i < count; ++i)
        second.push_back(CreatePivot());
    // Totals are gathered and checked once after the loops, which compare 4999 old handles with
    // 5000 new ones, almost 25 million pairs.
    int reused = 0;
    int revived = 0;
    int sameHandle = 0;
    for (const Entity old : first)
    {
        if (old == survivor)
            continue;
        // The conditional applies to the whole "or": a handle counts as revived if it tests true
        // or still yields a name.
        revived += old || EntityName(old) != "" ? 1 : 0;
        for (const Entity now : second)
        {
            if (now.Index() == old.Index())
            {
                ++reused;
                sameHandle += now == old ? 1 : 0;
            }
        }
    }
    // Guards against an empty proof: unless more than 2500 old slots were reused, finding no equal
    // handles would say little.
    EXPECT_GT(reused, count / 2);
    EXPECT_EQ(revived, 0);
    EXPECT_EQ(sameHandle, 0);
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](Entity e) { return static_cast<bool>(e); }));
    // The 5000 new pivots plus the keeper and the survivor, 5002 in all.
    EXPECT_EQ(CountEntities(), count + 2);
}

} // namespace
} // namespace lumivane
