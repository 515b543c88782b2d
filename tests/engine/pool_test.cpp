/*
 * Tests the pool registry: loading a folder of pictures once per name and kind, evicting pools
 * when limits are passed, linking pictures into stacks and walking folders. The fixture moves into
 * a temporary directory, writes small files under Pictures and then calls GetPool or
 * LoadFolderElements, while hand-made pools stand in where only eviction matters. Results are read
 * from shared globals such as poolList, freedPools and totalElements, so set-up and tear-down
 * reset them around each test. Clock, memory figure, event pump and exit handler are replaced
 * where a test has to steer a load from outside.
 */
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "platform/system/process.h"
#include "tests/engine/element_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;
using testing_support::MakePicture;
using testing_support::WriteBmp;

using ElementList = std::vector<std::shared_ptr<TElement>>;

// Counts matches that don't overlap, since the search resumes behind the last one. The part must
// not be empty: the position would then never advance.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::string> NamesOf(const ElementList& list)
{
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(EntityName(e->sprite));
    return names;
}

// Reads the flags from the texture the sprite is really drawn with, by way of its surface and
// brush; -1 stands for no texture.
int TextureFlagsOf(const TElement& e)
{
    const TTexture texture = GetBrushTexture(GetSurfaceBrush(GetSurface(e.sprite, 1)), 0);
    return texture ? texture->flags : -1;
}

class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousDir_ = fs::current_path();
        // The process id keeps test runs going on at the same time out of each other's folders;
        // anything left under the same name is removed first.
        root_ = fs::temp_directory_path() / ("lumivane-pools-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Pictures");
        // The loader is given relative paths such as Pictures/W, so the working directory decides
        // which files it finds.
        fs::current_path(root_);

        UseNullBackend(800, 600);
        ClearWorld();
        InitPoolModule();
        ResetTuningGlobals();
        // Allocated memory reads as 0 unless a test changes memory_, so the real memory use of the
        // test process can't trigger an eviction.
        SetMemoryFigure(&memory_);
        totalElements = 0;
        loadedRam = 0.0;
        progressShown = 1; // no fade-in: these tests are about loading
        logLevel = 0;
    }
    void TearDown() override
    {
        // Pools go before the world is cleared, while the entities their elements refer to still
        // exist.
        FreeAllPools();
        ClearWorld();
        // memory_ belongs to the fixture, so the module must drop its pointer before the fixture
        // is destroyed.
        SetMemoryFigure(nullptr);
        ResetTuningGlobals();
        logLevel = 0;
        progressShown = 0;
        // Leaves the temporary folder before deleting it, so the process is not left in a
        // directory that no longer exists.
        fs::current_path(previousDir_);
        fs::remove_all(root_);
    }

    // A picture file under Pictures/.
    void Picture(const std::string& relative, int32_t width = 32, int32_t height = 32)
    {
        WriteBmp(root_ / "Pictures" / relative, width, height);
    }
    void TextFile(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((root_ / "Pictures" / relative).parent_path());
        std::ofstream(root_ / "Pictures" / relative, std::ios::binary) << bytes;
    }
    // A registered, unlocked pool holding `elements` hand-made elements.
    std::shared_ptr<TElementPool> HandPool(const std::string& name, int32_t inSets, int32_t loadTime,
                                           int elements = 1, uint8_t locked = 0)
    {
        auto pool = std::make_shared<TElementPool>();
        pool->name = name;
        pool->inSets = inSets;
        pool->loadTime = loadTime;
        pool->locked = locked;
        for (int i = 0; i < elements; ++i)
            pool->elements.push_back(MakePicture());
        // Appends, whereas GetPool puts a new pool in front. Among hand-made pools the one created
        // first is therefore nearest the front, the place of the most recent pool. Their elements
        // count in totalElements as loaded ones do.
        poolList.push_back(pool);
        return pool;
    }

    fs::path previousDir_;
    fs::path root_;
    FixedMemoryFigure memory_{0};
};

// ---------------------------------------------------------------- the registry

