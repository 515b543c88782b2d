// Menus on the headless kit at 1920 x 1080: the triggers file, the column, touches and their outcomes.
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/menus.h"
#include "engine/osd.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/system/clock.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using enginetest::EndTestEngine;
using enginetest::LogCapture;
using enginetest::StartTestEngine;
using enginetest::StepClock;
using enginetest::TempShowFolder;
using enginetest::WritePng;
using enginetest::WriteText;

// --- The triggers file ---

struct TriggerCase
{
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;
    const char* why;
};

TEST(MenuTriggers, ReadsLinePairs)
{
    const TriggerCase cases[] = {
        {"a.png\nSummer\nb.png", {{"a.png", "Summer"}}, "an odd last line pairs with nothing and is skipped"},
        {"a.png\n\nb.png\nWinter\n", {{"b.png", "Winter"}}, "a pair with an empty line is skipped whole"},
        {"\nSummer\nb.png\nWinter\n", {{"b.png", "Winter"}}, "an empty picture line skips its pair too"},
        {"a.png\r\nSummer\r\nb.png\nWinter\n",
         {{"a.png", "Summer"}, {"b.png", "Winter"}},
         "CR LF and LF line ends both work"},
        {"a.png \n Summer \n", {{"a.png ", " Summer "}}, "nothing is trimmed"},
        {"c.png\nSummer\nc.png\nWinter\n",
         {{"c.png", "Summer"}, {"c.png", "Winter"}},
         "file order is kept, duplicates included"},
        {"\n\n\n\n", {}, "only empty lines: no trigger"},
        {"", {}, "an empty file: no trigger"},
    };
    TempShowFolder folder;
    for (const TriggerCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        WriteText("Triggers.vnt", c.text);
        const auto triggers = LoadTriggers("Triggers.vnt");
        ASSERT_EQ(triggers.size(), c.want.size());
        for (std::size_t i = 0; i < triggers.size(); ++i)
        {
            EXPECT_EQ(triggers[i]->imageName, c.want[i].first);
            EXPECT_EQ(triggers[i]->target, c.want[i].second);
        }
    }
    EXPECT_TRUE(LoadTriggers("Missing.vnt").empty());
}

// --- Menus in the scene ---

// A show folder with two menus and two set files, and the 3D display open on the null backend.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestEngine(clock);
        UseNullBackend(1920, 1080);

        // "Left": a (head, no trigger), b (a set that is not listed), c (Summer, named twice), d (Winter).
        WritePng("Menus/Left/a.png", 64, 64, 200, 60, 60, 1);
        WritePng("Menus/Left/b.png", 64, 64, 60, 200, 60, 2);
        WritePng("Menus/Left/c.png", 64, 64, 60, 60, 200, 3);
        WritePng("Menus/Left/d.png", 64, 64, 200, 200, 60, 4);
        WriteText("Menus/Left/Triggers.vnt", "b.png\nNowhere\nc.png\nSummer\nc.png\nWinter\nd.png\nWinter\n");
        // "Right": its head switches by itself.
        WritePng("Menus/Right/x.png", 64, 64, 90, 90, 90, 5);
        WritePng("Menus/Right/y.png", 64, 64, 150, 150, 150, 6);
        WriteText("Menus/Right/Triggers.vnt", "x.png\nWinter\n");
        WritePng("Pictures/Sun/s1.png", 64, 64, 250, 220, 80, 7);
        WritePng("Pictures/Snow/w1.png", 64, 64, 230, 230, 250, 8);
        WriteText("Sets/Summer.set", "Sun\n\n1\n0\n\n0\n");
        WriteText("Sets/Winter.set", "Snow\n\n1\n0\n\n0\n");
        WritePng("Data/Hide Menus.png", 64, 64, 255, 255, 255, 9);
        WritePng("Data/Show Menus.png", 64, 64, 255, 255, 255, 10);

        ASSERT_TRUE(Start3D(1920, 1080, 32, 2, 0, ""));
    }

    void TearDown() override { EndTestEngine(); }

    static std::shared_ptr<TElement> Picture(const TMenu& menu, const std::string& name)
    {
        for (const auto& element : menu.chain)
        {
            if (EntityName(element->sprite) == name)
                return element;
        }
        ADD_FAILURE() << "no picture " << name;
        return nullptr;
    }

    // Touches the picture where overlayCam sees its centre.
    static std::shared_ptr<TElement> Touch(const TElement& element)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!CameraProjectPoint(overlayCam, EntityX(element.sprite, 1), EntityY(element.sprite, 1),
                                EntityZ(element.sprite, 1), x, y))
        {
            ADD_FAILURE() << "picture behind the overlay camera";
            return nullptr;
        }
        return HandleMenuHit(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }

    // Runs menu frames until every picture of the menu stands still.
    static void Settle(const TMenu& menu)
    {
        for (int frame = 0; frame < 3000; ++frame)
        {
            bool still = true;
            for (const auto& element : menu.chain)
                still = still && element->AtDestination() != 0;
            if (still)
                return;
            UpdateMenus(1.0f);
        }
        ADD_FAILURE() << "the menu never came to rest";
    }

    TempShowFolder folder;
    StepClock clock;
};

