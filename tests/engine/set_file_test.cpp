/*
 * Checks how TImageSet::Init turns a six-line text file into fields, and how sets and pools enter
 * and leave the global registries allSets, poolList and freedPools. Tests write small files into
 * the fixture's show folder, which is the current directory, then call Init, AddSetByName,
 * FreeAllSets or PurgeUnneededPools. Results are read from the sets, the shared globals and the
 * log. A LogLines object has to exist before the call whose lines it counts.
 */
#include "engine/globals.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using namespace settest;
using namespace std::string_literals;

std::vector<int32_t> Shapes(const TImageSet& set)
{
    std::vector<int32_t> shapes;
    for (const intobject& shape : set.shapesQue)
        shapes.push_back(shape.value);
    return shapes;
}

struct ParseCase
{
    const char* text; // the set file's bytes
    // List entries are joined by a zero byte. Expected values holding one need the s suffix, since
    // a plain char pointer would be cut at the first zero and leave just "a" of the first row.
    std::string picturePath;
    std::string backgroundPath;
    std::vector<int32_t> shapes;
    // Milliseconds, while the file gives seconds: 5 in the file becomes 5000.
    int32_t viewDuration;
    std::string nextSet;
    uint8_t randomize;
    const char* why;
};

// A text's lines are pictures, background, shapes, view seconds, follow-up sets and randomize, in
// that order. In the clamp row, 99999999 seconds would be 99999999000 ms, above the 32-bit maximum
// of 2147483647, so that maximum is expected.
const ParseCase parseCases[] = {
    {"a, b,c.bmp\nBg\n1\n5\nNext\n1\n",
     "a\0b\0c.bmp"s,
     "Bg",
     {1},
     5000,
     "Next",
     1,
     "\", \" and \",\" both separate list entries"},
    {"x,  y\n\n1\n0\n\n0\n", "x\0 y"s, "", {1}, 0, "", 0, "only one space after a comma is eaten"},
    {"p\n\n3, 0, q, 14\n2\n\n0\n", "p", "", {3, 14}, 2000, "", 0, "0 and letters are no shapes"},
    {"p\n\n19, -2, 100, 5, 18\n2\n\n0\n",
     "p",
     "",
     {5, 18},
     2000,
     "",
     0,
     "shapes outside 1-18 are skipped, not indexed"},
    {"p\n\n1\n\n\n0\n", "p", "", {1}, 0, "", 0, "an empty view time is no time limit"},
    {"p\n\n1\n99999999\n\n0\n",
     "p",
     "",
     {1},
     INT32_MAX,
     "",
     0,
     "a huge view time clamps instead of wrapping"},
    {"p\n\n1\n-3\n\n0\n", "p", "", {1}, -3000, "", 0, "a negative view time is kept, in milliseconds"},
    {"p\n\n1\n2\n\n256\n", "p", "", {1}, 2000, "", 0, "randomize keeps the low 8 bits: 256 is 0"},
    {"p\n\n1\n2\n\n257\n", "p", "", {1}, 2000, "", 1, "257 is 1"},
    {"p\r\nbg\r\n2\r\n3\r\nA, B,\r\n1\r\n",
     "p",
     "bg",
     {2},
     3000,
     "A\0B\0"s,
     1,
     "CR is dropped; a trailing comma leaves an empty entry"},
    {"only pictures", "only pictures", "", {}, 0, "", 0, "missing lines read as empty"},
    {"p\n\n1\n2\n\n0\nignored\nlines\n", "p", "", {1}, 2000, "", 0, "lines after the sixth are ignored"},
};

class SetFile : public SetTest
{
};

TEST_F(SetFile, ReadsEverySixLineForm)
{
    for (const ParseCase& c : parseCases)
    {
        SCOPED_TRACE(c.why);
        WriteText("Sets/Case.set", c.text);
        // A new object per row keeps a field that Init left unset from showing the previous row's
        // value.
        auto set = std::make_shared<TImageSet>();
        ASSERT_EQ(set->Init("Sets/Case.set", 0), 1);
        EXPECT_EQ(set->name, "Case");
        EXPECT_FALSE(set->changeTime.empty());
        EXPECT_EQ(set->picturePath, c.picturePath);
        EXPECT_EQ(set->backgroundPath, c.backgroundPath);
        EXPECT_EQ(Shapes(*set), c.shapes);
        EXPECT_EQ(set->viewDuration, c.viewDuration);
        EXPECT_EQ(set->nextSet, c.nextSet);
        EXPECT_EQ(set->randomize, c.randomize);
        // Drops whatever the row listed, because the next row brings in a set with the same name.
        allSets.clear();
    }
}

