/*
 * Checks how a list of picture names is split into generated sets, and how folder scans count and
 * collect the pictures that feed such a list. The splitting tests read their results from globals
 * such as allSets and toolSet, so their fixture resets the modules before and after each test. The
 * scanning tests use real files in a temporary folder. Neither waits on a user or on real time:
 * Escape is injected as a key press, and a stepping clock moves on with each reading, so a cut
 * falls on a known picture or entry.
 */
#include "engine/set.h"
#include "engine/shapes.h"
#include "home/collect.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using hometest::ClockScope;
using hometest::SteppingClock;
using hometest::TempFolder;
using hometest::WritePng;
using hometest::WriteText;

constexpr int32_t circle = 1; // at least 7 pictures

// The numbers are not padded, so p10.png sorts before p2.png. Tests that sort the names must
// therefore sort the expected list as well.
std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("p" + std::to_string(i) + ".png");
    return names;
}

// Each path in picturePath is followed by a NUL, so counting the NULs counts the pictures, and an
// empty string gives 0.
int PicturesIn(const TImageSet& set)
{
    return static_cast<int>(std::count(set.picturePath.begin(), set.picturePath.end(), '\0'));
}

class GeneratedSets : public ::testing::Test
{
protected:
    // As a member it is set up before the constructor body calls InitShapeModule and outlives the
    // destructor body, so the tables are in place for both.
    hometest::ShapeTablesScope tables_;
    GeneratedSets()
    {
        InitShapeModule();
        InitImageSetModule();
        // An Escape press left by an earlier test would stop the next distribution early.
        FlushKeyStates();
    }
    ~GeneratedSets() override
    {
        InitImageSetModule();
        FlushKeyStates();
    }
};

// The number of sets is n / most rounded up, and the result is n divided by that number, rounded
// up again. For 250 pictures and at most 100 that means three sets, and 250 / 3 gives 84, which
// leaves 82 for the last.
TEST(PicturesPerSet, SpreadsOverTheFewestSetsAsEvenlyAsWholeSetsAllow)
{
    struct Case
    {
        int32_t n;
        int32_t most;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {100, 100, 100, "exactly one full set"},
        {101, 100, 51, "two sets: 51 and the rest"},
        {102, 100, 51, "two full sets of 51"},
        {250, 100, 84, "84, 84 and 82"},
        {5, 0, 1, "a maximum below 1 counts as 1, never a division by 0"},
        {0, 100, 0, "no pictures, no sets"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PicturesPerSet(c.n, c.most), c.want);
    }
}