TEST_F(PoolTest, PoolsAreSharedByNameAndKindWhateverTheLevel)
{
    Picture("Beach/a.bmp");
    Picture("Beach/b.bmp", 64, 32);
    logLevel = 1;
    ::testing::internal::CaptureStdout();
    const auto pictures = GetPool("Beach", -1, 0, 1);
    // A different level still yields the pool loaded before; the background flag in the next call
    // is what makes a second pool from the same folder. One log line for each kind shows that
    // nothing was read twice.
    const auto again = GetPool("Beach", 4, 0, 1);
    const auto backgrounds = GetPool("Beach", 4, 1, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(pictures);
    EXPECT_EQ(again, pictures);
    ASSERT_TRUE(backgrounds);
    EXPECT_NE(backgrounds, pictures);
    EXPECT_EQ(CountOf(log, "Loading pool: Beach     bg: 0"), 1);
    EXPECT_EQ(CountOf(log, "Loading pool: Beach     bg: 1"), 1);
    EXPECT_EQ(poolList, (std::vector<std::shared_ptr<TElementPool>>{backgrounds, pictures})); // newest first
    // Still 1 after two loads: it works as a flag, not as a counter.
    EXPECT_EQ(poolsChanged, 1);

    EXPECT_EQ(NamesOf(pictures->elements), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(pictures->locked, 1);
    EXPECT_EQ(pictures->inSets, 0);
    EXPECT_EQ(backgrounds->background, 1);
    for (const auto& e : backgrounds->elements)
    {
        EXPECT_EQ(e->background, 1);
        EXPECT_EQ(e->destination, Entity{});
    }
    // Two files in two pools: the background pool has elements of its own, so the same pictures
    // count twice.
    EXPECT_EQ(totalElements, 4);
    // With 0 as the last argument GetPool just looks up. The misspelt name below returns null and
    // adds nothing, so the list stays at two pools.
    EXPECT_EQ(GetPool("Beach", -1, 1, 0), backgrounds);
    EXPECT_EQ(GetPool("beach", -1, 0, 0), nullptr); // names match exactly
    EXPECT_EQ(poolList.size(), 2u);
}

TEST_F(PoolTest, MissingFolderGivesAnEmptyPoolThatStaysRegistered)
{
    logLevel = 1;
    ::testing::internal::CaptureStdout();
    const auto pool = GetPool("Nowhere", -1, 0, 1);
    const auto again = GetPool("Nowhere", -1, 0, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // A folder that can't be found still gives a pool and not null, so callers have to look at its
    // elements. Staying registered saves a second attempt to read it, as the single log line
    // shows.
    ASSERT_TRUE(pool);
    EXPECT_EQ(again, pool);
    EXPECT_TRUE(pool->elements.empty());
    EXPECT_EQ(CountOf(log, "Loading pool: "), 1);
    EXPECT_EQ(CountOf(log, "kB ::: Pool Nowhere is empty"), 1);
}

// ---------------------------------------------------------------- eviction

TEST_F(PoolTest, EvictsFewestSetsThenShortestLoadThenMostRecent)
{
    const auto first = HandPool("first", 0, 900);
    const auto second = HandPool("second", 0, 300);
    const auto third = HandPool("third", 1, 100);
    pictureLimit = 1;
    EvictPools(1, 0); // 3 + 1 > 1 until every pool has gone
    // freedPools keeps the order of eviction. The two pools in no set go first, 300 before 900;
    // the third goes last although its load time of 100 is the shortest, because the number of
    // sets counts first.
    EXPECT_EQ(freedPools, (std::vector<std::shared_ptr<TElementPool>>{second, first, third}));
    EXPECT_TRUE(poolList.empty());
    // Eviction empties the pool object itself, so a holder of the shared pointer is left with a
    // pool without elements.
    EXPECT_TRUE(first->elements.empty());
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(poolsChanged, 1);

    // Starts again with empty lists. Both new pools tie on sets and load time, so position alone
    // decides; after one has gone, 1 > 1 is false and eviction stops.
    InitPoolModule();
    const auto front = HandPool("front", 2, 50);
    const auto back = HandPool("back", 2, 50);
    EvictPools(0, 0); // 2 > 1: one pool goes, the one nearer the front
    EXPECT_EQ(freedPools, (std::vector<std::shared_ptr<TElementPool>>{front}));
    EXPECT_EQ(poolList, (std::vector<std::shared_ptr<TElementPool>>{back}));
}

TEST_F(PoolTest, EvictionLimitsAreStrictAndTheBytesWidenTheMemoryAllowance)
{
    struct Case
    {
        const char* what;
        int32_t limit;
        int32_t count;
        int64_t memoryAbove; // allocated memory minus memoryLimit
        int64_t bytes;
        bool evicts;
    };
    // Cases about memory use a limit of 20000 elements, far out of reach, so that only the byte
    // rule can fire. In the last one, 4000000000 cut to a signed 32-bit number would be
    // -294967296, and the pool would wrongly go.
    const Case cases[] = {
        {"limit 0 turns eviction off", 0, 1000000, 1000000000, 0, false},
        {"elements equal to the limit", 10, 9, 0, 0, false},
        {"elements above the limit", 10, 10, 0, 0, true},
        {"memory equal to the limit", 20000, 0, 0, 0, false},
        {"memory above the limit", 20000, 0, 1, 0, true},
        {"bytes widen the allowance", 20000, 0, 100, 100, false},
        {"bytes not quite enough", 20000, 0, 100, 99, true},
        {"allowance beyond 32 bits", 20000, 0, 3000000000LL, 4000000000LL, false},
    };
    for (const Case& c : cases)
    {
        InitPoolModule();
        HandPool("p", 0, 0);
        pictureLimit = c.limit;
        // A pool is evicted when the allocated bytes exceed memoryLimit + bytes. At 100 above the
        // limit, an allowance of 100 is just enough and 99 is not.
        memory_.bytes = memoryLimit + c.memoryAbove;
        EvictPools(c.count, c.bytes);
        EXPECT_EQ(freedPools.size(), c.evicts ? 1u : 0u) << c.what;
        // Also needed when nothing was evicted: the surviving element would stay in totalElements
        // and shift the count for the next case.
        FreeAllPools();
    }
}

TEST_F(PoolTest, EvictionStopsWhenOnlyLockedPoolsAreLeft)
{
    // By sets and load time the locked pools would be first in line, yet the open one goes. Four
    // elements remain above the limit of 1, so the loop has to end for want of candidates and not
    // because the limit is met.
    const auto lockedA = HandPool("a", 0, 0, 2, 1);
    const auto open = HandPool("open", 5, 999);
    const auto lockedB = HandPool("b", 0, 0, 2, 1);
    pictureLimit = 1;
    EvictPools(0, 0);
    EXPECT_EQ(freedPools, (std::vector<std::shared_ptr<TElementPool>>{open}));
    EXPECT_EQ(poolList, (std::vector<std::shared_ptr<TElementPool>>{lockedA, lockedB}));
    EXPECT_EQ(totalElements, 4);
}

// A clock that notes when the pool load has started (the pool reads it right after making room).
class LoadStartClock : public ClockSource
{
public:
    uint32_t Millisecs() override
    {
        started = true;
        return 0;
    }
    bool started = false;
};

// Says the allocated memory is just over the limit until the load has started, then nothing.
class OverUntilTheLoadStarts : public MemoryFigure
{
public:
    explicit OverUntilTheLoadStarts(const LoadStartClock& clock) : clock_(clock) {}
    // Tied to the clock, so the pressure exists only while room is being made. Once the load has
    // read the time, later checks see 0 and can't evict anything.
    int64_t AllocatedBytes() override { return clock_.started ? 0 : memoryLimit + 1000; }

private:
    const LoadStartClock& clock_;
};

TEST_F(PoolTest, EstimateOfALargeFolderDoesNotWrap)
{
    // 512 entries at 1024-pixel textures: 512 * 1024 * 1024 * 4 = 2^31 bytes, past a 32-bit Int. Made
    // room for before the load, that allowance covers memory just over the limit.
    for (int i = 0; i < 512; ++i)
        TextFile("Large/note" + std::to_string(i) + ".txt", "x");
    // Unlocked and in no set, so it would be the first to go. Wrapped to 32 bits, 2^31 becomes
    // -2147483648, the allowance would shrink instead of grow, and this pool would be lost.
    const auto bystander = HandPool("bystander", 0, 0);
    LoadStartClock clock;
    OverUntilTheLoadStarts figure(clock);
    SetClockSource(&clock);
    SetMemoryFigure(&figure);
    GetPool("Large", 4, 1, 1);
    // The clock and the figure are local objects, so the clock is detached here and the figure in
    // TearDown. Nothing may read the figure after this test returns and before that happens.
    SetClockSource(nullptr);
    // Proves that the load really began; otherwise the empty freedPools below would say nothing.
    EXPECT_TRUE(clock.started);
    EXPECT_TRUE(freedPools.empty());
    EXPECT_EQ(bystander->elements.size(), 1u);
}

TEST_F(PoolTest, FreeAllPoolsFreesEachPoolOnce)
{
    Picture("Shown/a.bmp");
    const auto shown = GetPool("Shown", -1, 0, 1); // stays locked, as while its set is on show
    HandPool("old", 0, 0);
    HandPool("older", 0, 0);
    pictureLimit = 2;
    // Three elements exceed the limit of 2, so one unlocked pool moves to freedPools. The other
    // stays registered beside the locked one.
    EvictPools(0, 0);
    ASSERT_EQ(freedPools.size(), 1u);

    logLevel = 1;
    ::testing::internal::CaptureStdout();
    FreeAllPools();
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Two and not three: the evicted pool was already freed and is merely dropped from freedPools.
    // The locked pool is freed as well, with an extra line in the log.
    EXPECT_EQ(CountOf(log, "Freeing pool: "), 2);
    EXPECT_EQ(CountOf(log, "Freeing pool: Shown     bg: 0"), 1);
    EXPECT_EQ(CountOf(log, "kB :::  - Freeing LOCKED POOL!"), 1);
    EXPECT_TRUE(poolList.empty());
    EXPECT_TRUE(freedPools.empty());
    EXPECT_TRUE(shown->elements.empty());
    EXPECT_EQ(totalElements, 0);
    EXPECT_TRUE(TextureList().empty());
}

// ---------------------------------------------------------------- links

TEST_F(PoolTest, LinksBuildStacksAndRefuseLoops)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"})
        Picture(std::string("S/") + name);
    // Lines come in pairs, parent then child. The text mixes both kinds of line end and leaves the
    // last line without one, and the pairs are still read correctly.
    TextFile("S/links.vnl", "a.bmp\r\nb.bmp\r\n"
                            "b.bmp\nc.bmp\n"
                            "c.bmp\na.bmp\n"  // would close a -> b -> c -> a
                            "d.bmp\nd.bmp\n"  // itself: skipped
                            "\ne.bmp\n"       // empty parent: skipped
                            "e.bmp \nd.bmp\n" // "e.bmp " is not e.bmp
                            "missing.bmp\nd.bmp\n"
                            "d.bmp\ne.bmp\n"
                            "d.bmp\nc.bmp"); // later link of d replaces its child; c's parent becomes d
    logLevel = 1;
    ::testing::internal::CaptureStdout();
    const auto pool = GetPool("S", -1, 0, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(pool->elements.size(), 5u);
    const auto& a = pool->elements[0];
    const auto& b = pool->elements[1];
    const auto& c = pool->elements[2];
    const auto& d = pool->elements[3];
    const auto& e = pool->elements[4];

    EXPECT_EQ(a->childElement.lock(), b);
    EXPECT_EQ(b->parentElement.lock(), a);
    EXPECT_EQ(b->childElement.lock(), c);
    EXPECT_TRUE(a->parentElement.expired());
    // The last link changes both ends: d drops e for c, and c's parent changes from b to d. The
    // former partners are not updated, so b still names c as its child and e still names d as its
    // parent.
    EXPECT_EQ(d->childElement.lock(), c);
    EXPECT_EQ(c->parentElement.lock(), d);
    EXPECT_EQ(e->parentElement.lock(), d); // held back from the show by its old link
    EXPECT_TRUE(c->childElement.expired());
    EXPECT_EQ(CountOf(log, "Link c.bmp -> a.bmp in pool S refused: it would close a loop"), 1);
    // The link of d to itself and the pairs with an empty or unknown name are passed over without
    // a refusal message.
    EXPECT_EQ(CountOf(log, "refused"), 1);

    // Every walk ends.
    EXPECT_EQ(a->ChildCount(), 2);
    EXPECT_EQ(c->TopParentElement(), d);
}

TEST_F(PoolTest, LinkReachesThePictureOfThatNameLoadedFirst)
{
    Picture("D/q.bmp");
    Picture("D/x/p.bmp");
    Picture("D/y/p.bmp");
    TextFile("D/links.vnl", "q.bmp\np.bmp\n");
    const auto pool = GetPool("D", -1, 0, 1);
    ASSERT_EQ(pool->elements.size(), 3u);
    // The walk reaches x before y, so the name p.bmp means the picture in x; the one in y keeps no
    // parent.
    EXPECT_EQ(pool->elements[0]->childElement.lock(), pool->elements[1]);
    EXPECT_TRUE(pool->elements[2]->parentElement.expired());
}

TEST_F(PoolTest, BackgroundPoolsReadNoLinks)
{
    Picture("B/a.bmp");
    Picture("B/b.bmp");
    TextFile("B/links.vnl", "a.bmp\nb.bmp\n");
    const auto pool = GetPool("B", 4, 1, 1);
    ASSERT_EQ(pool->elements.size(), 2u);
    EXPECT_TRUE(pool->elements[0]->childElement.expired());
}

// ---------------------------------------------------------------- the folder walk

TEST_F(PoolTest, FolderWalkIsSortedRecursiveAndSkipsWhatIsNotAPicture)
{
    Picture("W/b.bmp");
    Picture("W/A.bmp");
    Picture("W/sub/c.bmp");
    Picture("W/Zed/d.bmp");
    // Large enough to pass the size check, so it is left out for its type, while tiny.bmp has the
    // right type and fails on size.
    TextFile("W/notes.txt", std::string(4000, 'x'));
    TextFile("W/tiny.bmp", "BM"); // below 2048 bytes
    statsOverlay = 1;             // draws the folder and file names too
    const ElementList list = LoadFolderElements("Pictures/W", 0, -1);
    // Folders are sorted in among the files and case is ignored: sub comes before Zed, although a
    // plain byte comparison would put the capital first.
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"A.bmp", "b.bmp", "c.bmp", "d.bmp"}));
    for (const auto& e : list)
    {
        EXPECT_EQ(e->vramsize, 32 * 32 * 4);
        EXPECT_EQ(e->parentElement.lock(), nullptr);
    }
    EXPECT_EQ(totalElements, 4);
    // Four pictures of 32 * 32 pixels at 4 bytes each, 16384 bytes in all.
    EXPECT_EQ(loadedRam, 4.0 * 32 * 32 * 4);
}