TEST_F(SetFile, SingleFilesAndPoolNamesAreToldApartByTheDisk)
{
    WriteBmp("c.bmp", 32, 32);
    WriteBmp("Pictures/a/one.bmp", 32, 32);
    // The three entries cover three outcomes: a has a folder under Pictures, b has nothing on
    // disk, and c.bmp is a file at the path written.
    WriteText("Sets/Mixed.set", "a, b,c.bmp\n\n1\n0\n\n0\n");
    auto set = std::make_shared<TImageSet>();
    ASSERT_EQ(set->Init("Sets/Mixed.set", 0), 1);
    set->LoadPools(0);

    // Two pools (one of them empty: no folder) and one single picture, named by its path as written, in
    // source order.
    EXPECT_EQ(Names(set->sprites), (std::vector<std::string>{"one.bmp", "c.bmp"}));
    // Used as a lookup here. b must be found although it holds no picture, while c.bmp must not be
    // registered as a pool.
    EXPECT_TRUE(GetPool("a", -1, 0, 0));
    EXPECT_TRUE(GetPool("b", -1, 0, 0));
    EXPECT_FALSE(GetPool("c.bmp", -1, 0, 0));
    EXPECT_EQ(set->imagesLoaded, 1);
}

TEST_F(SetFile, WarnsAboutTimedShapesInSetsWithoutTimeAndAboutUnknownShapes)
{
    LogLines log;
    // View time 0 means no limit, which is what makes a timed shape worth a warning. Shapes 8 and
    // 13 are timed and 9 is not; 40 lies outside 1-18 and gets a different warning.
    WriteText("Sets/W.set", "p\n\n8, 9, 13, 40\n0\n\n0\n");
    auto set = std::make_shared<TImageSet>();
    ASSERT_EQ(set->Init("Sets/W.set", 0), 1);

    EXPECT_EQ(log.Count("Warning: set \"W\" uses timed shape Wall with infinite time"), 1);
    // Shape 13's name holds the control character U+0010.
    EXPECT_EQ(log.Count("Warning: set \"W\" uses timed shape Corner Cube -\x10 Front with infinite time"), 1);
    EXPECT_EQ(log.CountStarting("Warning: set \"W\" uses timed shape Spiral - Track"), 0); // a track shape
    EXPECT_EQ(log.CountStarting("Warning: set \"W\" lists shape 40"), 1);
    // A timed shape is warned about but stays in the queue; the out-of-range 40 is dropped.
    EXPECT_EQ(Shapes(*set), (std::vector<int32_t>{8, 9, 13}));

    // With a view time, timed shapes are fine.
    WriteText("Sets/T.set", "p\n\n8\n5\n\n0\n");
    auto timed = std::make_shared<TImageSet>();
    ASSERT_EQ(timed->Init("Sets/T.set", 0), 1);
    EXPECT_EQ(log.CountStarting("Warning: set \"T\""), 0);
}

TEST_F(SetFile, AnUnreadableFileChangesNothing)
{
    auto set = std::make_shared<TImageSet>();
    // A name set beforehand shows whether a failed Init wrote to the object before giving up.
    set->name = "Kept";
    EXPECT_EQ(set->Init("Sets/Missing.set", 0), 0);
    EXPECT_EQ(set->name, "Kept");
    EXPECT_TRUE(allSets.empty());
}

// A socket is an existing non-folder path that no one can open for reading, even as root.
void MakeSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zero-filled, and the copy below stops one byte short, so sun_path keeps its terminating
    // zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Closing the descriptor does not remove the path that bind created, so the socket file is
    // still there for the test.
    close(fd);
}