TEST_F(MenuTest, ColumnStandsAtTheTopLeftAndStacksDownward)
{
    LoadMenu("Menus/Left");
    LoadMenu("Menus/Right");
    ASSERT_EQ(menuList.size(), 2u);

    EXPECT_NEAR(EntityX(menuRoot), -16.5278f, 0.001f);
    EXPECT_NEAR(EntityY(menuRoot), 8.75f, 0.001f);
    EXPECT_NEAR(EntityZ(menuRoot), 17.7778f, 0.001f);
    EXPECT_EQ(GetParent(menuRoot), overlayCam);
    EXPECT_EQ(GetParent(menuTarget), overlayCam);
    EXPECT_FLOAT_EQ(EntityY(menuList[0]->anchor), 0.0f);
    EXPECT_FLOAT_EQ(EntityY(menuList[1]->anchor), -2.25f);

    SlideMenusOut(1, 0);
    EXPECT_NEAR(EntityX(menuRoot), -19.0278f, 0.001f);
    EXPECT_NEAR(EntityX(menuTarget), -19.0278f, 0.001f);
    EXPECT_NEAR(EntityY(menuRoot), 8.75f, 0.001f);

    // Each head starts closed, snapped onto its anchor, drawn after the scene.
    for (const auto& menu : menuList)
    {
        EXPECT_EQ(menu->element->active, 0);
        EXPECT_LT(EntityDistance(menu->element->sprite, menu->anchor), 0.001f);
        EXPECT_EQ(GetEntityOrder(menu->element->sprite), -1);
    }
}

