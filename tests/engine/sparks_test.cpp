/*
 * Checks the life of sparks: loading the template picture, spawning at a world point or under the
 * pointer, fading and moving, and removal from the global sparkList. Spawned sparks join that
 * list, UpdateSparks advances them and drops at most one finished spark per call, and
 * FreeAllSparks empties it at once. The template and sparkParent hang on overlayCam, so the
 * cameras are set up before the template is loaded and freed after the spark system. Scripted
 * random draws give exact values where a test needs them, and fixed seeds cover the ranges.
 */
#include "engine/camera.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"
#include "platform/system/random.h"
#include "tests/engine/element_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

class Sparks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(800, 600);
        ResetTuningGlobals();
        InitCameras();
        InitSparkModule();
        LoadSparkTemplate("");
    }
    void TearDown() override
    {
        // Scripted sources are local variables of a test, so the global pointer must not stay on
        // one after the test ends.
        SetRandomSource(nullptr);
        FreeSparkSystem();
        FreeCameras();
        ClearWorld(1, 1, 1);
    }
};

TEST_F(Sparks, BurstMakesCountPlusOneAtOnePoint)
{
    // The expected number is count + 1, which is how -1 comes to mean none.
    struct Case
    {
        int32_t count;
        size_t sparks;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, "count 0 still makes one"},
        {25, 26, "a touch burst"},
        {-1, 0, "a negative count makes none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The list is global and keeps the sparks of the row before, which would spoil the size
        // check.
        FreeAllSparks();
        SpawnSparkBurst(3.0f, -2.0f, 40.0f, c.count, 0.75f);
        ASSERT_EQ(sparkList.size(), c.sparks);
        for (const auto& spark : sparkList)
        {
            EXPECT_FLOAT_EQ(EntityX(spark->sprite, 1), 3.0f);
            EXPECT_FLOAT_EQ(EntityY(spark->sprite, 1), -2.0f);
            EXPECT_FLOAT_EQ(EntityZ(spark->sprite, 1), 40.0f);
            EXPECT_EQ(GetParent(spark->sprite), Entity{}) << "sparks live in the world";
            EXPECT_EQ(SpriteScaleX(spark->sprite), 0.75f);
            EXPECT_EQ(GetEntityOrder(spark->sprite), -10);
            // A spawn stores the drawn alpha in the spark but leaves the sprite's alpha alone; the
            // first Update that does not finish the spark copies it over.
            EXPECT_FLOAT_EQ(GetEntityAlpha(spark->sprite), 0.0001f) << "the template's alpha until updated";
        }
    }
}

