/*
 * Covers what happens after parsing: fitting a set's pictures and backgrounds into texture memory,
 * placing them in the scene, and switching between sets. SetBudget builds sets in memory and calls
 * PrepPictures or TrimToVram, so the sums can be worked out by hand. SetLoading writes two sets
 * that follow each other and drives them through LoadSet, which also checks their files on disk.
 * Elements held back by PrepPictures wait in pictures and bgpictures, apart from the staged
 * sprites and backgrounds.
 */
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/globals.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "platform/scene/entity.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using namespace settest;

constexpr int64_t MiB = 1024 * 1024;
using ElementList = std::vector<std::shared_ptr<TElement>>;

class SetBudget : public SetTest
{
protected:
    // A set built in memory whose lists are already filled: preparing it only budgets and stages.
    std::shared_ptr<TImageSet> LoadedSet(ElementList pictures, ElementList backgrounds)
    {
        auto set = std::make_shared<TImageSet>();
        set->name = "Budget";
        set->sprites = std::move(pictures);
        set->backgrounds = std::move(backgrounds);
        // Marks the lists as filled; with no picturePath there would be nothing to load them from.
        set->imagesLoaded = 1;
        allSets.push_back(set);
        return set;
    }
    // 1 MiB per picture (512 x 512), 4 MiB per background (1024 x 1024), 256 kiB for a small background.
    static std::shared_ptr<TElement> Picture(const std::string& name) { return MakeElement(name, 512, 512); }
    static std::shared_ptr<TElement> Background(const std::string& name, int side = 1024)
    {
        return MakeElement(name, side, side, 1);
    }
    void SetUp() override
    {
        // Runs first because it resets the tuning globals, which could undo values set earlier.
        SetTest::SetUp();
        textureLevel = 4;
        // With nothing reserved, vramScope alone decides the budget B in these tests.
        vramReserved = 0;
    }
};

TEST_F(SetBudget, BackgroundsTakeAtMostTheirShareAndThenWhatPicturesLeave)
{
    vramScope = 10 * MiB; // the share is 1.5 MiB
    // Worked through in MiB: small (0.25) fits the 1.5 share, a big one (4) does not. p1 brings
    // the sum to 1.25, big1 to 5.25 and big2 to 9.25; big3 would make 13.25, above 10, and is held
    // back.
    const auto set = LoadedSet({Picture("p1")}, {Background("big1"), Background("small", 256),
                                                 Background("big2"), Background("big3")});
    set->PrepPictures();

    // The small one fits the share on its own; the big ones come back while the sum stays below B.
    EXPECT_EQ(Names(set->backgrounds), (std::vector<std::string>{"small", "big1", "big2"}));
    EXPECT_EQ(Names(set->bgpictures), (std::vector<std::string>{"big3"}));
    EXPECT_EQ(Names(set->sprites), (std::vector<std::string>{"p1"}));
    EXPECT_EQ(set->vramsize, MiB / 4 + MiB + 2 * 4 * MiB);
    for (const auto& background : set->backgrounds)
    {
        EXPECT_EQ(GetParent(background->sprite), cam);
        // Staged backgrounds start fully transparent, while staged pictures start at alpha 1.
        EXPECT_EQ(GetEntityAlpha(background->sprite), 0.0f);
    }
}