// AddSetByName gives 0 for a set that is missing or cannot be read, 1 for one read now and 2 for
// one already listed.
TEST_F(SetFile, AddSetByNameTellsMissingListedAndRead)
{
    LogLines log;
    WriteText("Sets/One.set", "p\n\n1\n1\n\n0\n");
    MakeSocket("Sets/Locked.set");

    EXPECT_EQ(AddSetByName("None"), 0);
    EXPECT_EQ(AddSetByName("One"), 1);
    EXPECT_EQ(AddSetByName("One"), 2);
    EXPECT_EQ(AddSetByName("Locked"), 0) << "a set file that cannot be read is not added";

    ASSERT_EQ(allSets.size(), 1u);
    EXPECT_EQ(allSets[0]->name, "One");
    EXPECT_EQ(FindSet("One"), allSets[0]);
    EXPECT_EQ(FindSet("one"), nullptr) << "names match exactly";
    EXPECT_EQ(log.Count("Added Set: One"), 1);
    EXPECT_EQ(log.CountStarting("Added Set: "), 1);
}

// The files form loops: A names B and C, B names A again, and C names itself, an empty entry and a
// set with no file. Adding A ends because listed names are passed over.
TEST_F(SetFile, FollowUpChainsListEverySetOnce)
{
    WriteText("Sets/A.set", "p\n\n1\n1\nB, C\n0\n");
    WriteText("Sets/B.set", "p\n\n1\n1\nA\n0\n");
    WriteText("Sets/C.set", "p\n\n1\n1\nC,,Gone\n0\n");
    EXPECT_EQ(AddSetByName("A"), 1);

    std::vector<std::string> names;
    for (const auto& set : allSets)
        names.push_back(set->name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

// The follow-up is written sub/x while the set is listed as x. A lookup of the written form would
// not find it, and x would be read again without end, so the folder has to be stripped first.
TEST_F(SetFile, ASetNamingItselfThroughAFolderEnds)
{
    WriteText("Sets/sub/x.set", "p\n\n1\n1\nsub/x, sub/y\n0\n");
    WriteText("Sets/sub/y.set", "p\n\n1\n1\nsub/x\n0\n");
    EXPECT_EQ(AddSetByName("sub/x"), 1);
    EXPECT_EQ(SetNameForFollowup("sub/x"), "x");
    EXPECT_EQ(SetNameForFollowup("Night.Sky"), "Night.Sky");
    ASSERT_EQ(allSets.size(), 2u);
    EXPECT_EQ(allSets[0]->name, "x");
    EXPECT_EQ(allSets[1]->name, "y");
    EXPECT_EQ(AddSetByName("sub/x"), 2);
}

TEST_F(SetFile, FreeAllSetsLeavesAFreshRegistryAndFreesSingleFileElements)
{
    WriteBmp("a.bmp", 32, 32);
    WriteBmp("b.bmp", 32, 32);
    WriteText("Sets/S.set", "a.bmp, b.bmp\n\n1\n1\n\n0\n");
    ASSERT_EQ(AddSetByName("S"), 1);
    allSets[0]->LoadPools(0);
    ASSERT_EQ(allSets[0]->sprites.size(), 2u);
    ASSERT_EQ(totalElements, 2);
    activeSet = allSets[0];
    const TImageSet* oldTool = toolSet.get();
    // Marks the old tool set, so that the empty field below tells the new one from it.
    toolSet->nextSet = "S";

    FreeAllSets();
    EXPECT_TRUE(allSets.empty());
    EXPECT_EQ(activeSet, nullptr);
    ASSERT_TRUE(toolSet);
    EXPECT_NE(toolSet.get(), oldTool);
    EXPECT_TRUE(toolSet->nextSet.empty());
    EXPECT_TRUE(toolSet->sprites.empty());
    // Single-file elements belong to no pool, so FreeAllSets alone has to bring the count back to
    // 0.
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
}

TEST_F(SetFile, PurgeFreesPoolsNoListedSetNamesAndEnds)
{
    for (const char* pool : {"Keep", "Drop1", "Drop2"})
        WriteBmp("Pictures/"s + pool + "/p.bmp", 32, 32);
    // The two unneeded pools are loaded one after the other, so removing the first while walking
    // the list must not skip the second.
    for (const char* pool : {"Keep", "Drop1", "Drop2"})
        ASSERT_TRUE(GetPool(pool, -1, 0, 1));
    WriteText("Sets/K.set", "Keep\n\n1\n1\n\n0\n");
    WriteText("Sets/L.set", "Keep\n\n1\n1\n\n0\n");
    ASSERT_EQ(AddSetByName("K"), 1);
    ASSERT_EQ(AddSetByName("L"), 1);

    LogLines log;
    PurgeUnneededPools();
    EXPECT_EQ(log.Count("Image Pool Drop1 is no longer needed and is being removed"), 1);
    EXPECT_EQ(log.Count("Image Pool Drop2 is no longer needed and is being removed"), 1);
    EXPECT_EQ(log.CountStarting("Image Pool Keep"), 0);
    ASSERT_EQ(poolList.size(), 1u);
    EXPECT_EQ(poolList[0]->name, "Keep");
    // Counts the listed sets that name the pool: K and L.
    EXPECT_EQ(poolList[0]->inSets, 2);
    EXPECT_TRUE(freedPools.empty());
    EXPECT_EQ(totalElements, 1);
}

TEST_F(SetFile, PurgeUnloadsSetsWhosePoolWasEvicted)
{
    WriteBmp("Pictures/P/p.bmp", 32, 32);
    WriteText("Sets/S.set", "P\n\n1\n1\n\n0\n");
    // Q has no folder, yet loading its empty pool still marks the set as loaded.
    WriteText("Sets/Other.set", "Q\n\n1\n1\n\n0\n");
    ASSERT_EQ(AddSetByName("S"), 1);
    ASSERT_EQ(AddSetByName("Other"), 1);
    const auto set = allSets[0];
    set->LoadPools(0);
    allSets[1]->LoadPools(0);
    ASSERT_EQ(set->sprites.size(), 1u);

    // An eviction of P, as the pool registry does it.
    const auto pool = GetPool("P", -1, 0, 0);
    ASSERT_TRUE(pool);
    // These three steps belong together: once P has left poolList, its entry in freedPools is what
    // lets the purge find the sets that still hold its pictures.
    pool->Free();
    std::erase(poolList, pool);
    freedPools.push_back(pool);

    PurgeUnneededPools();
    EXPECT_EQ(set->imagesLoaded, 0);
    EXPECT_TRUE(set->sprites.empty());
    EXPECT_EQ(allSets[1]->imagesLoaded, 1) << "a set of other pools stays loaded";
}

TEST_F(SetFile, TheToolSetOwnsItsPoolsAndReservesItsTextureBytes)
{
    WriteBmp("Pictures/P/one.bmp", 32, 32);
    WriteBmp("Pictures/P/two.bmp", 32, 32);
    WriteBmp("Pictures/Bg/bg.bmp", 32, 32);
    WriteText("Tools.set", "P\nBg\n\n0\nFirst\n0\n");
    // A start value above 0 shows that the tool set's bytes are added to the reserve: 3 x 32 x 32
    // x 4 = 12288, giving 13288.
    vramReserved = 1000;
    LogLines log;

    auto tool = std::make_shared<TImageSet>();
    ASSERT_EQ(tool->Init("Tools.set", 1), 1);
    // With a second argument of 1, Init itself installs the set as toolSet.
    EXPECT_EQ(toolSet, tool);
    EXPECT_EQ(tool->name, "Tools");
    EXPECT_TRUE(allSets.empty()) << "the tool set is never listed";
    EXPECT_TRUE(poolList.empty()) << "its pools leave the registry";
    EXPECT_EQ(tool->sprites.size(), 2u);
    ASSERT_EQ(tool->backgrounds.size(), 1u);
    EXPECT_EQ(tool->vramsize, 3 * 32 * 32 * 4);
    EXPECT_EQ(vramReserved, 1000 + tool->vramsize);
    EXPECT_EQ(log.CountStarting("Trimmed 0 elements from Tools For vramcap "), 1);

    // Nothing can evict what the registry does not hold.
    pictureLimit = 1;
    // Three elements exceed the limit of 1, but poolList is empty, so the count stays at 3.
    EvictPools(100, 0);
    EXPECT_EQ(totalElements, 3);
}

} // namespace
} // namespace lumivane
