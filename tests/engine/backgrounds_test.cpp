/*
 * Drives the background slideshow frame by frame and checks how pictures fade in, stay, cross-fade
 * and leave. ShowNextBackground takes the front of a list, turns the list and starts that
 * background; UpdateBackgrounds then moves the showing ones on and returns 1 when the caller
 * should ask for the next. Both work on the global list showingBackgrounds, which the tests also
 * read and sometimes fill themselves. The fade state lives in each element as alpha, alphaChange
 * and changeTime, with 0.99 as fully visible and the alpha handed on to the sprite.
 */
#include "engine/backgrounds.h"
#include "engine/element.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumivane
{
namespace
{

using ElementList = std::vector<std::shared_ptr<TElement>>;

// A background as the set loader leaves it: a sprite, alpha 0, no destination.
std::shared_ptr<TElement> MakeBackground()
{
    // The alpha is held twice, in the element and in its sprite, so both start at 0. Setting one
    // does not set the other here.
    auto element = std::make_shared<TElement>();
    element->sprite = CreateSprite();
    element->background = 1;
    element->alpha = 0.0f;
    EntityAlpha(element->sprite, 0.0f);
    return element;
}

// Compares the pointers, so it asks for this very element and not for one with equal values.
bool IsShowing(const std::shared_ptr<TElement>& element)
{
    for (const auto& e : showingBackgrounds)
    {
        if (e == element)
            return true;
    }
    return false;
}

// The showing list is global and shares ownership of its elements. Clearing it after each test
// lets them go and keeps one test's backgrounds from counting as showing in the next.
class Backgrounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(800, 600);
        InitBackgroundModule();
    }
    void TearDown() override
    {
        showingBackgrounds.clear();
        ClearWorld(1, 1, 1);
    }
};

TEST_F(Backgrounds, OneBackgroundFadesInStaysAndLeavesOnTime)
{
    const auto a = MakeBackground();
    ElementList list{a};
    ShowNextBackground(list);
    ASSERT_EQ(showingBackgrounds.size(), 1u);
    EXPECT_EQ(a->alphaChange, 0.025f);
    EXPECT_EQ(a->changeTime, 5000.0f);

    // At one delta unit (60 ms) a frame: visible at update 40, due 84 updates later (update 123),
    // and gone in the update in which its fade-out reaches 0 (update 163).
    for (int update = 1; update <= 164; ++update)
    {
        SCOPED_TRACE(update);
        const int due = UpdateBackgrounds(1.0f);
        if (update < 40)
        {
            EXPECT_LT(a->alpha, 0.99f);
        }
        if (update == 40)
        {
            EXPECT_EQ(a->alpha, 0.99f);
            EXPECT_EQ(GetEntityAlpha(a->sprite), 0.99f);
        }
        if (update == 123)
        {
            EXPECT_EQ(due, 1);
            EXPECT_EQ(a->alphaChange, -0.025f);
            // The change time is set to 1 rather than a full showing time, so it has run out long
            // before the fade ends and the background can leave as soon as its alpha reaches 0.
            EXPECT_EQ(a->changeTime, 1.0f);
        }
        else if (update == 164)
        {
            EXPECT_EQ(due, 1) << "nothing showing: the next background is due";
        }
        else
        {
            EXPECT_EQ(due, 0);
        }
        if (update > 40 && update < 123)
        {
            EXPECT_EQ(a->alpha, 0.99f);
        }
        // The update that removes the background still returns 0; the request for the next one
        // comes an update later, at 164.
        EXPECT_EQ(IsShowing(a), update < 163);
    }
    EXPECT_EQ(a->alpha, 0.0f);
}

// Runs frames until UpdateBackgrounds asks for the next background; returns the frame count.
int RunUntilDue(int limit)
{
    for (int update = 1; update <= limit; ++update)
    {
        if (UpdateBackgrounds(1.0f) == 1)
            return update;
    }
    return 0;
}