TEST_F(PoolTest, MaskedFolderRuleCountsOnlyTheFolderHoldingThePicture)
{
    Picture("M/Masked Photos/a.bmp");
    Picture("M/Masked Photos/2009/b.bmp");
    Picture("M/plain.bmp");
    const ElementList list = LoadFolderElements("Pictures/M/", 0, -1);
    ASSERT_EQ(NamesOf(list), (std::vector<std::string>{"b.bmp", "a.bmp", "plain.bmp"})); // "2009" sorts first
    // b.bmp lies below the masked folder but directly in 2009, so it gets neither of the two flag
    // bits; a.bmp, directly inside, gets both.
    EXPECT_EQ(TextureFlagsOf(*list[0]) & 5, 0);
    EXPECT_EQ(TextureFlagsOf(*list[1]) & 5, 5);
    EXPECT_EQ(TextureFlagsOf(*list[2]) & 5, 0);
}

struct EscWhenLoaded
{
    // Points at the list the loader is filling, which is how the pump can tell how far the load
    // has got.
    const ElementList* list = nullptr;
    std::string name;
    bool pressed = false;
};

void PressEscOnce(void* context)
{
    auto* esc = static_cast<EscWhenLoaded*>(context);
    // Runs whenever events are pumped, so the pressed flag limits it to one key press, and the
    // check for an empty list must come before back().
    if (!esc->pressed && !esc->list->empty() && EntityName(esc->list->back()->sprite) == esc->name)
    {
        esc->pressed = true;
        InjectKeyDown(27, 0);
        InjectKeyUp(27, 0);
    }
}