TEST_F(MenuTest, ChainFollowsTheFolderOrderAndListsTriggerSets)
{
    LogCapture log(1);
    LoadMenu("Menus/Left");
    ASSERT_EQ(menuList.size(), 1u);
    const TMenu& menu = *menuList[0];
    std::vector<std::string> order;
    for (std::shared_ptr<TElement> e = menu.element; e; e = e->childElement.lock())
        order.push_back(EntityName(e->sprite));
    EXPECT_EQ(order, (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
    ASSERT_EQ(menu.triggerList.size(), 4u);
    EXPECT_NE(FindSet("Summer"), nullptr);
    EXPECT_NE(FindSet("Winter"), nullptr);
    EXPECT_EQ(FindSet("Nowhere"), nullptr);
    EXPECT_EQ(log.Count("Loading Menu Menus/Left"), 1);
}

TEST_F(MenuTest, FailedMenuIsNotListedAndAddsNoSet)
{
    // A folder without a loadable picture (one too small, and triggers naming a real set), and a file.
    WriteText("Menus/Empty/tiny.png", "not a picture");
    WriteText("Menus/Empty/Triggers.vnt", "tiny.png\nSummer\n");
    WriteText("Menus/readme.txt", "menus go here");
    LogCapture log(1);
    LoadMenu("Menus/Empty");
    LoadMenu("Menus/readme.txt");
    EXPECT_TRUE(menuList.empty());
    EXPECT_EQ(FindSet("Summer"), nullptr);
    EXPECT_EQ(log.Count("Failed to load menu Menus/Empty"), 1);
    EXPECT_EQ(log.Count("Failed to load menu Menus/readme.txt"), 1);
    EXPECT_EQ(totalElements, 0);
}

TEST_F(MenuTest, TouchesOpenAndCloseMenus)
{
    // Here touches only open and close: the heads switch nothing.
    WriteText("Menus/Right/Triggers.vnt", "");
    LoadMenu("Menus/Left");
    LoadMenu("Menus/Right");
    TMenu& left = *menuList[0];
    TMenu& right = *menuList[1];

    // A closed head opens its menu in front of the overlay camera.
    EXPECT_EQ(Touch(*left.element), left.element);
    EXPECT_EQ(left.element->active, 1);
    EXPECT_EQ(GetEntityOrder(left.element->sprite), 0);
    EXPECT_FLOAT_EQ(left.element->changeTime, 60000.0f);
    Settle(left);

    // With another menu open too (opened without its trigger), touching a picture of an open menu leaves
    // that other menu open.
    right.element->MakeActive(overlayCam, nullptr, 0);
    const std::shared_ptr<TElement> b = Picture(left, "b.png");
    ASSERT_EQ(b->active, 1);
    EXPECT_EQ(Touch(*b), b);
    EXPECT_EQ(left.element->active, 1);
    EXPECT_EQ(right.element->active, 1);

    // An on-screen button in front of a closed menu's head is picked first: nothing closes.
    CollapseMenus(1);
    left.MakeActive(left.element);
    const std::shared_ptr<TOSDITem> button = CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk);
    ASSERT_NE(button, nullptr);
    const Entity head = right.element->sprite;
    // On the ray from the overlay camera to the head, 1 unit ahead (the button plane).
    const float hz = EntityZ(head, 1) - EntityZ(overlayCam, 1);
    PositionEntity(button->sprite, (EntityX(head, 1) - EntityX(overlayCam, 1)) / hz,
                   (EntityY(head, 1) - EntityY(overlayCam, 1)) / hz, 0.0f, 0);
    ShowEntity(button->sprite);
    EXPECT_EQ(Touch(*right.element), nullptr);
    EXPECT_EQ(left.element->active, 1);
    EXPECT_EQ(right.element->active, 0);
    HideEntity(button->sprite);

    // Touching a closed menu closes the open one first.
    EXPECT_EQ(Touch(*right.element), right.element);
    EXPECT_EQ(left.element->active, 0);
    EXPECT_EQ(right.element->active, 1);

    // Empty space closes every menu.
    EXPECT_EQ(HandleMenuHit(1900, 1000), nullptr);
    EXPECT_EQ(right.element->active, 0);
    EXPECT_EQ(GetEntityOrder(right.element->sprite), -1);
}

TEST_F(MenuTest, TriggersSwitchSets)
{
    LoadMenu("Menus/Left");
    TMenu& left = *menuList[0];
    const std::shared_ptr<TOSDITem> hide = CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk);
    const std::shared_ptr<TOSDITem> show = CreateOSDItem("Data/Show Menus.png", 1001, ButtonPicture::Disk);
    ASSERT_TRUE(hide && show);
    const std::shared_ptr<TImageSet> summer = FindSet("Summer");
    const std::shared_ptr<TImageSet> winter = FindSet("Winter");
    ASSERT_TRUE(summer && winter);
    LogCapture log(10);

    auto openAndTouch = [&](const std::string& name)
    {
        SlideMenusIn(1);
        if (left.element->active == 0)
            Touch(*left.element);
        Settle(left);
        return Touch(*Picture(left, name));
    };

    // A set that is not listed: logged, the menu stays open, the show goes on.
    EXPECT_NE(openAndTouch("b.png"), nullptr);
    EXPECT_EQ(log.Count("Menu item b.png FAILED to switch to Nowhere"), 1);
    EXPECT_EQ(left.element->active, 1);
    EXPECT_EQ(activeSet, nullptr);

    // A listed set not loaded yet: the column goes at once, sparks and toggles vanish, the set loads.
    // The first trigger naming the picture counts.
    SpawnSpark(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_FALSE(sparkList.empty());
    hide->alpha = 0.99f;
    ASSERT_EQ(summer->imagesLoaded, 0);
    EXPECT_NE(openAndTouch("c.png"), nullptr);
    EXPECT_EQ(log.Count("Menu item c.png triggered switch to Summer"), 1);
    EXPECT_EQ(activeSet, summer);
    EXPECT_EQ(left.element->active, 0);
    EXPECT_NEAR(EntityX(menuRoot), MenuHiddenPosition().x, 0.001f);
    EXPECT_TRUE(sparkList.empty());
    for (const auto& button : {hide, show})
    {
        EXPECT_EQ(button->alpha, 0.0f);
        EXPECT_EQ(button->alphaChange, 0.0f);
    }

    // Away to Winter, then back: Summer has its pictures still, so the column slides without a jump.
    EXPECT_NE(openAndTouch("d.png"), nullptr);
    ASSERT_EQ(activeSet, winter);
    ASSERT_NE(summer->imagesLoaded, 0);
    EXPECT_NE(openAndTouch("c.png"), nullptr);
    EXPECT_EQ(activeSet, summer);
    EXPECT_NEAR(EntityX(menuTarget), MenuHiddenPosition().x, 0.001f);
    EXPECT_NEAR(EntityX(menuRoot), MenuShownPosition().x, 0.001f);
    EXPECT_EQ(hide->alphaChange, -0.05f);
    EXPECT_EQ(show->alphaChange, 0.05f);

    // The set on show is not loaded again; only a set with a view time restarts its shape's time.
    const int loads = log.Count("- Loading set display for: Summer");
    summer->timeLeft = 7;
    openAndTouch("c.png");
    EXPECT_EQ(summer->timeLeft, 7);
    summer->viewDuration = 5000;
    openAndTouch("c.png");
    EXPECT_EQ(summer->timeLeft, 5000);
    EXPECT_EQ(log.Count("- Loading set display for: Summer"), loads);
    EXPECT_EQ(activeSet, summer);
}

TEST_F(MenuTest, ClosedHeadWithATriggerOpensAndSwitchesInOneTouch)
{
    LoadMenu("Menus/Right");
    LogCapture log(1);
    EXPECT_EQ(Touch(*menuList[0]->element), menuList[0]->element);
    EXPECT_EQ(log.Count("Menu item x.png triggered switch to Winter"), 1);
    EXPECT_EQ(activeSet, FindSet("Winter"));
}

TEST_F(MenuTest, ATriggerThatLoadsNothingGivesTheTogglesBack)
{
    LoadMenu("Menus/Right");
    const std::shared_ptr<TOSDITem> hide = CreateOSDItem("Data/Hide Menus.png", 1000, ButtonPicture::Disk);
    const std::shared_ptr<TOSDITem> show = CreateOSDItem("Data/Show Menus.png", 1001, ButtonPicture::Disk);
    ASSERT_TRUE(hide && show);
    const std::shared_ptr<TImageSet> winter = FindSet("Winter");
    ASSERT_NE(winter, nullptr);
    winter->LoadSet();
    // The set on show without its pictures: the trigger hides the toggles as for a load, but the set on
    // show is not loaded again.
    winter->UnloadPools();
    hide->alpha = 0.99f;
    const uint64_t loads = setLoadCount;
    Touch(*menuList[0]->element);
    EXPECT_EQ(setLoadCount, loads);
    EXPECT_EQ(hide->alpha, 0.0f);
    EXPECT_EQ(hide->alphaChange, -0.05f);
    EXPECT_EQ(show->alphaChange, 0.05f) << "the show button fades in as after any slide out";
}

TEST_F(MenuTest, OpenMenuClosesAfterSixtySecondsAtItsPlace)
{
    LoadMenu("Menus/Left");
    TMenu& menu = *menuList[0];
    EXPECT_EQ(AnyMenuBusy(), 0);
    Touch(*menu.element);
    EXPECT_EQ(AnyMenuBusy(), 1);

    // Frames at delta 1 (60 ms): the time counts only from the frame in which the head arrives.
    int frame = 0;
    while (menu.element->AtDestination() == 0 && frame < 1000)
    {
        UpdateMenus(1.0f);
        ++frame;
    }
    ASSERT_EQ(menu.element->AtDestination(), 1);
    ASSERT_EQ(menu.element->active, 1);
    int counted = 1; // the arrival frame counted down already
    while (menu.element->active != 0 && counted < 2000)
    {
        UpdateMenus(1.0f);
        ++counted;
    }
    EXPECT_EQ(counted, 1000);
    EXPECT_EQ(menu.element->active, 0);
    EXPECT_EQ(AnyMenuBusy(), 1); // flying home

    Touch(*menu.element);
    CollapseMenus(1);
    EXPECT_EQ(AnyMenuBusy(), 0);
}

TEST_F(MenuTest, ColumnEasesTowardItsTarget)
{
    LoadMenu("Menus/Left");
    const float shown = MenuShownPosition().x;
    const float hidden = MenuHiddenPosition().x;

    SlideMenusOut(0, 0);
    EXPECT_NEAR(EntityX(menuRoot), shown, 0.001f);
    UpdateMenus(1.0f);
    EXPECT_NEAR(EntityX(menuRoot) - hidden, 2.5f * 0.9f, 0.001f);
    UpdateMenus(2.0f);
    EXPECT_NEAR(EntityX(menuRoot) - hidden, 2.5f * 0.9f * 0.8f, 0.001f);

    // A frame of two seconds lands the column; it never swings past its place.
    UpdateMenus(33.0f);
    EXPECT_NEAR(EntityX(menuRoot), hidden, 0.0001f);

    // Within 0.01 it stops.
    PositionEntity(menuRoot, hidden + 0.009f, EntityY(menuRoot), EntityZ(menuRoot), 0);
    UpdateMenus(1.0f);
    EXPECT_NEAR(EntityX(menuRoot), hidden + 0.009f, 0.00001f);

    SlideMenusIn(0);
    EXPECT_NEAR(EntityX(menuTarget), shown, 0.001f);
    UpdateMenus(1.0f);
    EXPECT_GT(EntityX(menuRoot), hidden + 0.009f);
}

TEST_F(MenuTest, VeryWideDisplayStillShowsAndPicksTheColumn)
{
    // At 32:9 the column stands farther ahead than the overlay camera's ordinary reach of 20 units.
    End3D();
    UseNullBackend(3840, 1080);
    ASSERT_TRUE(Start3D(3840, 1080, 32, 2, 0, ""));
    LoadMenu("Menus/Left");
    ASSERT_GT(EntityZ(menuRoot), 20.0f);
    EXPECT_EQ(Touch(*menuList[0]->element), menuList[0]->element);
}

TEST_F(MenuTest, FreeAllMenusLetsEverythingGo)
{
    LoadMenu("Menus/Left");
    LoadMenu("Menus/Right");
    ASSERT_EQ(totalElements, 6);
    const Entity head = menuList[0]->element->sprite;
    FreeAllMenus();
    EXPECT_TRUE(menuList.empty());
    EXPECT_EQ(totalElements, 0);
    EXPECT_EQ(loadedRam, 0.0);
    EXPECT_FALSE(head);
    EXPECT_FALSE(menuRoot);
    EXPECT_FALSE(menuTarget);
    // Calls on the empty column are harmless.
    UpdateMenus(1.0f);
    CollapseMenus(1);
    EXPECT_EQ(AnyMenuBusy(), 0);
    EXPECT_EQ(HandleMenuHit(960, 540), nullptr);
}

} // namespace
} // namespace lumivane
