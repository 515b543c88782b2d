#include "engine/osd.h"

#include "engine/camera.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "platform/scene/camera.h"
#include "platform/scene/sprite.h"

#include <algorithm>

namespace lumivane
{

std::vector<std::shared_ptr<TOSDITem>> osdItemList;
Entity osdPivot;

namespace
{

constexpr float buttonScale = 0.075f;
constexpr int32_t buttonOrder = -5;
constexpr int32_t pickBox = 3;
constexpr int32_t pickNone = 0;
constexpr int32_t fullBright = 1;
// A button can be clicked only while it is at least this visible.
constexpr float pickableAlpha = 0.25f;
// Fades stop here, never at 1.0.
constexpr float fadeTop = 0.99f;

} // namespace

int TOSDITem::init(const std::string& path, int32_t newId, ButtonPicture source)
{
    const Entity loaded = source == ButtonPicture::Embedded ? LoadEmbeddedPictureSprite(path, osdPivot, -1.0f)
                                                            : LoadPictureSprite(path, osdPivot, -1.0f);
    if (!loaded)
        return 0;
    sprite = loaded;
    vramReserved += lastTextureBytes;
    id = newId;
    // Every button is square: a non-square picture is squashed by its x scale (longer side 1 as loaded).
    const float s = SpriteScaleX(sprite);
    ScaleSprite(sprite, s * buttonScale, s * buttonScale);
    EntityOrder(sprite, buttonOrder);
    EntityAlpha(sprite, alpha);
    HideEntity(sprite);
    EntityPickMode(sprite, pickBox, 1);
    const float sx = SpriteScaleX(sprite);
    const float sy = SpriteScaleY(sprite);
    EntityBox(sprite, -sx, -sy, -0.01f, 2.0f * sx, 2.0f * sy, 0.01f);
    EntityFX(sprite, fullBright);
    osdItemList.push_back(shared_from_this());
    return 1;
}

int TOSDITem::Hide()
{
    alpha = 0.0f;
    alphaChange = 0.0f;
    EntityAlpha(sprite, 0.0f);
    return 0;
}

int TOSDITem::Update(float delta)
{
    // An idle button is left alone, also when a caller has written alpha directly.
    if (alphaChange == 0.0f)
        return 0;
    alpha += delta * alphaChange;
    ShowEntity(sprite);
    if (alpha <= 0.0f && alphaChange <= 0.0f)
    {
        alpha = 0.0f;
        alphaChange = 0.0f;
        HideEntity(sprite);
    }
    else if (alpha >= fadeTop && alphaChange >= 0.0f)
    {
        alpha = fadeTop;
        alphaChange = 0.0f;
    }
    // A caller may have written alpha above 0.99; the kit clamps what it draws to 0..1.
    EntityAlpha(sprite, alpha);
    EntityPickMode(sprite, alpha >= pickableAlpha ? pickBox : pickNone, 1);
    return 0;
}

int TOSDITem::Free()
{
    // Removing the list's pointer may drop the last reference to this button while the call runs.
    const std::shared_ptr<TOSDITem> self = shared_from_this();
    FreeEntity(sprite);
    id = 0;
    const auto it = std::find(osdItemList.begin(), osdItemList.end(), self);
    if (it != osdItemList.end())
        osdItemList.erase(it);
    return 0;
}

void InitOSDModule()
{
    osdItemList.clear();
}

void CreateOSDPivot()
{
    osdPivot = CreatePivot(overlayCam);
    MoveEntity(osdPivot, 0.0f, 0.0f, 1.0f);
}

std::shared_ptr<TOSDITem> CreateOSDItem(const std::string& path, int32_t id, ButtonPicture source)
{
    auto item = std::make_shared<TOSDITem>();
    if (item->init(path, id, source) != 1)
        return nullptr;
    return item;
}

std::shared_ptr<TOSDITem> GetOSDItem(int32_t id)
{
    for (const std::shared_ptr<TOSDITem>& item : osdItemList)
    {
        if (item->id == id)
            return item;
    }
    return nullptr;
}

std::shared_ptr<TOSDITem> PickOSDItem(int32_t x, int32_t y)
{
    const Entity picked = CameraPick(overlayCam, static_cast<float>(x), static_cast<float>(y));
    if (!picked)
        return nullptr;
    for (const std::shared_ptr<TOSDITem>& item : osdItemList)
    {
        if (item->sprite == picked)
            return item;
    }
    return nullptr;
}

void UpdateOSDItems(float delta)
{
    for (const std::shared_ptr<TOSDITem>& item : osdItemList)
        item->Update(delta);
}

void FreeAllOSDItems()
{
    while (!osdItemList.empty())
        osdItemList.front()->Free();
    FreeEntity(osdPivot);
}

} // namespace lumivane
