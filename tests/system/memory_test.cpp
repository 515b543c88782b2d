/*
 * Checks the count of heap bytes and allocations against real new and delete calls. Most tests
 * take the figure first, allocate, and compare differences, because the test framework has memory
 * of its own in the total. Blocks pass through Keep so that the allocations really happen. The
 * later tests cover pixel buffers, giving back spare vector capacity, and a replacement figure,
 * which is shared state and has to be removed again.
 */
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace lumivane
{
namespace
{

// An optimiser may drop a new/delete pair whose block is never used: let each block escape.
void* volatile sink = nullptr;
// A write to a volatile variable cannot be optimised away, so the block's address counts as used.
void Keep(void* block)
{
    sink = block;
}

TEST(MemoryFigure, CountsNewAndGivesItBackOnDelete)
{
    // All figures are stored in locals before the first expectation, so nothing the checks
    // allocate can slip into them.
    const std::int64_t before = AllocatedBytes();
    const std::int64_t countBefore = AllocationCount();
    auto* block = new std::uint8_t[10000];
    Keep(block);
    const std::int64_t during = AllocatedBytes();
    const std::int64_t countDuring = AllocationCount();
    delete[] block;
    const std::int64_t after = AllocatedBytes();
    EXPECT_GE(during - before, 10000);
    EXPECT_LT(during - before, 10100) << "the block as the allocator sized it, not much more";
    EXPECT_EQ(countDuring - countBefore, 1);
    EXPECT_EQ(after, before);
}

TEST(MemoryFigure, CountsEveryFormOfNew)
{
    // Alignment beyond the default makes new and delete use their aligned overloads, which are
    // separate functions to count.
    struct alignas(64) Wide
    {
        std::uint8_t bytes[256];
    };
    const std::int64_t before = AllocatedBytes();
    auto* wide = new Wide;
    auto* wides = new Wide[3];
    auto* quiet = new (std::nothrow) std::uint64_t[100];
    auto text = std::make_unique<std::string>(5000, 'x');
    Keep(wide);
    Keep(wides);
    Keep(quiet);
    Keep(text.get());
    const std::int64_t during = AllocatedBytes();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wides) % 64, 0u);
    // 256 + 768 + 800 + 5000 = 6824 bytes at least; the allocator may round each block up.
    EXPECT_GE(during - before, 256 + 3 * 256 + 800 + 5000);
    delete wide;
    delete[] wides;
    delete[] quiet;
    text.reset();
    EXPECT_EQ(AllocatedBytes(), before);
}

// Whether a block is subtracted depends on how it was made, not on where it is deleted. The two
// vectors cross the scope's border in opposite directions to show both halves.
TEST(MemoryFigure, UncountedScopesAndBlocksStayConsistent)
{
    const std::int64_t before = AllocatedBytes();
    std::vector<int>* quiet = nullptr;
    std::vector<int>* loud = new std::vector<int>(1000);
    Keep(loud);
    const std::int64_t withLoud = AllocatedBytes();
    {
        UncountedAllocations scope;
        quiet = new std::vector<int>(100000);
        Keep(quiet);
        EXPECT_EQ(AllocatedBytes(), withLoud) << "nothing counted inside the scope";
        delete loud; // counted outside: still subtracted inside
        EXPECT_EQ(AllocatedBytes(), before);
    }
    delete quiet; // made uncounted: not subtracted
    EXPECT_EQ(AllocatedBytes(), before);
}

TEST(MemoryFigure, OtherThreadsAreNotCounted)
{
    const std::int64_t before = AllocatedBytes();
    std::int64_t seenInThread = 0;
    std::vector<char>* kept = nullptr;
    std::thread worker(
        [&]
        {
            // Made on the worker but deleted on the test's thread: the delete must not subtract a
            // megabyte that was never added.
            kept = new std::vector<char>(1 << 20);
            Keep(kept);
            seenInThread = AllocatedBytes();
        });
    worker.join();
    EXPECT_LT(seenInThread - before, 4096) << "a driver thread's megabyte is not the program's";
    delete kept;
    EXPECT_EQ(AllocatedBytes(), before);
}

TEST(MemoryFigure, PixelBuffersAreOutsideIt)
{
    const std::int64_t before = AllocatedBytes();
    PixelBuffer pixels(4 << 20);
    ASSERT_EQ(pixels.size(), 4u << 20);
    pixels.data()[0] = 7;
    PixelBuffer copy = pixels.Clone();
    PixelBuffer moved = std::move(pixels);
    // Moving hands the storage over and leaves the source empty, while the clone has its own copy
    // of the 7.
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(copy.data()[0], 7);
    EXPECT_EQ(moved.size(), 4u << 20);
    EXPECT_EQ(AllocatedBytes(), before);
    EXPECT_TRUE(PixelBuffer(0).empty());
}

struct ShrinkCase
{
    std::size_t capacity;
    std::size_t size;
    std::size_t floor;
    std::size_t wantCapacity;
    const char* why;
};
// First row: 10 entries are under a quarter of 1000, so capacity becomes the larger of 2 * 10 and
// the floor 16, which is 20. In the second, 300 is above 250 and nothing changes.
constexpr ShrinkCase shrinkCases[] = {
    {1000, 10, 16, 20, "a quarter full or less: room for twice the size stays"},
    {1000, 300, 16, 1000, "more than a quarter full: kept, so shrinking and growing never alternate"},
    {1000, 0, 64, 64, "never below the floor"},
    {64, 0, 64, 64, "at the floor nothing is given back"},
};

TEST(MemoryFigure, SpareCapacityIsGivenBackOnlyWhenMostOfItIsUnused)
{
    for (const ShrinkCase& c : shrinkCases)
    {
        SCOPED_TRACE(c.why);
        std::vector<std::string> list;
        list.reserve(c.capacity);
        for (std::size_t i = 0; i < c.size; ++i)
            list.push_back("an entry long enough to live on the heap " + std::to_string(i));
        // Taken after the strings are made, so that only the vector's own block can change the
        // difference.
        const std::int64_t before = AllocatedBytes();
        ShrinkSpareCapacity(list, c.floor);
        EXPECT_EQ(list.capacity(), c.wantCapacity);
        ASSERT_EQ(list.size(), c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            EXPECT_EQ(list[i], "an entry long enough to live on the heap " + std::to_string(i));
        // The entries moved, their strings did not: the figure falls by the unused room exactly.
        const auto given = static_cast<std::int64_t>((c.capacity - c.wantCapacity) * sizeof(std::string));
        // The tolerance covers the allocator's rounding of the old and new block sizes.
        EXPECT_NEAR(static_cast<double>(before - AllocatedBytes()), static_cast<double>(given), 64.0);
    }
}

TEST(MemoryFigure, CanBeReplacedForTests)
{
    FixedMemoryFigure figure(5321 * 1024);
    SetMemoryFigure(&figure);
    EXPECT_EQ(AllocatedBytes(), 5321 * 1024);
    const std::int64_t count = AllocationCount();
    auto* p = new int(1);
    Keep(p);
    EXPECT_EQ(AllocationCount(), count + 1) << "the allocation count is never replaced";
    delete p;
    // The figure is a local object, so its pointer has to be withdrawn before the test returns.
    SetMemoryFigure(nullptr);
    EXPECT_NE(AllocatedBytes(), 5321 * 1024);
}

} // namespace
} // namespace lumivane