TEST_F(Backgrounds, TwoBackgroundsCrossFade)
{
    const auto a = MakeBackground();
    const auto b = MakeBackground();
    ElementList list{a, b};
    ShowNextBackground(list);
    ASSERT_EQ(RunUntilDue(200), 123);
    ShowNextBackground(list);
    // The new background joins behind the old one, which is still showing; this order decides who
    // is updated first.
    ASSERT_EQ(showingBackgrounds, (ElementList{a, b}));
    EXPECT_EQ(b->alpha, 0.0f);
    EXPECT_EQ(b->alphaChange, 0.025f);
    EXPECT_EQ(list, (ElementList{a, b})) << "rotated twice";

    // These 39 updates take B to about 0.975, one step short of full, while A is one step away
    // from 0.
    for (int update = 124; update <= 162; ++update)
        EXPECT_EQ(UpdateBackgrounds(1.0f), 0);
    EXPECT_GT(a->alpha, 0.0f);
    const float bBefore = b->alpha;
    EXPECT_GT(bBefore, 0.9f);
    EXPECT_LT(bBefore, 0.99f);

    // A leaves in update 163 and the walk stops there: B is one step behind.
    EXPECT_EQ(UpdateBackgrounds(1.0f), 0);
    EXPECT_EQ(showingBackgrounds, (ElementList{b}));
    EXPECT_EQ(b->alpha, bBefore);
    // B now takes the step it missed. It would reach 1.0 and is held at 0.99.
    EXPECT_EQ(UpdateBackgrounds(1.0f), 0);
    EXPECT_EQ(b->alpha, 0.99f);
}

TEST_F(Backgrounds, RotationWithTwoShowingOnlyTurnsTheList)
{
    const auto a = MakeBackground();
    const auto b = MakeBackground();
    const auto c = MakeBackground();
    ElementList first{a};
    ElementList second{b};
    // Two lists of one element each put two backgrounds on show directly, without running through
    // a fade.
    ShowNextBackground(first);
    ShowNextBackground(second);
    // Values that starting a background would not produce, so it shows if the call below touches
    // A.
    a->changeTime = 123.0f;
    a->alphaChange = -0.025f;

    ElementList list{a, b, c};
    // With two already showing there is no room for a third: the list still turns, but neither the
    // front element nor C is started.
    ShowNextBackground(list);
    EXPECT_EQ(list, (ElementList{b, c, a}));
    EXPECT_EQ(showingBackgrounds, (ElementList{a, b}));
    EXPECT_EQ(a->changeTime, 123.0f);
    EXPECT_EQ(a->alphaChange, -0.025f);
    EXPECT_EQ(c->alphaChange, 0.0f);
}

TEST_F(Backgrounds, SingleBackgroundCancelsItsOwnFadeOut)
{
    const auto a = MakeBackground();
    ElementList list{a};
    ShowNextBackground(list);
    ASSERT_EQ(RunUntilDue(200), 123);
    // A is its own successor and already showing, so it is not added twice. At 0.99 it has nothing
    // to fade: the fade-out from update 123 stops before it has moved the alpha, and the showing
    // time starts afresh.
    ShowNextBackground(list);
    EXPECT_EQ(a->alphaChange, 0.0f);
    EXPECT_EQ(a->changeTime, 5000.0f);
    EXPECT_EQ(showingBackgrounds, (ElementList{a}));
    // A full showing time later it is due again, never having left 0.99.
    EXPECT_EQ(RunUntilDue(200), 84);
    EXPECT_EQ(a->alpha, 0.99f);
    EXPECT_EQ(showingBackgrounds, (ElementList{a}));
}

