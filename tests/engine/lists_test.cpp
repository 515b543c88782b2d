/*
 * Checks the list helpers that append one list to another, remove one from another and shuffle a
 * list in place. Most entries are shared pointers, and comparing those compares addresses, so the
 * tests follow the identity of an entry and not the number it holds. For the shuffle, the global
 * random source is swapped for a scripted one where the draws matter, and seeded where the outcome
 * is what counts.
 */
#include "engine/lists.h"
#include "platform/system/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumivane
{
namespace
{

using Item = std::shared_ptr<int>;
using Items = std::vector<Item>;

Items MakeItems(int count)
{
    Items items;
    for (int i = 0; i < count; ++i)
        items.push_back(std::make_shared<int>(i));
    return items;
}

TEST(AppendListTo, AppendsNonNullEntriesInOrder)
{
    Items source = MakeItems(3);
    // source is now 0, null, 1, 2, so its entries at 0, 2 and 3 are the ones expected in target.
    source.insert(source.begin() + 1, nullptr);
    Items target = MakeItems(1);
    const Item first = target[0];
    AppendListTo(&source, &target);
    EXPECT_EQ(target, (Items{first, source[0], source[2], source[3]})) << "the null entry is not appended";
    AppendListTo<Item>(nullptr, &target);
    AppendListTo<Item>(&source, nullptr);
    EXPECT_EQ(target.size(), 4u) << "an absent list changes nothing";
}

TEST(AppendListTo, SameListEndsWithEveryEntryTwice)
{
    Items list = MakeItems(3);
    const Items start = list;
    // Source and target are one list here: the append has to stop after the three entries present
    // at the start and not follow the growing end.
    AppendListTo(&list, &list);
    EXPECT_EQ(list, (Items{start[0], start[1], start[2], start[0], start[1], start[2]}));
    std::vector<std::string> names = {"a", "b"};
    AppendListTo(names, names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(RemoveListFrom, RemovesFirstOccurrencesOnly)
{
    const Items items = MakeItems(4);
    Items target = {items[0], items[1], items[0], items[2]};
    const Items source = {items[0], nullptr, items[3], items[2]};
    // Target 0, 1, 0, 2 loses its first 0, then null and 3 find no match, then 2 goes, leaving 1,
    // 0.
    RemoveListFrom(&source, &target);
    EXPECT_EQ(target, (Items{items[1], items[0]})) << "one removal per source entry; absent ones skipped";
    RemoveListFrom<Item>(nullptr, &target);
    RemoveListFrom<Item>(&source, nullptr);
    EXPECT_EQ(target.size(), 2u);
    Items self = MakeItems(3);
    // The list being read is the one that shrinks, and it must still come out empty, with no entry
    // skipped.
    RemoveListFrom(&self, &self);
    EXPECT_TRUE(self.empty());
}

// Records the bounds of every RandomInRange call and answers from a script.
class RecordingRandom : public RandomSource
{
public:
    explicit RecordingRandom(std::vector<std::int32_t> script) : script_(std::move(script)) {}
    void Seed(std::int32_t) override {}
    double NextDouble() override { return 0.0; }
    std::int32_t InRange(std::int32_t lo, std::int32_t hi) override
    {
        calls.emplace_back(lo, hi);
        // Once the script is used up the lower bound is returned, which stays within the range
        // asked for.
        return next_ < script_.size() ? script_[next_++] : lo;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;

private:
    std::vector<std::int32_t> script_;
    std::size_t next_ = 0;
};

TEST(ShuffleList, ReinsertsEachEntryAfterARandomOne)
{
    // [A B C D] with draws 3, 1, 2, 1 from RandomInRange(1, 3):
    // A after D -> B C D A; B after C -> C B D A; C after D -> B D C A; D after B -> B D C A.
    const Items items = MakeItems(4);
    Items list = items;
    RecordingRandom random({3, 1, 2, 1});
    SetRandomSource(&random);
    ShuffleList(list);
    // The global source points at a local object, so it is put back before that object goes out of
    // scope.
    SetRandomSource(nullptr);
    EXPECT_EQ(list, (Items{items[1], items[3], items[2], items[0]}));
    // Four draws for four entries, each from 1 to 3: with one entry taken out, three are left to
    // land behind.
    EXPECT_EQ(random.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>(4, {1, 3})));
}

TEST(ShuffleList, ShortListsAreLeftAlone)
{
    RecordingRandom random({});
    SetRandomSource(&random);
    Items none;
    ShuffleList(none);
    Items one = MakeItems(1);
    const Items oneBefore = one;
    ShuffleList(one);
    SetRandomSource(nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(one, oneBefore);
    EXPECT_TRUE(random.calls.empty()) << "no random number is drawn";
}

// With one entry out, the other is the only one to land behind: A B becomes B A, then A B again,
// whatever the seed.
TEST(ShuffleList, TwoEntriesKeepTheirOrder)
{
    for (std::int32_t seed : {1, 2, 3, 42, 1000})
    {
        SeedRandom(seed);
        Items list = MakeItems(2);
        const Items before = list;
        ShuffleList(list);
        EXPECT_EQ(list, before) << "seed " << seed;
    }
}

TEST(ShuffleList, KeepsCountAndContentsDuplicatesIncluded)
{
    const Items items = MakeItems(5);
    for (std::int32_t seed : {7, 8, 9})
    {
        SeedRandom(seed);
        Items list = {items[0], items[1], items[1], items[2], items[3], items[4], items[0], items[1]};
        Items before = list;
        ShuffleList(list);
        // Sorting by address puts both lists in one order, so equality means the same entries,
        // each as often as before.
        std::sort(list.begin(), list.end());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(list, before) << "seed " << seed;

        std::vector<std::string> names = {"x.jpg", "y.jpg", "x.jpg", "z.jpg", "x.jpg"};
        std::vector<std::string> sortedNames = names;
        ShuffleList(names);
        std::sort(names.begin(), names.end());
        std::sort(sortedNames.begin(), sortedNames.end());
        EXPECT_EQ(names, sortedNames) << "seed " << seed;
    }
    SeedRandom(5);
    Items many = MakeItems(200);
    const Items start = many;
    ShuffleList(many);
    EXPECT_NE(many, start) << "a long list does move";
}

} // namespace
} // namespace lumivane