TEST_F(PoolTest, EscStopsOnlyTheFolderBeingLoaded)
{
    Picture("E/a.bmp");
    Picture("E/b.bmp");
    Picture("E/sub/c.bmp");
    Picture("E/sub/d.bmp");
    Picture("E/z.bmp");
    ElementList list;
    EscWhenLoaded esc{&list, "c.bmp"};
    AddEventPump(PressEscOnce, &esc);
    // Uses the overload that fills a list given by the caller, because the pump has to watch the
    // elements arrive. Esc after c.bmp skips d.bmp in the same folder; the parent folder goes on
    // to z.bmp.
    LoadFolderElements("Pictures/E", 0, list, -1);
    // esc is a local variable, so the pump must be removed before it goes out of scope.
    RemoveEventPump(PressEscOnce, &esc);
    FlushEvents();
    EXPECT_TRUE(esc.pressed);
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "z.bmp"}));
}

TEST_F(PoolTest, EveryFolderLoadForgetsTheKeysPressedBeforeIt)
{
    Picture("K/a.bmp");
    fs::create_directories(root_ / "Pictures" / "Empty");
    // Covers a folder with a picture, an empty one and one that doesn't exist, since the keys have
    // to be forgotten even when there is nothing to load.
    for (const std::string folder : {"Pictures/K", "Pictures/Empty", "Pictures/Missing"})
    {
        InjectKeyDown(27, 0);
        InjectKeyUp(27, 0);
        InjectKeyDown(65, 0);
        InjectKeyUp(65, 0);
        const ElementList list = LoadFolderElements(folder, 0, -1);
        EXPECT_EQ(list.size(), folder == "Pictures/K" ? 1u : 0u) << "an Esc from before stops nothing";
        EXPECT_EQ(KeyHitCount(27), 0) << folder;
        EXPECT_EQ(KeyHitCount(65), 0) << folder;
    }
    FlushEvents();
}