TEST_F(Sparks, SpeedAndAlphaAreRealQuotients)
{
    // Scripted draws: red, green, blue, speed, alpha, pitch, yaw.
    struct Case
    {
        std::vector<int32_t> draws;
        float factor;
        float speed;
        float alpha;
        const char* why;
    };
    // Speed is its draw / 1000 * factor and alpha is its draw / 100: 250 gives 0.25, times 0.03
    // gives 0.0075, and 85 gives 0.85. Whole-number division would turn the speeds and the alpha
    // of 0.85 into 0.
    const Case cases[] = {
        {{1, 1, 1, 100, 85, 1, 1}, 1.0f, 0.1f, 0.85f, "lowest draws"},
        {{255, 255, 255, 250, 100, 360, 360}, 1.0f, 0.25f, 1.0f, "highest draws"},
        {{9, 9, 9, 250, 100, 90, 45}, 0.03f, static_cast<float>(0.25 * 0.03f), 1.0f, "a pointer trail spark"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        FreeAllSparks();
        ScriptedRandom random(c.draws);
        SetRandomSource(&random);
        SpawnSpark(0.0f, 0.0f, 0.0f, 1.0f, c.factor);
        SetRandomSource(nullptr);
        ASSERT_EQ(sparkList.size(), 1u);
        const TSpark& spark = *sparkList.front();
        EXPECT_FLOAT_EQ(spark.speed, c.speed);
        EXPECT_FLOAT_EQ(spark.alpha, c.alpha);
        // The angles are compared exactly, so a draw of 360 must be read back as 360 and not
        // wrapped to 0.
        EXPECT_EQ(EntityPitch(spark.sprite, 0), static_cast<float>(c.draws[5]));
        EXPECT_EQ(EntityYaw(spark.sprite, 0), static_cast<float>(c.draws[6]));
        EXPECT_EQ(EntityRoll(spark.sprite, 0), 0.0f);
    }
}

TEST_F(Sparks, SeededSpawnsStayInTheirRanges)
{
    for (const float factor : {1.0f, 0.03f})
    {
        SCOPED_TRACE(factor);
        // Both start outside the expected extremes, so the first spark replaces them.
        float slowest = 1.0f;
        float fastest = 0.0f;
        for (int32_t seed = 1; seed <= 40; ++seed)
        {
            // Fixed seeds make the 40 * 50 = 2000 sparks per factor repeatable, which the two
            // range checks after the loop depend on.
            SeedRandom(seed);
            FreeAllSparks();
            for (int i = 0; i < 50; ++i)
                SpawnSpark(0.0f, 0.0f, 0.0f, 1.0f, factor);
            for (const auto& spark : sparkList)
            {
                // The small margins on speed absorb float rounding in the product with the factor;
                // alpha has no such factor and is held to its exact bounds.
                EXPECT_GE(spark->speed, 0.1f * factor * 0.9999f);
                EXPECT_LE(spark->speed, 0.25f * factor * 1.0001f);
                EXPECT_GE(spark->alpha, 0.85f);
                EXPECT_LE(spark->alpha, 1.0f);
                slowest = std::min(slowest, spark->speed);
                fastest = std::max(fastest, spark->speed);
            }
        }
        // Bounds alone would also pass if all speeds were equal, so the lowest and highest seen
        // must come close to both ends.
        EXPECT_LT(slowest, 0.11f * factor) << "the whole range is used";
        EXPECT_GT(fastest, 0.24f * factor);
    }
}

// The numbers fit a loss of a tenth of alpha per delta unit and an end below 0.01: 0.9 to the
// power 43 is 0.0108, to the power 44 it is 0.0097.
TEST_F(Sparks, FinishesOnCall44AtDeltaOne)
{
    SpawnSpark(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    TSpark& spark = *sparkList.front();
    // Overrides the random draw, which would move the last call: starting from 0.85 the spark
    // would finish on call 43.
    spark.alpha = 1.0f;
    float drawnAlpha = 0.0f;
    for (int call = 1; call <= 44; ++call)
    {
        SCOPED_TRACE(call);
        const int finished = spark.Update(1.0f);
        EXPECT_EQ(finished, call == 44 ? 1 : 0);
        if (call < 44)
        {
            // Keeps the alpha of call 43, the last one written to the sprite, for the check after
            // the loop.
            drawnAlpha = GetEntityAlpha(spark.sprite);
            EXPECT_FLOAT_EQ(drawnAlpha, spark.alpha);
        }
    }
    EXPECT_EQ(GetEntityAlpha(spark.sprite), drawnAlpha) << "a finished spark's sprite is left alone";
    EXPECT_EQ(spark.Update(1.0f), 1) << "finished stays finished";
}

TEST_F(Sparks, MovesItsSpeedPerCallAlongItsHeading)
{
    // A pitch of 360 is level, so the whole step falls on x; the alpha draw of 100 gives a start
    // of 1.0.
    ScriptedRandom random({1, 1, 1, 200, 100, 360, 90});
    SetRandomSource(&random);
    SpawnSpark(5.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    SetRandomSource(nullptr);
    TSpark& spark = *sparkList.front();
    ASSERT_FLOAT_EQ(spark.speed, 0.2f);

    // Yaw 90 heads toward -x; the step is the slowed speed, whatever the delta.
    ASSERT_EQ(spark.Update(2.0f), 0);
    // Delta 2 slows the speed by 2 % to 0.196 and takes a fifth off alpha. The slowed speed is
    // then the whole step, so x ends at 4.804; a step scaled by delta would end at 4.608.
    EXPECT_FLOAT_EQ(spark.speed, 0.2f * 0.98f);
    EXPECT_NEAR(EntityX(spark.sprite, 1), 5.0f - 0.2f * 0.98f, 1e-5f);
    EXPECT_NEAR(EntityY(spark.sprite, 1), 0.0f, 1e-5f);
    EXPECT_NEAR(EntityZ(spark.sprite, 1), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(spark.alpha, 0.8f);
}

// Since the step is not scaled by delta, a paused show would let sparks drift unless delta 0 is
// treated apart. The loop goes through both Update and UpdateSparks, and the comparisons are exact
// because nothing may be recomputed.
TEST_F(Sparks, DeltaZeroChangesNothing)
{
    SpawnSpark(1.0f, 2.0f, 3.0f, 1.0f, 1.0f);
    TSpark& spark = *sparkList.front();
    spark.alpha = 0.5f;
    const float speed = spark.speed;
    for (int call = 0; call < 100; ++call)
    {
        EXPECT_EQ(spark.Update(0.0f), 0);
        UpdateSparks(0.0f);
    }
    EXPECT_EQ(spark.alpha, 0.5f);
    EXPECT_EQ(spark.speed, speed);
    EXPECT_EQ(EntityX(spark.sprite, 1), 1.0f);
    EXPECT_EQ(EntityY(spark.sprite, 1), 2.0f);
    EXPECT_EQ(EntityZ(spark.sprite, 1), 3.0f);
    EXPECT_EQ(sparkList.size(), 1u);
}

TEST_F(Sparks, OneFinishedSparkIsFreedPerCallLastFirst)
{
    SpawnSparkBurst(0.0f, 0.0f, 0.0f, 1, 1.0f);
    ASSERT_EQ(sparkList.size(), 2u);
    // Copies of the list's pointers, so that both sparks can still be looked at after the list has
    // dropped them.
    const auto first = sparkList[0];
    const auto second = sparkList[1];
    // One update at delta 1 takes 0.011 to 0.0099, below the end at 0.01, so both sparks finish in
    // the same call.
    first->alpha = 0.011f;
    second->alpha = 0.011f;

    UpdateSparks(1.0f);
    ASSERT_EQ(sparkList.size(), 1u);
    EXPECT_EQ(sparkList.front(), first) << "the later one goes first";
    EXPECT_FALSE(second->sprite);
    // The first spark has finished too but keeps its sprite until the next call, so a finished
    // spark can stay in the list for a while.
    EXPECT_TRUE(first->sprite);

    UpdateSparks(1.0f);
    EXPECT_TRUE(sparkList.empty());
    EXPECT_FALSE(first->sprite);
}

TEST_F(Sparks, BurstFinishingTogetherNeedsOneCallPerSpark)
{
    SpawnSparkBurst(0.0f, 0.0f, 0.0f, 25, 1.0f);
    for (const auto& spark : sparkList)
        spark->alpha = 0.001f;
    int calls = 0;
    // The limit of 100 turns a list that does not empty into a failed check instead of an endless
    // loop.
    while (!sparkList.empty() && calls < 100)
    {
        UpdateSparks(1.0f);
        ++calls;
    }
    EXPECT_EQ(calls, 26);
}

TEST_F(Sparks, NoPictureAtAllMeansNoTemplateNoBytesNoSparks)
{
    // The built-in picture refused as well (as if it had failed to decode once).
    ignoredEmbeddedNames.push_back("Data/spark.png");
    lastTextureBytes = 12345; // whatever the last sprite built left there
    vramReserved = 1000;
    // SetUp has already loaded a template, so this call must also let go of that one when it finds
    // no picture.
    LoadSparkTemplate("");
    // The list is global; the name is taken out right after the load so that later tests find the
    // built-in picture again.
    std::erase(ignoredEmbeddedNames, std::string("Data/spark.png"));

    EXPECT_FALSE(sparkTemplate);
    EXPECT_EQ(vramReserved, 1000) << "no template, no texture memory";
    EXPECT_TRUE(sparkParent);
    SpawnSparkBurst(0.0f, 0.0f, 0.0f, 25, 1.0f);
    // Both ways of spawning, and the update below, must cope with a missing template by doing
    // nothing.
    SpawnSparkAtScreen(400.0f, 300.0f);
    EXPECT_TRUE(sparkList.empty());
    UpdateSparks(1.0f);
}

// Runs in a folder of its own (restored afterwards), so that "Data/spark.png" there is the kiosk's file.
class SparkTemplateSource : public Sparks
{
protected:
    void SetUp() override
    {
        Sparks::SetUp();
        std::error_code ec;
        old_ = fs::current_path(ec);
        // The process id keeps test processes that run at the same time out of each other's
        // folders. The error codes stop a failing file operation from throwing out of SetUp.
        dir_ = fs::temp_directory_path() / ("lumivane-sparks-" + std::to_string(::getpid()));
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_ / "Data", ec);
        fs::current_path(dir_, ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Leaves the folder before deleting it, since it is the working directory until then. The
        // base class cleans up last.
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
        Sparks::TearDown();
    }
    fs::path old_;
    fs::path dir_;
};

TEST_F(SparkTemplateSource, ChoosesTheDiskPictureOnlyWhenItLoads)
{
    WriteBmp("small.bmp", 64, 64, 0xC0, 0xC0, 0xC0); // light grey
    // This path exists and has a picture's ending but cannot be opened as one, unlike the missing
    // file.
    fs::create_directories("folder.png");
    // The kiosk's own name, unreadable: it must not block the built-in picture of the same name.
    std::ofstream("Data/spark.png", std::ios::binary) << std::string(4096, 'x');

    struct Case
    {
        const char* path;
        int64_t bytes;
        const char* why;
    };
    // Sizes are width * height * 4 bytes: 128 * 128 * 4 = 65536 and 64 * 64 * 4 = 16384. The order
    // matters for the last two rows, because the second reads the same file after the first has
    // failed on it.
    const Case cases[] = {
        {"", 65536, "no path: the built-in 128 x 128 picture"},
        {"missing.png", 65536, "a missing file"},
        {"folder.png", 65536, "a folder"},
        {"small.bmp", 16384, "a readable 64 x 64 disk picture replaces it"},
        {"Data/spark.png", 65536, "an unreadable disk file falls back to the built-in one"},
        {"Data/spark.png", 65536, "and again once it is on the ignore list"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Reset for each row, so the sum shows what this load added. The bytes of the template it
        // replaces are not taken off by the load.
        vramReserved = 1000;
        LoadSparkTemplate(c.path);
        ASSERT_TRUE(sparkTemplate);
        EXPECT_EQ(vramReserved, 1000 + c.bytes);
        EXPECT_EQ(GetParent(sparkTemplate), overlayCam);
        EXPECT_FLOAT_EQ(EntityZ(sparkTemplate, 0), 20.0f);
        EXPECT_FLOAT_EQ(EntityX(sparkTemplate, 0), 0.0f);
        EXPECT_FLOAT_EQ(GetEntityAlpha(sparkTemplate), 0.0001f);
        ASSERT_TRUE(sparkParent);
        EXPECT_EQ(GetParent(sparkParent), overlayCam);
    }
}

TEST_F(Sparks, PointerSparkSitsUnderThePointer)
{
    struct Case
    {
        float x;
        float y;
        float localX;
        float localY;
        const char* why;
    };
    // 800 x 600: the overlay view at depth aspectMax2 = 8/3 is 4 units high and 16/3 wide.
    const Case cases[] = {
        {400.0f, 300.0f, 0.0f, 0.0f, "screen centre"},
        {0.0f, 0.0f, -8.0f / 3.0f, 2.0f, "top-left corner"},
        {800.0f, 600.0f, 8.0f / 3.0f, -2.0f, "bottom-right corner"},
    };
    ASSERT_FLOAT_EQ(aspectMax2, 8.0f / 3.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        FreeAllSparks();
        SpawnSparkAtScreen(c.x, c.y);
        EXPECT_NEAR(EntityX(sparkParent, 0), c.localX, 1e-5f);
        EXPECT_NEAR(EntityY(sparkParent, 0), c.localY, 1e-5f);
        EXPECT_FLOAT_EQ(EntityZ(sparkParent, 0), aspectMax2);
        ASSERT_EQ(sparkList.size(), 1u);
        const Entity sprite = sparkList.front()->sprite;
        // The sprite is not a child of sparkParent; it only starts at the parent's world position,
        // hence the comparison in world coordinates.
        EXPECT_NEAR(EntityX(sprite, 1), EntityX(sparkParent, 1), 1e-3f);
        EXPECT_NEAR(EntityY(sprite, 1), EntityY(sparkParent, 1), 1e-3f);
        EXPECT_NEAR(EntityZ(sprite, 1), EntityZ(sparkParent, 1), 1e-3f);
        EXPECT_FLOAT_EQ(SpriteScaleX(sprite), 0.3f);
        EXPECT_LE(sparkList.front()->speed, 0.25f * 0.03f * 1.0001f);
        float px = -1.0f;
        float py = -1.0f;
        // Projecting the sprite back to the screen must return the pointer's pixel, which checks
        // depth, view size and y direction together.
        ASSERT_TRUE(CameraProjectPoint(overlayCam, EntityX(sprite, 1), EntityY(sprite, 1), EntityZ(sprite, 1),
                                       px, py));
        EXPECT_NEAR(px, c.x, 0.01f);
        EXPECT_NEAR(py, c.y, 0.01f);
    }
}

TEST_F(Sparks, FreeingLeavesNoSparkSprite)
{
    const int32_t before = CountEntities();
    SpawnSparkBurst(0.0f, 0.0f, 0.0f, 25, 1.0f);
    EXPECT_EQ(CountEntities(), before + 26);
    FreeAllSparks();
    EXPECT_TRUE(sparkList.empty());
    EXPECT_EQ(CountEntities(), before);

    SpawnSparkBurst(0.0f, 0.0f, 0.0f, 3, 1.0f);
    // Kept as a copy because the handle itself is tested afterwards: it reads as false once its
    // entity is gone.
    const Entity parent = sparkParent;
    FreeSparkSystem();
    EXPECT_TRUE(sparkList.empty());
    EXPECT_FALSE(parent);
    // One below the starting count, because sparkParent was part of that count and goes with the
    // system.
    EXPECT_EQ(CountEntities(), before - 1);
}

TEST_F(Sparks, UpdatesAllocateNothing)
{
    // The first round warms the kit's own tables up (freed entity slots); the second must not allocate.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        SpawnSparkBurst(0.0f, 0.0f, 0.0f, 25, 1.0f);
        SpawnSparkAtScreen(10.0f, 10.0f);
        // Taken after spawning, so that only the updates are measured.
        const int64_t before = AllocationCount();
        // 200 frames are enough for fading and removal: the last of the 27 sparks finishes by call
        // 44, and one leaves per call, so the list is empty by about call 70.
        for (int frame = 0; frame < 200; ++frame)
            UpdateSparks(1.0f);
        if (round == 1)
        {
            EXPECT_EQ(AllocationCount(), before);
        }
        EXPECT_TRUE(sparkList.empty());
    }
}

} // namespace
} // namespace lumivane
