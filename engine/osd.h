// On-screen buttons: small flat pictures floating in front of overlayCam, over the 3D show. The engine
// gives them no meaning: the program that creates a button chooses its id, places its sprite (in osdPivot
// space, where the screen spans x -1..1), reacts to its picks and writes its fade.
#pragma once

#include "platform/scene/entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

// Where a button picture comes from: a file built into the program (the home edition's "Bin/..." names)
// or a file on disk, relative to the current directory (the kiosk's "Data/Hide Menus.png").
enum class ButtonPicture
{
    Disk,
    Embedded,
};

class TOSDITem : public std::enable_shared_from_this<TOSDITem>
{
public:
    Entity sprite;            // child of osdPivot; null until init succeeds
    int32_t id = 0;           // chosen by the creator; 0 again after Free
    float alpha = 0.0f;       // current alpha; Update keeps a fade within 0 .. 0.99
    float alphaChange = 0.0f; // alpha change per delta unit; 0 = idle

    // Loads the picture as a sprite under osdPivot (default texture level), adds its texture bytes to
    // vramReserved (never given back), squares it to 0.075 x its loaded x scale, hidden, alpha 0,
    // drawn after the scene (order -5), box-pickable, and appends the button to osdItemList.
    // Returns 1; 0 when the picture cannot be loaded (nothing changed, nothing listed).
    // Call it on a button held in a shared_ptr (CreateOSDItem does), since the list keeps that pointer.
    int init(const std::string& path, int32_t id, ButtonPicture source);
    // Transparent and idle at once. The sprite stays shown and keeps its pick mode. Returns 0.
    int Hide();
    // Applies one fade step: idle buttons are not touched at all. A fade-in stops at exactly 0.99, a
    // fade-out at 0 (and hides the sprite); the button is pickable only from alpha 0.25. Returns 0.
    // Allocates nothing.
    int Update(float delta);
    // Frees the sprite, sets id to 0 and removes the button from osdItemList. Returns 0.
    int Free();
};

// Every live button, in creation order.
extern std::vector<std::shared_ptr<TOSDITem>> osdItemList;
// Carries every button sprite: under overlayCam, 1 unit in front of it. Lives from Start3D to End3D.
extern Entity osdPivot;

// Engine start-up: empties osdItemList without freeing.
void InitOSDModule();

// Makes osdPivot (Start3D, after the cameras exist).
void CreateOSDPivot();
// A new button, or null when its picture cannot be loaded.
std::shared_ptr<TOSDITem> CreateOSDItem(const std::string& path, int32_t id, ButtonPicture source);
// The first button (creation order) with that id, or null.
std::shared_ptr<TOSDITem> GetOSDItem(int32_t id);
// The button under screen pixel (x, y) (origin top-left) as overlayCam picks it, or null when nothing,
// or something that is no button (a menu picture), is the nearest pickable thing there.
std::shared_ptr<TOSDITem> PickOSDItem(int32_t x, int32_t y);
// Update(delta) on every button, in list order. Allocates nothing.
void UpdateOSDItems(float delta);
// Frees every button, then osdPivot (End3D). vramReserved is left as it is.
void FreeAllOSDItems();

} // namespace lumivane