TEST_F(Backgrounds, FadingInBackgroundShownAgainKeepsFadingIn)
{
    const auto a = MakeBackground();
    ElementList list{a};
    ShowNextBackground(list);
    // Puts the background halfway through a fade-out. Shown again, it has to turn round from 0.5,
    // since a restart from 0 would be seen as a jump.
    a->alpha = 0.5f;
    a->alphaChange = -0.025f;
    ShowNextBackground(list);
    EXPECT_EQ(a->alphaChange, 0.025f);
    EXPECT_EQ(a->alpha, 0.5f) << "not restarted from 0";
    EXPECT_EQ(showingBackgrounds.size(), 1u);
}

// What happens once the time has run out depends on the alpha alone: 0.99 starts the fade-out and
// reports 1, 0 removes the element, and a value between does neither.
TEST_F(Backgrounds, DueStateAtChangeTimeZero)
{
    struct Case
    {
        float alpha;
        bool fadesOut;
        bool leaves;
        int result;
        const char* why;
    };
    const Case cases[] = {
        {0.99f, true, false, 1, "fully visible: its time is up, the next one starts"},
        {0.0f, false, true, 0, "faded out: it leaves the list"},
        {0.98f, false, false, 0, "neither: it stays as it is"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        showingBackgrounds.clear();
        const auto a = MakeBackground();
        // A second background stays in the list behind the first, so the list does not become
        // empty when A leaves. Its showing time has only begun, so it is not due in this update
        // and the result comes from A.
        const auto other = MakeBackground();
        ElementList list{a};
        ShowNextBackground(list);
        ElementList second{other};
        ShowNextBackground(second);
        a->alpha = c.alpha;
        a->alphaChange = 0.0f;
        a->changeTime = 0.0f;
        other->alphaChange = 0.0f;

        EXPECT_EQ(UpdateBackgrounds(1.0f), c.result);
        EXPECT_EQ(a->alphaChange, c.fadesOut ? -0.025f : 0.0f);
        EXPECT_EQ(a->changeTime, c.fadesOut ? 1.0f : 0.0f);
        EXPECT_EQ(IsShowing(a), !c.leaves);
        EXPECT_EQ(a->alpha, c.alpha);
    }
}

TEST_F(Backgrounds, FadeAllFadesEveryOneOut)
{
    // With nothing showing, the call must simply do nothing.
    FadeAllBackgrounds();
    EXPECT_TRUE(showingBackgrounds.empty());

    const auto a = MakeBackground();
    const auto b = MakeBackground();
    ElementList la{a};
    ElementList lb{b};
    ShowNextBackground(la);
    ShowNextBackground(lb);
    a->alpha = 0.99f;
    b->alpha = 0.5f;
    FadeAllBackgrounds();
    for (const auto& e : {a, b})
    {
        EXPECT_EQ(e->alphaChange, -0.025f);
        // A change time of 0 leaves the alpha as the one thing to wait for: from 0.99 about 40
        // updates, from 0.5 about 20.
        EXPECT_EQ(e->changeTime, 0.0f);
    }
    // Each is due from the next update on and leaves once it reaches 0; the next is then asked for.
    int updates = 0;
    // The limit of 100 ends the loop if a background fails to leave, so the test fails instead of
    // hanging.
    while (!showingBackgrounds.empty() && updates < 100)
    {
        UpdateBackgrounds(1.0f);
        ++updates;
    }
    EXPECT_TRUE(showingBackgrounds.empty());
    EXPECT_EQ(UpdateBackgrounds(1.0f), 1);
}

TEST_F(Backgrounds, HideRemovesOnlyTheListedOnesAtOnce)
{
    const auto a = MakeBackground();
    const auto b = MakeBackground();
    const auto notShowing = MakeBackground();
    ElementList la{a};
    ElementList lb{b};
    ShowNextBackground(la);
    ShowNextBackground(lb);
    for (const auto& e : {a, b})
    {
        e->alpha = 0.99f;
        EntityAlpha(e->sprite, 0.99f);
    }
    // Values unlike those of a hidden or freshly started background, so a reset of this element
    // would be noticed although it is in the list passed in.
    notShowing->alpha = 0.7f;
    notShowing->changeTime = 300.0f;
    notShowing->alphaChange = 0.025f;

    HideBackgroundsOf(ElementList{a, notShowing});
    EXPECT_EQ(showingBackgrounds, (ElementList{b}));
    EXPECT_EQ(a->alpha, 0.0f);
    // Hiding skips the fade, so the sprite has to be set to 0 in the same call; no later update
    // reaches an element that has left the list.
    EXPECT_EQ(GetEntityAlpha(a->sprite), 0.0f);
    EXPECT_EQ(a->alphaChange, 0.0f);
    EXPECT_EQ(a->changeTime, 0.0f);
    EXPECT_EQ(b->alpha, 0.99f);
    EXPECT_EQ(GetEntityAlpha(b->sprite), 0.99f);
    EXPECT_EQ(b->changeTime, 5000.0f);
    // An element of the list that was not showing is not touched.
    EXPECT_EQ(notShowing->alpha, 0.7f);
    EXPECT_EQ(notShowing->changeTime, 300.0f);
    EXPECT_EQ(notShowing->alphaChange, 0.025f);
}

TEST_F(Backgrounds, VisibleAndFromTruthTables)
{
    const auto a = MakeBackground();
    const auto b = MakeBackground();
    const auto c = MakeBackground();
    // The two questions are independent: one looks at the alphas of the showing backgrounds, the
    // other at whether each of them is in the given list. Both hold when nothing is showing. A row
    // can have two alphas at most, as there are two elements to give them to.
    struct Case
    {
        std::vector<float> alphas; // alphas of the showing backgrounds a, b (in that order)
        ElementList from;
        int visible;
        int allFrom;
        const char* why;
    };
    const Case cases[] = {
        {{}, {}, 1, 1, "nothing showing: both hold, even for an empty list"},
        {{}, {a}, 1, 1, "nothing showing, any list"},
        {{0.99f}, {a}, 1, 1, "one at exactly 0.99, from the list"},
        {{0.98f}, {a, c}, 0, 1, "below 0.99 is not visible"},
        {{0.99f}, {}, 1, 0, "a showing background is in no empty list"},
        {{0.99f, 0.99f}, {c, b, a}, 1, 1, "order in the list does not matter"},
        {{0.99f, 0.5f}, {a}, 0, 0, "one of two not visible, one of two not listed"},
        {{1.0f, 0.99f}, {b}, 1, 0, "a caller's 1.0 counts as visible"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.why);
        showingBackgrounds.clear();
        const std::shared_ptr<TElement> elements[] = {a, b};
        for (size_t i = 0; i < k.alphas.size(); ++i)
        {
            // Filled directly, because ShowNextBackground would set up a fade as well.
            showingBackgrounds.push_back(elements[i]);
            elements[i]->alpha = k.alphas[i];
        }
        EXPECT_EQ(AllBackgroundsVisible(), k.visible);
        EXPECT_EQ(AllBackgroundsFrom(k.from), k.allFrom);
    }
}

TEST_F(Backgrounds, EmptyListDoesNothing)
{
    ElementList empty;
    ShowNextBackground(empty);
    EXPECT_TRUE(showingBackgrounds.empty());
    EXPECT_EQ(UpdateBackgrounds(1.0f), 1) << "a set without backgrounds asks every frame";
}

TEST_F(Backgrounds, FramesAllocateNothing)
{
    const auto a = MakeBackground();
    const auto b = MakeBackground();
    ElementList list{a, b};
    // Called before the count is taken, so this first start is left out; showing the second
    // background falls within it, and a list that had to grow then would be counted.
    ShowNextBackground(list);
    const int64_t before = AllocationCount();
    // Through a whole cross-fade, including the rotation and the removal.
    for (int update = 0; update < 400; ++update)
    {
        if (UpdateBackgrounds(1.0f) == 1)
            ShowNextBackground(list);
    }
    EXPECT_EQ(AllocationCount(), before);
}

} // namespace
} // namespace lumivane