// The sign of seconds chooses the timing. A negative value gives 5000 ms a picture, so sets of 51
// and 50 get 255000 and 250000; 0 means no limit; a positive value is turned into milliseconds for
// every set, so 600 becomes 600000. A lone set gets 0 in any case.
TEST_F(GeneratedSets, SplitNamesSizesAndTimes)
{
    struct Case
    {
        int n;
        int32_t most;
        int32_t seconds;
        std::vector<int> sizes;
        std::vector<std::string> names;
        std::vector<int32_t> durations;
        const char* why;
    };
    const Case cases[] = {
        {100, 100, 600, {100}, {"Generated set #1"}, {0}, "a lone set never expires, whatever the time"},
        {101,
         100,
         -60,
         {51, 50},
         {"Generated set #1", "Generated Set #2"},
         {255000, 250000},
         "the smaller last set has a capital S; automatic time is 5 s a picture"},
        {102,
         100,
         600,
         {51, 51},
         {"Generated set #1", "Generated set #2"},
         {600000, 600000},
         "two full sets, both lower case; minutes for every set"},
        {250,
         100,
         0,
         {84, 84, 82},
         {"Generated set #1", "Generated set #2", "Generated Set #3"},
         {0, 0, 0},
         "unlimited time"},
        {13,
         4,
         60,
         {4, 4, 4},
         {"Generated set #1", "Generated set #2", "Generated set #3"},
         {60000, 60000, 60000},
         "a last set below the shape's minimum (1 of 7) is dropped"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        InitImageSetModule();
        // The limit is a global table indexed by shape, so each case writes its own value before
        // building.
        maxPictures[circle] = c.most;
        std::vector<std::string> pictures = Names(c.n);
        const int32_t perSet = BuildGeneratedSets(pictures, circle, c.seconds, 0);
        EXPECT_EQ(perSet, PicturesPerSet(c.n, c.most));
        ASSERT_EQ(allSets.size(), c.sizes.size());
        for (std::size_t i = 0; i < allSets.size(); ++i)
        {
            const TImageSet& set = *allSets[i];
            EXPECT_EQ(PicturesIn(set), c.sizes[i]);
            EXPECT_EQ(set.name, c.names[i]);
            EXPECT_EQ(set.viewDuration, c.durations[i]);
            ASSERT_EQ(set.shapesQue.size(), 1u);
            EXPECT_EQ(set.shapesQue.front().value, circle);
        }
    }
}

// The tool set is the head of the chain, each set names the next one, and an empty nextSet ends
// it. The first two sets take 2 * 84 = 168 pictures, p0 to p167, so the third begins with
// p168.png.
TEST_F(GeneratedSets, SetsAreChainedBehindTheToolSetInOrder)
{
    std::vector<std::string> pictures = Names(250);
    ASSERT_EQ(BuildGeneratedSets(pictures, circle, -60, 0), 84);
    EXPECT_EQ(toolSet->nextSet, "Generated set #1");
    EXPECT_EQ(allSets[0]->nextSet, "Generated set #2");
    EXPECT_EQ(allSets[1]->nextSet, "Generated Set #3");
    EXPECT_EQ(allSets[2]->nextSet, "");
    // The paths in list order, each followed by a NUL.
    EXPECT_EQ(allSets[2]->picturePath.substr(0, 8), std::string("p168.png"));
    EXPECT_EQ(allSets[2]->picturePath.back(), '\0');
}

// The last argument of 1 asks for shuffling, which reorders the caller's own list and is also
// recorded in each set. 120 pictures make two sets of 60.
TEST_F(GeneratedSets, ShuffledListKeepsEveryPictureOnce)
{
    std::vector<std::string> pictures = Names(120);
    ASSERT_EQ(BuildGeneratedSets(pictures, circle, -60, 1), 60);
    EXPECT_NE(pictures, Names(120)) << "the list itself is shuffled";
    std::vector<std::string> seen;
    for (const auto& set : allSets)
    {
        EXPECT_EQ(set->randomize, 1);
        std::string_view rest = set->picturePath;
        while (!rest.empty())
        {
            seen.emplace_back(rest.substr(0, rest.find('\0')));
            // The extra 1 steps over the NUL behind the name. This relies on the last path having
            // its NUL too; without it the view would be moved past its end.
            rest.remove_prefix(seen.back().size() + 1);
        }
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want = Names(120);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
}

// Presses Escape when the event sources are asked for the n-th time (each Escape query asks once).
struct EscapeAt
{
    int calls = 0;
    int at = 0;
    // The context must be the EscapeAt that was registered, and it has to live until
    // RemoveEventPump is called with the same pair. The key goes down once, when calls equals at;
    // an at of 0 is never reached, because calls is raised before the comparison.
    static void Pump(void* context)
    {
        auto* self = static_cast<EscapeAt*>(context);
        if (++self->calls == self->at)
            InjectKeyDown(keyEscape, 0);
    }
};

TEST_F(GeneratedSets, EscapeStopsTheDistribution)
{
    EscapeAt escape;
    // Picture 60 is still placed when its query finds the key. The first set holds 51, so the
    // second gets 60 - 51 = 9, which is above the minimum of 7 and is therefore kept.
    escape.at = 60;
    AddEventPump(EscapeAt::Pump, &escape);
    std::vector<std::string> pictures = Names(101);
    bool cancelled = false;
    const int32_t perSet = BuildGeneratedSets(pictures, circle, -60, 0, &cancelled);
    RemoveEventPump(EscapeAt::Pump, &escape);
    FlushEvents();
    EXPECT_EQ(perSet, 51);
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(allSets.size(), 2u);
    EXPECT_EQ(PicturesIn(*allSets[1]), 9) << "pictures 52 to 60; the rest is not used";
    EXPECT_EQ(allSets[1]->name, "Generated Set #2");
}

TEST_F(GeneratedSets, EscapeBeforeAnySetIsMadeReturnsZeroAndSwitchesNothing)
{
    // A press left over from the scan: distribution stops after picture 1, below the minimum.
    InjectKeyDown(keyEscape, 0);
    std::vector<std::string> pictures = Names(30);
    bool cancelled = false;
    // The one picture placed does not make a set, so the result is 0 although 30 pictures were
    // given. Callers need the cancelled flag to tell this from an empty list.
    EXPECT_EQ(GenerateSets(pictures, circle, -60, 1, &cancelled), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(allSets.empty());
    EXPECT_EQ(toolSet->nextSet, "");
    EXPECT_EQ(activeSet, nullptr);
    std::vector<std::string> none;
    // cancelled is still true from the call before, so this also checks that the flag is written
    // when nothing goes wrong.
    EXPECT_EQ(GenerateSets(none, circle, -60, 1, &cancelled), 0);
    EXPECT_FALSE(cancelled) << "no pictures: nothing was cancelled";
    EXPECT_EQ(GenerateSets(pictures, 99, -60, 1), 0) << "a shape without tables";
}

// Pictures at depths 0 to 5 under "tree", with files that are not loadable pictures beside them.
class PictureTree : public ::testing::Test
{
protected:
    PictureTree()
    {
        std::string folder = "tree";
        // Each round writes one picture and then goes a folder deeper, so pic0.png lies in tree
        // itself and pic5.png five levels down, one more than a scan from tree reaches.
        for (int depth = 0; depth <= 5; ++depth)
        {
            WritePng(folder + "/pic" + std::to_string(depth) + ".png", 48, 32,
                     static_cast<uint32_t>(depth + 1));
            folder += "/level" + std::to_string(depth + 1);
        }
        WriteText("tree/notes.txt", std::string(4096, 'x'));
        WriteText("tree/tiny.png", std::string(2048, 'x')); // not more than 2048 bytes
        WriteText("tree/huge.png", "");
        std::filesystem::resize_file("tree/huge.png", 10485760); // not less than 10 MiB (sparse)
        // The target is relative to the link's own folder, so loop leads back to tree. A scan that
        // followed it would find the same pictures again and miss the exact counts below.
        std::filesystem::create_directory_symlink("..", "tree/level1/loop");
    }
    TempFolder folder_;
};

TEST_F(PictureTree, ScansReachFourLevelsDownAndSkipOtherFiles)
{
    // After the folder come the recursion switch, the depth the scan starts at and the deadline,
    // where 0 lets the scan set its own.
    EXPECT_EQ(CountPictures("tree", 1, 0, 0), 5);
    std::vector<std::string> list;
    CollectPictures("tree", 1, 0, 0, list);
    // The order in which a folder's entries are listed is not part of this check, so both lists
    // are compared sorted.
    std::sort(list.begin(), list.end());
    const std::vector<std::string> want = {
        "tree/level1/level2/level3/level4/pic4.png",
        "tree/level1/level2/level3/pic3.png",
        "tree/level1/level2/pic2.png",
        "tree/level1/pic1.png",
        "tree/pic0.png",
    };
    EXPECT_EQ(list, want) << "paths begin with the folder as passed, joined with /";
    EXPECT_EQ(CountPictures("tree", 0, 0, 0), 1) << "without recursion only the folder's own pictures";
    EXPECT_EQ(CountPictures("missing", 1, 0, 0), 0);
}

// The reach is counted from the folder passed in, so pic5.png, too deep for a scan from tree, is
// found here. Together with the entry already present that makes 4.
TEST_F(PictureTree, CollectAppendsToTheListItIsGiven)
{
    std::vector<std::string> list = {"first"};
    EXPECT_EQ(&CollectPictures("tree/level1/level2/level3", 1, 0, 0, list), &list);
    EXPECT_EQ(list.size(), 4u) << "pictures 3, 4 and 5: three levels from there";
    EXPECT_EQ(list.front(), "first");
}

class ScanDeadline : public ::testing::Test
{
protected:
    TempFolder folder_;
};

TEST_F(ScanDeadline, CutAmongTheTopEntriesGivesANegativeCount)
{
    for (int i = 0; i < 8; ++i)
        WritePng("top/p" + std::to_string(i) + ".png", 48, 32, static_cast<uint32_t>(i + 1));
    // One reading sets the deadline (5000 ms on), then one per entry, each 1000 ms later: the fifth
    // entry is read at the deadline.
    SteppingClock clock(1000);
    {
        const ClockScope scope(clock);
        // The minus sign marks a count that was cut short in the top folder, and its size is still
        // the number found until then.
        EXPECT_EQ(CountPictures("top", 1, 0, 0), -4);
    }
    // The clock has moved on during the count, so it is set back to give the collection the same
    // readings.
    clock.now = 1000;
    {
        const ClockScope scope(clock);
        std::vector<std::string> list;
        CollectPictures("top", 1, 0, 0, list);
        EXPECT_EQ(list.size(), 4u) << "the collection stops at the same point";
    }
}

// With the deadline 5000 ms after the first reading, a, b and sub are read at 1000, 2000 and 3000
// ms, the first picture in sub at 4000 and the second at 5000, where the scan stops. The top
// folder has no entry left and never meets the deadline, so the count keeps its plus sign.
TEST_F(ScanDeadline, CutInsideTheLastSubFolderStaysPositive)
{
    WritePng("top/a.png", 48, 32, 1);
    WritePng("top/b.png", 48, 32, 2);
    for (int i = 0; i < 5; ++i)
        WritePng("top/sub/p" + std::to_string(i) + ".png", 48, 32, static_cast<uint32_t>(10 + i));
    SteppingClock clock(1000);
    {
        const ClockScope scope(clock);
        EXPECT_EQ(CountPictures("top", 1, 0, 0), 3) << "a, b, and one picture of sub before the deadline";
    }
    // With an entry after the sub-folder, the top folder meets the deadline itself.
    WritePng("top/z.png", 48, 32, 3);
    clock.now = 1000;
    const ClockScope scope(clock);
    // z.png is read after sub has used up the time, so it is not counted, but the cut now happens
    // at the top and turns the same 3 negative.
    EXPECT_EQ(CountPictures("top", 1, 0, 0), -3);
}

TEST_F(ScanDeadline, GivenDeadlineCoversTheWholeTree)
{
    WritePng("top/a.png", 48, 32, 1);
    // The clock starts at 100, already past the deadline of 50. If the scan set a deadline of its
    // own instead, a.png would be counted and the result would be 1.
    SteppingClock clock(1, 100);
    const ClockScope scope(clock);
    EXPECT_EQ(CountPictures("top", 1, 0, 50), 0) << "a deadline already past counts nothing";
    EXPECT_EQ(CountPictures("top", 1, 1, 50), 0) << "below the top the cut is not signed";
}

} // namespace
} // namespace lumivane