TEST_F(SetBudget, PicturesOverTheBudgetAreHeldBackAndCostNothing)
{
    vramScope = 5 * MiB / 2;
    // p1 and p2 bring the sum to 2 MiB; p3 would make 3, above the budget of 2.5.
    const auto set = LoadedSet({Picture("p1"), Picture("p2"), Picture("p3")}, {});
    set->PrepPictures();

    EXPECT_EQ(Names(set->sprites), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(Names(set->pictures), (std::vector<std::string>{"p3"}));
    EXPECT_EQ(set->vramsize, 2 * MiB);
    EXPECT_EQ(set->sprites[0]->changeTime, 250.0f);
    EXPECT_EQ(set->sprites[1]->changeTime, 500.0f);
    for (const auto& picture : set->sprites)
    {
        EXPECT_EQ(GetParent(picture->sprite), cam);
        // Sprite and destination hang on the same camera, so their coordinates can be compared
        // directly.
        EXPECT_EQ(GetParent(picture->destination), cam);
        EXPECT_FLOAT_EQ(EntityX(picture->sprite), 4.0f);
        EXPECT_FLOAT_EQ(EntityY(picture->sprite), -2.0f);
        EXPECT_FLOAT_EQ(EntityZ(picture->sprite), -2.0f);
        EXPECT_FLOAT_EQ(EntityZ(picture->destination), -2.0f);
        EXPECT_EQ(GetEntityAlpha(picture->sprite), 1.0f);
    }
}

TEST_F(SetBudget, AStackChildIsNeverStagedButAlwaysCounted)
{
    vramScope = 3 * MiB / 2;
    const auto top = Picture("top");
    const auto child = Picture("child");
    top->childElement = child;
    child->parentElement = top;
    const auto set = LoadedSet({top, child}, {});
    // top takes 1 of the 1.5 MiB, and child still adds its own, giving 2. It goes to pictures for
    // being a child, not for lack of room.
    set->PrepPictures();

    EXPECT_EQ(Names(set->sprites), (std::vector<std::string>{"top"}));
    EXPECT_EQ(Names(set->pictures), (std::vector<std::string>{"child"}));
    EXPECT_EQ(set->vramsize, 2 * MiB) << "the child counts although the sum exceeds B";
}

TEST_F(SetBudget, ASecondShowingReBudgetsWithoutTouchingTheDisk)
{
    vramScope = 5 * MiB / 2;
    const auto set = LoadedSet({Picture("p1"), Picture("p2"), Picture("p3")}, {});
    set->PrepPictures();
    ASSERT_EQ(set->pictures.size(), 1u);

    // The wider budget lets p3 return from pictures into sprites, behind the two already there. A
    // vramsize carried over from the first showing would give 5 MiB instead of 3.
    vramScope = 10 * MiB;
    LogLines log;
    set->PrepPictures();
    EXPECT_EQ(Names(set->sprites), (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_TRUE(set->pictures.empty());
    EXPECT_EQ(set->vramsize, 3 * MiB);
    EXPECT_EQ(log.CountStarting("Loading pool: "), 0);
}

struct TrimCase
{
    int64_t budgetUnits; // in elements of 16 kiB
    std::vector<std::string> pictures;
    std::vector<std::string> backgrounds;
    const char* mib;
    const char* why;
};

// Every row starts from 10 pictures and 5 backgrounds. For a budget of 10, b5, b4 and b3 go first,
// leaving 12 elements, then p10 and p9. For a budget of 1, the pictures all go before b2 does.
const TrimCase trimCases[] = {
    {14,
     {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"},
     {"b1", "b2", "b3", "b4"},
     "0.218750000",
     "the last background goes first"},
    {10,
     {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"},
     {"b1", "b2"},
     "0.156250000",
     "three backgrounds, then pictures from the end"},
    {1, {}, {"b1"}, "0.0156250000", "the last two backgrounds go last"},
    {0, {}, {}, "0.00000000", "a budget of 0 removes everything"},
    {-5, {}, {}, "-0.0781250000", "so does a negative one"},
};

TEST_F(SetBudget, TrimmingKeepsTwoBackgroundsLongest)
{
    for (const TrimCase& c : trimCases)
    {
        SCOPED_TRACE(c.why);
        // Trimming shortens the lists, so each row needs a full set again.
        auto set = std::make_shared<TImageSet>();
        set->name = "Trim";
        for (int i = 1; i <= 10; ++i)
            set->sprites.push_back(MakeElement("p" + std::to_string(i), 64, 64));
        for (int i = 1; i <= 5; ++i)
            set->backgrounds.push_back(MakeElement("b" + std::to_string(i), 64, 64, 1));
        const int64_t unit = 64 * 64 * 4;

        LogLines log;
        set->TrimToVram(c.budgetUnits * unit);
        EXPECT_EQ(Names(set->sprites), c.pictures);
        EXPECT_EQ(Names(set->backgrounds), c.backgrounds);
        const auto kept = static_cast<int64_t>(c.pictures.size() + c.backgrounds.size());
        EXPECT_EQ(set->vramsize, kept * unit);
        EXPECT_EQ(log.Count("Trimmed " + std::to_string(15 - kept) + " elements from Trim For vramcap " +
                            c.mib + "mb"),
                  1);
    }
}

TEST_F(SetBudget, OnlyTheToolSetFreesWhatItTrims)
{
    // A second reference keeps trimmed elements alive, so their sprites can be looked at after the
    // set has dropped them.
    ElementList held;
    auto listed = std::make_shared<TImageSet>();
    for (int i = 0; i < 3; ++i)
    {
        held.push_back(MakeElement("p", 64, 64));
        listed->sprites.push_back(held.back());
    }
    listed->TrimToVram(0);
    for (const auto& element : held)
        EXPECT_TRUE(element->sprite) << "another set's element may belong to a shared pool";
    EXPECT_EQ(totalElements, 3);

    // Dropping the last references frees the listed set's elements, so the tool set's part starts
    // counting from 0.
    held.clear();
    listed.reset();
    EXPECT_EQ(totalElements, 0);
    const auto tool = toolSet;
    for (int i = 0; i < 3; ++i)
    {
        held.push_back(MakeElement("t", 64, 64));
        tool->sprites.push_back(held.back());
    }
    // Room for one element: the first stays, and the other two lose their sprites although held
    // still refers to them.
    tool->TrimToVram(64 * 64 * 4);
    EXPECT_EQ(tool->sprites.size(), 1u);
    EXPECT_FALSE(held[1]->sprite);
    EXPECT_FALSE(held[2]->sprite);
    EXPECT_EQ(totalElements, 1);
}

class SetLoading : public SetTest
{
protected:
    void SetUp() override
    {
        SetTest::SetUp();
        for (const char* name : {"a1.bmp", "a2.bmp"})
            WriteBmp(std::string("Pictures/A/") + name, 32, 32);
        for (const char* name : {"b1.bmp", "b2.bmp"})
            WriteBmp(std::string("Pictures/B/") + name, 32, 32);
        // Each set names the other, so adding First lists Second too, and either one has a
        // follow-up to switch to.
        WriteText("Sets/First.set", "A\n\n1\n0\nSecond\n0\n");
        WriteText("Sets/Second.set", "B\n\n1\n0\nFirst\n0\n");
        ASSERT_EQ(AddSetByName("First"), 1);
        first = FindSet("First");
        second = FindSet("Second");
        ASSERT_TRUE(first && second);
    }
    std::shared_ptr<TImageSet> first;
    std::shared_ptr<TImageSet> second;
};

TEST_F(SetLoading, PoolsAreLockedFromPreparationToDeactivation)
{
    first->LoadSet();
    EXPECT_EQ(activeSet, first);
    // The same pool object is kept across the switch, so its lock can be seen going from 1 to 0.
    const auto poolA = GetPool("A", -1, 0, 0);
    ASSERT_TRUE(poolA);
    EXPECT_EQ(poolA->locked, 1);
    EXPECT_TRUE(first->anchorPivot);
    EXPECT_EQ(first->activeShape, 1);

    second->LoadSet();
    EXPECT_EQ(activeSet, second);
    EXPECT_EQ(poolA->locked, 0);
    EXPECT_EQ(GetPool("B", -1, 0, 0)->locked, 1);
    EXPECT_FALSE(first->anchorPivot);
    // The pictures stay in the deactivated set's list and are merely hidden, which is what makes a
    // later showing cheap.
    for (const auto& picture : first->sprites)
        EXPECT_FALSE(EntityVisibleInTree(picture->sprite));
}

TEST_F(SetLoading, ASecondShowingReadsNothingFromDisk)
{
    first->LoadSet();
    second->LoadSet();
    // With the folder gone, the two pictures can come only from what is still in memory.
    std::filesystem::remove_all("Pictures/A");
    LogLines log;
    first->LoadSet();
    EXPECT_EQ(first->sprites.size(), 2u);
    EXPECT_EQ(log.CountStarting("Loading pool: "), 0);
    EXPECT_EQ(log.Count("- Loading set display for: First"), 1);
    EXPECT_EQ(log.Count(" - Set Load Complete"), 1);
}

TEST_F(SetLoading, AChangedSetFileIsReadAgainOnce)
{
    first->LoadSet();
    second->LoadSet();
    // Pool and shape both change, so a reload that renewed only part of the set would show.
    WriteText("Sets/First.set", "B\n\n2\n0\nSecond\n0\n");
    ShiftFileTime("Sets/First.set", 10);

    LogLines log;
    first->LoadSet();
    EXPECT_EQ(log.Count("Reloading First set data"), 1);
    EXPECT_EQ(first->picturePath, "B");
    EXPECT_EQ(first->activeShape, 2);
    EXPECT_EQ(Names(first->sprites), (std::vector<std::string>{"b1.bmp", "b2.bmp"}));

    // Going away and back proves that the reload also took over the new file time; with the old
    // one, First would be read again.
    second->LoadSet();
    first->LoadSet();
    EXPECT_EQ(log.Count("Reloading First set data"), 1) << "an unchanged file is not read again";
}

TEST_F(SetLoading, ASetBuiltInMemoryIsNeverComparedWithAFile)
{
    // Init never runs on this set, so it has no file time to compare, although Sets/First.set
    // exists under its name.
    auto memory = std::make_shared<TImageSet>();
    memory->name = "First"; // even with the name of a set file
    allSets.push_back(memory);
    LogLines log;
    memory->LoadSet();
    EXPECT_EQ(activeSet, memory);
    EXPECT_EQ(log.CountStarting("Reloading "), 0);
    EXPECT_EQ(log.CountStarting("Deleting "), 0);
}

TEST_F(SetLoading, ADeletedSetIsSwitchedAwayFromAndUnlisted)
{
    first->LoadSet();
    std::filesystem::remove("Sets/Second.set");
    LogLines log;
    // LoadSet finds the file gone, unlists Second and moves on to its follow-up First, without
    // reaching the exit.
    second->LoadSet();

    EXPECT_EQ(log.Count("Deleting Second set from list"), 1);
    EXPECT_EQ(FindSet("Second"), nullptr);
    EXPECT_EQ(allSets.size(), 1u);
    EXPECT_EQ(activeSet, first) << "Second's own follow-up is shown instead";
    EXPECT_TRUE(second->sprites.empty());
    EXPECT_EQ(exitCalls, 0);
}

TEST_F(SetLoading, ADeletedSetNamingItselfEndsAtTheToolSet)
{
    // Self's only follow-up is itself, and the tool set names it too, so once the file is gone
    // both ways lead nowhere.
    WriteText("Sets/Self.set", "A\n\n1\n0\nSelf\n0\n");
    ASSERT_EQ(AddSetByName("Self"), 1);
    toolSet->nextSet = "Self";
    const auto self = FindSet("Self");
    std::filesystem::remove("Sets/Self.set");

    LogLines log;
    self->LoadSet();
    EXPECT_EQ(log.Count("Deleting Self set from list"), 1);
    EXPECT_EQ(log.Count("Set Self has no followup sets, using the toolset to start over"), 1);
    EXPECT_EQ(log.Count("Tool set has no target sets. Please give tool set a start point."), 1);
    // The recorded exit returns to its caller, unlike a real one, so the test can go on and check
    // the status.
    EXPECT_EQ(exitCalls, 1);
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(FindSet("Self"), nullptr);
}

TEST_F(SetLoading, SingleFileElementsAreFreedWhenTheSetLetsGo)
{
    WriteBmp("single.bmp", 32, 32);
    WriteText("Sets/Single.set", "single.bmp\n\n1\n0\n\n0\n");
    ASSERT_EQ(AddSetByName("Single"), 1);
    const auto set = FindSet("Single");
    set->LoadSet();
    ASSERT_EQ(set->sprites.size(), 1u);
    EXPECT_EQ(EntityName(set->sprites[0]->sprite), "single.bmp");

    first->LoadSet();
    // Counted after First is shown, since its pictures may add elements of their own, and Single
    // is then no longer active.
    const int32_t withSingle = totalElements;
    set->UnloadPools();
    EXPECT_EQ(totalElements, withSingle - 1);
    FreeAllSets();
    FreeAllPools();
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
}

} // namespace
} // namespace lumivane
