// Menus of the kiosk: a column of picture menus in front of the overlay camera, and the triggers that
// switch the show to another set.
#include "engine/menus.h"

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/osd.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/sparks.h"
#include "platform/scene/camera.h"
#include "platform/system/text_file.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumivane
{

std::vector<std::shared_ptr<TMenu>> menuList;
Entity menuRoot;
Entity menuTarget;

namespace
{

constexpr int32_t hideMenusButton = 1000;
constexpr int32_t showMenusButton = 1001;
// Fade of the two menu toggles, alpha per delta unit.
constexpr float toggleFade = 0.05f;
// The column covers this share of the remaining gap per delta unit.
constexpr float columnEase = 0.1f;

void PlaceAt(Entity e, const MenuColumnPosition& p)
{
    PositionEntity(e, p.x, p.y, p.z, 0);
}

void FadeToggles(float hideChange, float showChange)
{
    if (const std::shared_ptr<TOSDITem> hide = GetOSDItem(hideMenusButton))
        hide->alphaChange = hideChange;
    if (const std::shared_ptr<TOSDITem> show = GetOSDItem(showMenusButton))
        show->alphaChange = showChange;
}

} // namespace

void InitMenuModule()
{
    menuList.clear();
}

MenuColumnPosition MenuShownPosition()
{
    return {-menuDepth * aspectWH2 + (1.0f + menuMargin), menuDepth * 2.0f - (1.0f + menuMargin),
            menuDepth * aspectMax2};
}

MenuColumnPosition MenuHiddenPosition()
{
    MenuColumnPosition p = MenuShownPosition();
    p.x = -menuDepth * aspectWH2 - (1.0f + menuMargin);
    return p;
}

void CreateMenuPivots()
{
    menuTarget = CreatePivot(overlayCam);
    menuRoot = CreatePivot(overlayCam);
    PlaceAt(menuTarget, MenuShownPosition());
    PlaceAt(menuRoot, MenuShownPosition());
}

std::vector<std::shared_ptr<TTriggerLink>> LoadTriggers(const std::string& path)
{
    std::vector<std::shared_ptr<TTriggerLink>> triggers;
    TextReader reader(path);
    if (!reader.IsOpen())
        return triggers;
    while (!reader.Eof())
    {
        // Both lines of a pair are read even when the first is empty, so pairs never slip by one.
        std::string imageName = reader.ReadLine();
        std::string target = reader.ReadLine();
        if (imageName.empty() || target.empty())
            continue;
        auto link = std::make_shared<TTriggerLink>();
        link->imageName = std::move(imageName);
        link->target = std::move(target);
        triggers.push_back(std::move(link));
    }
    return triggers;
}

void LoadMenu(const std::string& folder)
{
    LogMessage("Loading Menu " + folder, 1);
    std::vector<std::shared_ptr<TTriggerLink>> triggers = LoadTriggers(folder + "/Triggers.vnt");
    std::vector<std::shared_ptr<TElement>> elements = LoadFolderElements(folder, 0, -1);
    auto menu = std::make_shared<TMenu>();
    if (menu->init(std::move(elements), std::move(triggers)) == 0)
    {
        // The menu and the elements it was given are let go here, which frees their sprites.
        LogMessage("Failed to load menu " + folder, 1);
        return;
    }
    const float n = static_cast<float>(menuList.size());
    PositionEntity(menu->anchor, 0.0f, -n * (2.0f + menuSpacing), 0.0f, 0);
    menuList.push_back(std::move(menu));
}

int TMenu::init(std::vector<std::shared_ptr<TElement>> elements,
                std::vector<std::shared_ptr<TTriggerLink>> triggers)
{
    std::erase(elements, nullptr);
    if (elements.empty())
        return 0;
    anchor = CreatePivot(menuRoot);

    // The chain runs in the folder's order: each picture's child is the next one, the last has none.
    // The links do not own; the menu keeps every element of its chain.
    for (std::size_t i = 0; i + 1 < elements.size(); ++i)
        elements[i]->childElement = elements[i + 1];
    elements.back()->childElement.reset();
    element = elements.front();
    chain = std::move(elements);

    if (!element->sprite || !element->destination)
    {
        // Let go at once: the elements free their sprites and leave the live counts.
        FreeEntity(anchor);
        anchor = Entity{};
        element.reset();
        chain.clear();
        return 0;
    }

    ShowEntity(element->sprite);
    EntityParent(element->sprite, anchor, 1);
    PositionEntity(element->sprite, 0.0f, 0.0f, 0.0f, 0);
    RotateEntity(element->sprite, 0.0f, 0.0f, 0.0f, 0);
    EntityParent(element->destination, anchor, 1);
    PositionEntity(element->destination, 0.0f, 0.0f, 0.0f, 0);
    RotateEntity(element->destination, 0.0f, 0.0f, 0.0f, 0);

    triggerList = std::move(triggers);
    // Lists every target set whose set file exists, so a touch can find it.
    for (std::size_t i = 0; i < triggerList.size(); ++i)
        AddSetByName(triggerList[i]->target);

    MakeInactive(1);
    return 1;
}

int TMenu::MakeActive(const std::shared_ptr<TElement>& hit)
{
    if (!hit || !element)
        return 0;
    // Held for the call: the set switch below must not see this menu go.
    const std::shared_ptr<TMenu> self = weak_from_this().lock();
    hit->MakeActive(overlayCam, nullptr, 0);
    EntityOrder(element->sprite, 0);
    element->changeTime = menuOpenTime;

    const std::string pictureName = EntityName(hit->sprite);
    const auto trigger =
        std::find_if(triggerList.begin(), triggerList.end(),
                     [&](const std::shared_ptr<TTriggerLink>& t) { return t->imageName == pictureName; });
    if (trigger == triggerList.end())
        return 0;
    // Copied: the switch below may do anything to lists, this menu's included.
    const std::shared_ptr<TTriggerLink> link = *trigger;

    const std::shared_ptr<TImageSet> set = FindSet(link->target);
    if (!set)
    {
        LogMessage("Menu item " + link->imageName + " FAILED to switch to " + link->target, 1);
        return 0;
    }
    LogMessage("Menu item " + link->imageName + " triggered switch to " + link->target, 1);
    const bool hidToggles = set->imagesLoaded == 0;
    if (!hidToggles)
    {
        SlideMenusOut(0, 1);
    }
    else
    {
        // A set still to load blocks the screen for a while: the column goes at once.
        SlideMenusOut(1, 1);
        FreeAllSparks();
        if (const std::shared_ptr<TOSDITem> hide = GetOSDItem(hideMenusButton))
            hide->Hide();
        if (const std::shared_ptr<TOSDITem> show = GetOSDItem(showMenusButton))
            show->Hide();
    }
    const uint64_t loadsBefore = setLoadCount;
    if (set != activeSet)
        set->LoadSet();
    else if (set->viewDuration != 0)
        set->timeLeft = set->viewDuration;
    // A completed load (a set that was deleted hands over to another, or to the set on show again)
    // brings the toggles back through the program's set-change handling. A trigger that loaded nothing
    // must not leave them hidden: they end as the slide out leaves them, the show button fading in.
    if (hidToggles && setLoadCount == loadsBefore)
        FadeToggles(-toggleFade, toggleFade);
    return 0;
}

int TMenu::MakeInactive(int snap)
{
    if (!element)
        return 0;
    element->MakeInactive(nullptr);
    EntityOrder(element->sprite, -1);
    EntityParent(element->destination, anchor, 1);
    PositionEntity(element->destination, 0.0f, 0.0f, 0.0f, 0);
    RotateEntity(element->destination, 0.0f, 0.0f, 0.0f, 0);
    element->UpdateStepValues(1);
    if (snap != 0)
        element->Update(1.0f, 1);
    return 0;
}

int TMenu::Update(float delta)
{
    if (!element)
        return 0;
    if (element->Update(delta, 0) == 1)
        MakeInactive(0);
    return 0;
}

int TMenu::Free()
{
    if (element)
        element->Free(1);
    element.reset();
    chain.clear();
    triggerList.clear();
    FreeEntity(anchor);
    anchor = Entity{};
    return 0;
}

std::shared_ptr<TElement> HandleMenuHit(int32_t x, int32_t y)
{
    const Entity picked = CameraPick(overlayCam, static_cast<float>(x), static_cast<float>(y));
    if (!picked)
    {
        CollapseMenus(0);
        return nullptr;
    }
    for (std::size_t i = 0; i < menuList.size(); ++i)
    {
        const std::shared_ptr<TMenu> menu = menuList[i];
        if (!menu->element)
            continue;
        const std::shared_ptr<TElement> hit = menu->element->StackContainsObject(picked);
        if (!hit)
            continue;
        if (hit->active == 0)
            CollapseMenus(0); // touching a closed menu closes the open ones first
        menu->MakeActive(hit);
        return hit;
    }
    return nullptr; // an on-screen button: the menus stay as they are
}

void UpdateMenus(float delta)
{
    // Indexed: a menu's update neither adds nor removes menus.
    for (std::size_t i = 0; i < menuList.size(); ++i)
        menuList[i]->Update(delta);

    if (EntityDistance(menuRoot, menuTarget) <= 0.01f)
        return;
    // Clamped at the whole gap: a frame of 1.2 s or more would carry the column past its place and
    // swing it further away each frame.
    const float factor = std::min(columnEase * delta, 1.0f);
    TranslateEntity(menuRoot, (EntityX(menuTarget, 0) - EntityX(menuRoot, 0)) * factor,
                    (EntityY(menuTarget, 0) - EntityY(menuRoot, 0)) * factor,
                    (EntityZ(menuTarget, 0) - EntityZ(menuRoot, 0)) * factor, 0);
}

void CollapseMenus(int snap)
{
    for (std::size_t i = 0; i < menuList.size(); ++i)
    {
        TMenu& menu = *menuList[i];
        if (menu.element && menu.element->active != 0)
            menu.MakeInactive(snap);
    }
}

int AnyMenuBusy()
{
    for (const std::shared_ptr<TMenu>& menu : menuList)
    {
        if (!menu->element)
            continue;
        if (menu->element->active != 0 || menu->element->AtDestination() == 0)
            return 1;
    }
    return 0;
}

void SlideMenusOut(int snap, int collapse)
{
    PlaceAt(menuTarget, MenuHiddenPosition());
    if (snap != 0)
        PlaceAt(menuRoot, MenuHiddenPosition());
    if (collapse != 0)
        CollapseMenus(snap);
    FadeToggles(-toggleFade, toggleFade);
}

void SlideMenusIn(int snap)
{
    PlaceAt(menuTarget, MenuShownPosition());
    if (snap != 0)
        PlaceAt(menuRoot, MenuShownPosition());
    FadeToggles(toggleFade, -toggleFade);
}

void FreeAllMenus()
{
    for (const std::shared_ptr<TMenu>& menu : menuList)
        menu->Free();
    menuList.clear();
    FreeEntity(menuRoot);
    FreeEntity(menuTarget);
    menuRoot = Entity{};
    menuTarget = Entity{};
}

} // namespace lumivane