TEST_F(PoolTest, SymlinkLoopsEnd)
{
    Picture("L/a.bmp");
    Picture("L/sub/b.bmp");
    fs::create_directory_symlink(".", root_ / "Pictures" / "L" / "self");
    // Leads from L/sub up to Pictures, which holds L again, so the loop runs through several
    // folders, while self points straight back to its own. Each picture must still appear once.
    fs::create_directory_symlink("../..", root_ / "Pictures" / "L" / "sub" / "up");
    const auto pool = GetPool("L", -1, 0, 1);
    EXPECT_EQ(NamesOf(pool->elements), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

int exitStatus = -1;
// Notes the status and returns instead of ending the process, so the test can go on and check it.
void RecordExit(int status)
{
    exitStatus = status;
}

TEST_F(PoolTest, TerminateRequestEndsTheProgramDuringALoad)
{
    Picture("T/a.bmp");
    exitStatus = -1;
    SetExitHandler(RecordExit);
    RequestAppTerminate();
    LoadFolderElements("Pictures/T", 0, -1);
    // The request stays pending until cleared and would end a later load in another test.
    ClearAppTerminateRequest();
    SetExitHandler(nullptr);
    FlushEvents();
    EXPECT_EQ(exitStatus, 0);
}

} // namespace
} // namespace lumivane
