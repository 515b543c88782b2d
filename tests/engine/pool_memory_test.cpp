// The allocated-memory figure on the show's own path: a large pool shown, evicted and gone gives its
// memory back, so small sets that take turns afterwards keep their pools under the memory limit.
#include "engine/globals.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "platform/scene/display.h"
#include "platform/system/memory.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace lumivane
{
namespace
{

using namespace settest;

// Enough pictures that the pool alone takes more than the default memory limit (and few enough to
// load quickly under the sanitizers: every picture loaded draws the progress display).
constexpr int largePoolPictures = 2000;
// How far the figure may stay above where it was once the large pool has gone.
constexpr int64_t allowedRemainder = 256 * 1024;

class PoolMemory : public SetTest
{
protected:
    void SetUp() override
    {
        SetTest::SetUp();
        // Long file names, as cameras give them: their strings live on the heap.
        char name[64];
        for (int i = 0; i < largePoolPictures; ++i)
        {
            std::snprintf(name, sizeof name, "Pictures/Large/IMG_20260101_%06d.bmp", i);
            WriteBmp(name, 32, 32);
        }
        for (const char* pool : {"A", "B"})
        {
            for (int i = 0; i < 3; ++i)
                WriteBmp(std::string("Pictures/") + pool + "/small_picture_number_" + std::to_string(i) +
                             ".bmp",
                         32, 32);
        }
        WriteText("Sets/Large.set", "Large\n\n1\n0\nA\n0\n");
        WriteText("Sets/A.set", "A\n\n1\n0\nB\n0\n");
        WriteText("Sets/B.set", "B\n\n1\n0\nA\n0\n");
        ASSERT_EQ(AddSetByName("Large"), 1);
        large = FindSet("Large");
        first = FindSet("A");
        second = FindSet("B");
        ASSERT_TRUE(large && first && second);
    }

    // A set on show for a few frames, drawn, so the renderer's buffers reach its size.
    void Show(const std::shared_ptr<TImageSet>& set)
    {
        set->LoadSet();
        ASSERT_EQ(activeSet, set);
        for (int frame = 0; frame < 5; ++frame)
        {
            set->Update(1.0f, 0);
            RenderWorld();
        }
    }

    std::shared_ptr<TImageSet> large;
    std::shared_ptr<TImageSet> first;
    std::shared_ptr<TImageSet> second;
};

TEST_F(PoolMemory, ALargePoolGivesItsMemoryBackAndSmallSetsKeepTheirPools)
{
    const int64_t defaultLimit = memoryLimit; // 2.5 MiB
    ASSERT_NO_FATAL_FAILURE(Show(first));
    ASSERT_NO_FATAL_FAILURE(Show(second));
    const int64_t before = AllocatedBytes();
    // The default limit as an allowance above what the test process holds already (more than the
    // whole default limit by itself).
    memoryLimit = static_cast<int32_t>(std::min<int64_t>(before + defaultLimit, INT32_MAX));

    ASSERT_NO_FATAL_FAILURE(Show(large));
    ASSERT_EQ(large->sprites.size(), static_cast<size_t>(largePoolPictures));
    const int64_t peak = AllocatedBytes();

    // Loading the first small set again evicts the large pool, which no set on show holds; the next
    // preparation empties the large set, which held on to the freed elements. The second small pool
    // went with the large load and comes back, so both small pools are loaded again, as before.
    ASSERT_NO_FATAL_FAILURE(Show(first));
    EXPECT_EQ(GetPool("Large", -1, 0, 0), nullptr);
    ASSERT_NO_FATAL_FAILURE(Show(second));
    EXPECT_TRUE(large->sprites.empty());
    const int64_t after = AllocatedBytes();
    const std::string figures = "before " + std::to_string(before) + ", peak " + std::to_string(peak) +
                                ", after " + std::to_string(after) + " bytes";
    ASSERT_GT(peak - before, defaultLimit) << figures;
    EXPECT_LT(after - before, allowedRemainder) << figures;

    // From now on the two small sets take turns without evicting each other.
    LogLines log;
    for (int turn = 0; turn < 3; ++turn)
    {
        ASSERT_NO_FATAL_FAILURE(Show(first));
        ASSERT_NO_FATAL_FAILURE(Show(second));
    }
    EXPECT_EQ(log.CountStarting("Freeing pool: "), 0) << figures << ", now " << AllocatedBytes();
    EXPECT_EQ(log.CountStarting("Loading pool: "), 0);
}

} // namespace
} // namespace lumivane
