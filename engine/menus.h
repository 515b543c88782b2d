// Menus: columns of pictures at the top left of the overlay view that let visitors switch the show by
// touch. A menu is a folder of pictures (its first picture stands in the column, the others are chained
// after it) with an optional "Triggers.vnt" that names, for some pictures, the set a touch switches to.
// A touched menu opens in front of overlayCam for up to 60000 ms. The column slides off the left edge
// and back; the on-screen buttons 1000 (hide menus) and 1001 (show menus) cross-fade with it.
#pragma once

#include "engine/element.h"
#include "platform/scene/entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

// One line pair of a triggers file: touching the picture imageName switches to the set target.
class TTriggerLink
{
public:
    std::string imageName; // the picture's file name in the menu folder, compared exactly
    std::string target;    // the name of a listed set
};

class TMenu : public std::enable_shared_from_this<TMenu>
{
public:
    std::shared_ptr<TElement> element; // head of the chain: the folder's first picture
    Entity anchor;                     // the menu's place in the column, a child of menuRoot
    // The menu's triggers in file order; empty when it has none.
    std::vector<std::shared_ptr<TTriggerLink>> triggerList;

    // Chains elements in their order behind the first one (the menu keeps them all), parents the head to
    // a new anchor, lists every trigger's target set (AddSetByName) and closes the menu at its anchor.
    // Returns 1; 0 for no elements or a head without sprite or destination (nothing listed).
    int init(std::vector<std::shared_ptr<TElement>> elements,
             std::vector<std::shared_ptr<TTriggerLink>> triggers);
    // Opens the chain at hit in front of overlayCam for 60000 ms and carries out hit's trigger (the first
    // one naming its picture): logs it at level 1 and switches to its set. Returns 0.
    int MakeActive(const std::shared_ptr<TElement>& hit);
    // Closes the chain and starts the head's flight back to the anchor; snap non-zero lands it at once.
    // Returns 0.
    int MakeInactive(int snap);
    // One frame of the chain; closes the menu once its open time has run out. Returns 0.
    int Update(float delta);
    // Frees the whole chain and the anchor. Returns 0.
    int Free();

    // Every element of the chain, head first: the menu owns them, since the stack links do not.
    std::vector<std::shared_ptr<TElement>> chain;
};

// Every loaded menu, in load order.
extern std::vector<std::shared_ptr<TMenu>> menuList;
// Children of overlayCam: menuTarget is where the column should stand, menuRoot (the parent of every
// anchor) eases toward it. Live from Start3D to End3D.
extern Entity menuRoot;
extern Entity menuTarget;

constexpr float menuDepth = 5.0f;
constexpr float menuMargin = 0.25f;
constexpr float menuSpacing = 0.25f;
// Milliseconds a touched menu stays open once it stands in front of the camera.
constexpr float menuOpenTime = 60000.0f;

// Engine start-up: empties menuList without freeing. Calling it again changes nothing more.
void InitMenuModule();

// The column's place in overlayCam space, shown or slid off the left edge (landscape screens).
struct MenuColumnPosition
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
MenuColumnPosition MenuShownPosition();
MenuColumnPosition MenuHiddenPosition();

// Makes menuTarget and menuRoot under overlayCam at the shown position (Start3D, after the cameras).
void CreateMenuPivots();

// The trigger pairs of the file at path (line 1 picture name, line 2 set name; a pair with an empty
// line is skipped), in file order. Empty when the file cannot be read or holds no pair.
std::vector<std::shared_ptr<TTriggerLink>> LoadTriggers(const std::string& path);

// Loads the pictures of folder (and folder + "/Triggers.vnt") as a menu at the bottom of the column.
// Logs "Loading Menu <folder>" at level 1; a folder without a usable picture logs
// "Failed to load menu <folder>" at level 1 and is not listed.
void LoadMenu(const std::string& folder);

// Gives a click at screen pixel (x, y) to the menus (picked through overlayCam). Returns the touched menu
// picture after opening its menu (a closed menu closes the others first), or null: picking nothing
// collapses every menu; picking something that is no menu picture (a button) changes nothing.
std::shared_ptr<TElement> HandleMenuHit(int32_t x, int32_t y);

// One frame of every menu, then eases menuRoot toward menuTarget. Allocates nothing.
void UpdateMenus(float delta);

// Closes every open menu; snap non-zero lands them at once.
void CollapseMenus(int snap);

// 1 while some menu is open or its head is still flying, else 0.
int AnyMenuBusy();

// Slides the column off the left edge (snap: at once), with collapse closing every menu; fades button
// 1000 out and 1001 in (each when it exists).
void SlideMenusOut(int snap, int collapse);

// Slides the column back in (snap: at once); fades button 1000 in and 1001 out.
void SlideMenusIn(int snap);

// Frees every menu, empties menuList, then frees menuRoot and menuTarget (End3D).
void FreeAllMenus();

} // namespace lumivane
