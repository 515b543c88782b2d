/*
 * Exercises on-screen buttons on the null backend at 800 x 600, from creation through fading,
 * picking and lookup to freeing. A test sets a button's alphaChange, updates turn that into alpha,
 * sprite alpha, visibility and pick mode, and PickOSDItem then shows what a pointer would hit. The
 * buttons share osdItemList, osdPivot and the vramReserved count, so the fixture builds cameras,
 * pictures and pivot anew for each test and clears them afterwards. The cameras have to come
 * first, because the pivot hangs under overlayCam.
 */
#include "engine/camera.h"
#include "engine/globals.h"
#include "engine/osd.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"
#include "tests/engine/element_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

using testing_support::WriteBmp;

// A built-in 128 x 128 picture every engine has.
constexpr const char* embedded128 = "Data/spark.png";

// 800 x 600, buttons 1 unit in front of overlayCam: with a 90 degree view, 400 pixels per unit there.
class Buttons : public ::testing::Test
{
protected:
    // The order matters: CreateOSDPivot parents the pivot to overlayCam, so InitCameras runs
    // before it, and the built-in pictures must be registered before a test makes an Embedded
    // button.
    void SetUp() override
    {
        UseNullBackend(800, 600);
        ResetTuningGlobals();
        InitCameras();
        InitSparkModule(); // registers the engine's built-in pictures
        InitOSDModule();
        CreateOSDPivot();
        std::error_code ec;
        dir_ = fs::temp_directory_path() / ("lumivane-osd-" + std::to_string(::getpid()));
        fs::create_directories(dir_, ec);
    }
    // Buttons go before the cameras, as the pivot that holds them is a child of overlayCam. The
    // folder is removed last, and its error code is ignored, so a failed removal does not fail the
    // test.
    void TearDown() override
    {
        FreeAllOSDItems();
        FreeCameras();
        ClearWorld(1, 1, 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string DiskPicture(const char* name, int32_t w, int32_t h) const
    {
        const fs::path path = dir_ / name;
        WriteBmp(path, w, h, 0xC0, 0xC0, 0xC0); // light grey
        return path.string();
    }
    // A button at the centre of the screen, faded fully in.
    static std::shared_ptr<TOSDITem> VisibleButton(int32_t id)
    {
        auto item = CreateOSDItem(embedded128, id, ButtonPicture::Embedded);
        if (item)
        {
            // Twenty updates of 0.05 would reach 1.0, but the fade stops at 0.99 and sets
            // alphaChange back to 0, so the button returned is idle. A null item is passed on for
            // the caller's ASSERT_TRUE to catch.
            item->alphaChange = 0.05f;
            for (int i = 0; i < 20; ++i)
                item->Update(1.0f);
        }
        return item;
    }
    fs::path dir_;
};

TEST_F(Buttons, NewButtonIsHiddenIdleAndCounted)
{
    // A budget that starts at 500 shows that the button adds its share instead of overwriting the
    // count: 128 x 128 pixels at 4 bytes make 65536.
    vramReserved = 500;
    const auto item = CreateOSDItem(embedded128, 42, ButtonPicture::Embedded);
    ASSERT_TRUE(item);
    EXPECT_EQ(osdItemList, (std::vector<std::shared_ptr<TOSDITem>>{item}));
    EXPECT_EQ(item->id, 42);
    EXPECT_EQ(item->alpha, 0.0f);
    EXPECT_EQ(item->alphaChange, 0.0f);
    EXPECT_EQ(vramReserved, 500 + 65536);
    EXPECT_EQ(GetParent(item->sprite), osdPivot);
    EXPECT_EQ(GetEntityOrder(item->sprite), -5);
    EXPECT_EQ(GetEntityAlpha(item->sprite), 0.0f);
    EXPECT_FALSE(EntityVisibleInTree(item->sprite));
    EXPECT_EQ(GetParent(osdPivot), overlayCam);
    EXPECT_FLOAT_EQ(EntityZ(osdPivot, 0), 1.0f);
}

TEST_F(Buttons, FadesInAndOutAtFiveHundredthsPerDeltaUnit)
{
    const auto item = CreateOSDItem(embedded128, 1, ButtonPicture::Embedded);
    ASSERT_TRUE(item);
    item->alphaChange = 0.05f;
    // Upward the alpha runs 0.05, 0.10 and so on to 0.95 at update 19; the twentieth step is cut
    // to 0.99 and ends the fade.
    for (int update = 1; update <= 20; ++update)
    {
        SCOPED_TRACE(update);
        UpdateOSDItems(1.0f);
        EXPECT_TRUE(EntityVisibleInTree(item->sprite)) << "shown from the first update";
        EXPECT_EQ(GetEntityAlpha(item->sprite), item->alpha);
        if (update == 5)
        {
            // Compared exactly on purpose: pickability starts at 0.25, so a sum that landed a hair
            // below it would make the button pickable one update late.
            EXPECT_EQ(item->alpha, 0.25f);
        }
        EXPECT_EQ(PickOSDItem(400, 300) == item, update >= 5) << "pickable from alpha 0.25";
        EXPECT_EQ(item->alphaChange, update < 20 ? 0.05f : 0.0f);
    }
    EXPECT_EQ(item->alpha, 0.99f);

    item->alphaChange = -0.05f;
    // Downward from 0.99, update 14 leaves 0.29 and update 15 leaves 0.24, which is below the pick
    // limit. Update 19 leaves 0.04, and the twentieth would go negative, so alpha stops at 0 and
    // the sprite is hidden.
    for (int update = 1; update <= 20; ++update)
    {
        SCOPED_TRACE(update);
        UpdateOSDItems(1.0f);
        EXPECT_EQ(PickOSDItem(400, 300) == item, update < 15) << "not pickable below 0.25";
        EXPECT_EQ(EntityVisibleInTree(item->sprite), update < 20);
    }
    EXPECT_EQ(item->alpha, 0.0f);
    EXPECT_EQ(item->alphaChange, 0.0f);
    EXPECT_EQ(GetEntityAlpha(item->sprite), 0.0f);
}

TEST_F(Buttons, IdleButtonKeepsWhatTheSpriteShows)
{
    const auto item = VisibleButton(1);
    ASSERT_TRUE(item);
    // With alphaChange at 0 an update does not pass alpha on. The sprite therefore stays at 0.99
    // and pickable, although 0.2 alone would be under the 0.25 limit.
    item->alpha = 0.2f;
    UpdateOSDItems(1.0f);
    EXPECT_EQ(GetEntityAlpha(item->sprite), 0.99f) << "a written alpha waits for a fade";
    EXPECT_EQ(PickOSDItem(400, 300), item) << "and so does the pick mode";
    EXPECT_EQ(item->alpha, 0.2f);

    // Delta 0 with a fade: shown at the alpha as it is.
    const auto hidden = CreateOSDItem(embedded128, 2, ButtonPicture::Embedded);
    ASSERT_TRUE(hidden);
    hidden->alpha = 0.3f;
    hidden->alphaChange = 0.05f;
    // A delta of 0 adds nothing to alpha, yet the running fade still shows the sprite and hands it
    // the current 0.3.
    hidden->Update(0.0f);
    EXPECT_TRUE(EntityVisibleInTree(hidden->sprite));
    EXPECT_EQ(GetEntityAlpha(hidden->sprite), 0.3f);
    EXPECT_EQ(hidden->alpha, 0.3f);
}

TEST_F(Buttons, AlphaWrittenAboveOneIsClampedOnlyWhenDrawn)
{
    const auto item = CreateOSDItem(embedded128, 1, ButtonPicture::Embedded);
    ASSERT_TRUE(item);
    // One step down gives 1.5 - 0.05 = 1.45 in the item, while the sprite reads back 1.0. The two
    // values may differ, so code that needs the drawn alpha has to ask the sprite.
    item->alpha = 1.5f;
    item->alphaChange = -0.05f;
    item->Update(1.0f);
    EXPECT_FLOAT_EQ(item->alpha, 1.45f) << "the fade-out does not clamp on the way down";
    EXPECT_EQ(GetEntityAlpha(item->sprite), 1.0f);
    EXPECT_EQ(PickOSDItem(400, 300), item);
}

TEST_F(Buttons, HideMakesItTransparentButLeavesItPickable)
{
    const auto item = VisibleButton(1);
    ASSERT_TRUE(item);
    // A fade is started first so that the test can see Hide cancel it. Hide zeroes alpha and
    // alphaChange but neither hides the sprite in the tree nor turns off picking, unlike a fade
    // that runs down to 0.
    item->alphaChange = -0.05f;
    EXPECT_EQ(item->Hide(), 0);
    EXPECT_EQ(item->alpha, 0.0f);
    EXPECT_EQ(item->alphaChange, 0.0f);
    EXPECT_EQ(GetEntityAlpha(item->sprite), 0.0f);
    EXPECT_TRUE(EntityVisibleInTree(item->sprite));
    EXPECT_EQ(PickOSDItem(400, 300), item);
}

TEST_F(Buttons, PictureThatCannotLoadGivesNoButton)
{
    const std::string unreadable = (dir_ / "broken.png").string();
    std::ofstream(unreadable, std::ios::binary) << std::string(4096, 'x');
    const std::string disk = DiskPicture("button.bmp", 128, 128);
    struct Case
    {
        std::string path;
        ButtonPicture source;
        const char* why;
    };
    const Case cases[] = {
        {(dir_ / "missing.png").string(), ButtonPicture::Disk, "a missing file"},
        {unreadable, ButtonPicture::Disk, "a file that is no picture"},
        {"Bin/NoSuchButton.png", ButtonPicture::Embedded, "a name nothing was built in under"},
        {embedded128, ButtonPicture::Disk, "a built-in name is not looked for on disk"},
        {disk, ButtonPicture::Embedded, "a disk file is not a built-in name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The count and the number of entities are taken before each attempt, so a sprite left
        // behind or a budget charged for a failed picture would show.
        vramReserved = 77;
        const int32_t entities = CountEntities();
        EXPECT_FALSE(CreateOSDItem(c.path, 5, c.source));
        EXPECT_TRUE(osdItemList.empty());
        EXPECT_EQ(vramReserved, 77);
        EXPECT_EQ(CountEntities(), entities);
    }
}

TEST_F(Buttons, EveryButtonIsSquareAndItsBoxFollows)
{
    struct Case
    {
        int32_t w;
        int32_t h;
        float scale;
        int64_t bytes;
        const char* why;
    };
    // Bytes are width x height x 4, so both oblong pictures cost 131072. The scale is 0.075 times
    // the x scale the picture was loaded with: 1 for landscape, but 0.5 for 128 x 256, which gives
    // 0.0375.
    const Case cases[] = {
        {128, 128, 0.075f, 65536, "square"},
        {256, 128, 0.075f, 131072, "landscape: squashed to a square of the full size"},
        {128, 256, 0.0375f, 131072, "portrait: its x scale as loaded was 0.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The previous case's button would lie under the same pixels. FreeAllOSDItems takes the
        // pivot too, so it is made again, and since freeing does not lower vramReserved, that is
        // zeroed by hand.
        FreeAllOSDItems();
        CreateOSDPivot();
        vramReserved = 0;
        const std::string path =
            DiskPicture(("b" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp").c_str(), c.w, c.h);
        const auto item = CreateOSDItem(path, 9, ButtonPicture::Disk);
        ASSERT_TRUE(item);
        EXPECT_EQ(vramReserved, c.bytes);
        EXPECT_FLOAT_EQ(SpriteScaleX(item->sprite), c.scale);
        EXPECT_FLOAT_EQ(SpriteScaleY(item->sprite), c.scale);
        // A step of 1.0 makes the button pickable in a single update, since a new button starts at
        // alpha 0 and cannot be picked.
        item->alphaChange = 1.0f;
        item->Update(1.0f);

        // The box spans the square: a ray through its front face at 0.99 units, 400 pixels per unit.
        const int32_t inside = 400 + static_cast<int32_t>(std::floor(400.0f * c.scale * 0.95f));
        // At scale 0.075 the half side is 30 pixels, or about 30.3 at the front face. The probes
        // fall at 428 inside and 432 outside; at 0.0375 they fall at 414 and 416.
        const int32_t outside = 400 + static_cast<int32_t>(std::ceil(400.0f * c.scale * 1.05f / 0.99f));
        EXPECT_EQ(PickOSDItem(inside, 300), item);
        EXPECT_EQ(PickOSDItem(400, 300 + (inside - 400)), item);
        EXPECT_FALSE(PickOSDItem(outside, 300));
        EXPECT_FALSE(PickOSDItem(400, 300 - (outside - 400)));
    }
}

TEST_F(Buttons, PickFindsOnlyAVisibleButtonNearestThePointer)
{
    const auto item = VisibleButton(3);
    ASSERT_TRUE(item);
    // Half a unit to the right at distance 1 is 0.5 x 400 = 200 pixels, hence the expected column
    // 400 + 200 = 600.
    MoveEntity(item->sprite, 0.5f, 0.0f, 0.0f);
    float px = 0.0f;
    float py = 0.0f;
    ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(item->sprite, 1), EntityY(item->sprite, 1),
                                   EntityZ(item->sprite, 1), px, py));
    const int32_t x = static_cast<int32_t>(std::lround(px));
    const int32_t y = static_cast<int32_t>(std::lround(py));
    EXPECT_EQ(x, 600);
    EXPECT_EQ(PickOSDItem(x, y), item) << "the centre pixel";
    EXPECT_FALSE(PickOSDItem(400, 300)) << "empty space";
    EXPECT_FALSE(PickOSDItem(5, 5)) << "empty space";

    // Something pickable in front of the button that is no button (a menu picture).
    const Entity menuPicture = CreateSprite(overlayCam);
    // The picture projects to the same pixel as the button, 400 x 0.25 / 0.5 = 200 right of the
    // centre. Being nearer, it takes the pick, and PickOSDItem returns null instead of looking on
    // to the button behind.
    PositionEntity(menuPicture, 0.25f, 0.0f, 0.5f); // on the ray, halfway there
    EntityPickMode(menuPicture, 3, 1);
    EntityBox(menuPicture, -0.1f, -0.1f, -0.01f, 0.2f, 0.2f, 0.01f);
    EXPECT_FALSE(PickOSDItem(x, y));
    FreeEntity(menuPicture);
    EXPECT_EQ(PickOSDItem(x, y), item);

    HideEntity(item->sprite);
    EXPECT_FALSE(PickOSDItem(x, y)) << "a hidden button";
    ShowEntity(item->sprite);

    item->alphaChange = -0.05f;
    // The loop ends only because alphaChange is negative; from 0.99 it takes fifteen updates to
    // reach 0.24.
    while (item->alpha >= 0.25f)
        item->Update(1.0f);
    EXPECT_FALSE(PickOSDItem(x, y)) << "below a quarter visible";
}

TEST_F(Buttons, LookUpByIdFindsTheFirstCreated)
{
    const auto first = CreateOSDItem(embedded128, 1000, ButtonPicture::Embedded);
    const auto other = CreateOSDItem(embedded128, 1001, ButtonPicture::Embedded);
    const auto second = CreateOSDItem(embedded128, 1000, ButtonPicture::Embedded);
    ASSERT_TRUE(first && other && second);
    EXPECT_EQ(GetOSDItem(1000), first);
    EXPECT_EQ(GetOSDItem(1001), other);
    EXPECT_FALSE(GetOSDItem(7));
    // Free sets the id to 0 and drops the sprite, so the lookup for 1000 passes over this item and
    // finds the later one, even though the test still holds a pointer to it.
    first->Free();
    EXPECT_EQ(first->id, 0);
    EXPECT_FALSE(first->sprite);
    EXPECT_EQ(GetOSDItem(1000), second);
}

TEST_F(Buttons, FreeingAllLeavesTheBudgetAlone)
{
    const auto a = CreateOSDItem(embedded128, 1, ButtonPicture::Embedded);
    const auto b = CreateOSDItem(embedded128, 2, ButtonPicture::Embedded);
    ASSERT_TRUE(a && b);
    const int64_t reserved = vramReserved;
    // A copied handle tests false once its entity is freed, which is how the test sees that the
    // pivot itself went and not just the global.
    const Entity pivot = osdPivot;
    FreeAllOSDItems();
    EXPECT_TRUE(osdItemList.empty());
    EXPECT_EQ(vramReserved, reserved);
    EXPECT_FALSE(pivot);
    EXPECT_FALSE(a->sprite);
    EXPECT_EQ(b->id, 0);
    FreeAllOSDItems(); // End3D after the cameras took everything already
    EXPECT_TRUE(osdItemList.empty());
}

TEST_F(Buttons, UpdatesAllocateNothing)
{
    const auto a = CreateOSDItem(embedded128, 1, ButtonPicture::Embedded);
    const auto b = CreateOSDItem(embedded128, 2, ButtonPicture::Embedded);
    ASSERT_TRUE(a && b);
    a->alphaChange = 0.05f;
    b->alpha = 0.99f;
    b->alphaChange = -0.05f;
    // Read after setup, so that only the updates are measured. The hundred frames cover a fade in,
    // a fade out, both ends of a fade and idle buttons, since each fade lasts twenty frames and
    // the first button turns round after frame 50.
    const int64_t before = AllocationCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        UpdateOSDItems(1.0f);
        if (frame == 50)
            a->alphaChange = -0.05f;
    }
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
} // namespace lumivane
