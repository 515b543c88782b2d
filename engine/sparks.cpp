#include "engine/sparks.h"

#include "engine/camera.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "platform/scene/display.h"
#include "platform/scene/sprite.h"
#include "platform/system/paths.h"
#include "platform/system/random.h"

#include <algorithm>

#if __has_include("embedded/assets_engine.h")
#include "embedded/assets_engine.h"
#define LUMIVANE_HAS_ENGINE_ASSETS 1
#endif

namespace lumivane
{

std::vector<std::shared_ptr<TSpark>> sparkList;
Entity sparkTemplate;
Entity sparkParent;

namespace
{

constexpr const char* embeddedSparkName = "Data/spark.png";
constexpr int32_t blendAdd = 3;
constexpr int32_t sparkOrder = -10;
// Room for a few bursts at once, so spawning seldom grows the list while a show runs.
constexpr size_t sparkListRoom = 256;

} // namespace

int TSpark::init(float x, float y, float z, float size, float speedFactor)
{
    sprite = CopyEntity(sparkTemplate, Entity{});
    // Three draws in this order (red, green, blue), so a seeded run gives the same colours.
    const int32_t red = RandomInRange(1, 255);
    const int32_t green = RandomInRange(1, 255);
    const int32_t blue = RandomInRange(1, 255);
    EntityColor(sprite, static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
    ScaleSprite(sprite, size, size);
    // Real quotients: an integer division here would give speed and alpha 0 and kill every spark at once.
    speed = static_cast<float>(RandomInRange(100, 250) / 1000.0 * speedFactor);
    alpha = static_cast<float>(RandomInRange(85, 100) / 100.0);
    EntityOrder(sprite, sparkOrder);
    PositionEntity(sprite, x, y, z, 0);
    const int32_t pitch = RandomInRange(1, 360);
    const int32_t yaw = RandomInRange(1, 360);
    RotateEntity(sprite, static_cast<float>(pitch), static_cast<float>(yaw), 0.0f, 0);
    sparkList.push_back(shared_from_this());
    return 0;
}

int TSpark::Update(float delta)
{
    alpha -= alpha * 0.1f * delta;
    if (!(alpha > 0.01f))
        return 1;
    EntityAlpha(sprite, alpha);
    speed -= speed * 0.01f * delta;
    // The step is speed per call, not per delta unit: the trail and the bursts were tuned by eye that
    // way. A frame in which no time passed moves nothing, like the fade.
    if (delta != 0.0f)
        MoveEntity(sprite, 0.0f, 0.0f, speed);
    return 0;
}

int TSpark::Free()
{
    // Removing the list's pointer may drop the last reference to this spark while the call runs.
    const std::shared_ptr<TSpark> self = shared_from_this();
    FreeEntity(sprite);
    const auto it = std::find(sparkList.begin(), sparkList.end(), self);
    if (it != sparkList.end())
        sparkList.erase(it);
    return 0;
}

void InitSparkModule()
{
#ifdef LUMIVANE_HAS_ENGINE_ASSETS
    RegisterEngineAssets(); // "Data/spark.png" among them; a name registered before keeps its bytes
#endif
    sparkList.clear();
    sparkList.reserve(sparkListRoom);
}

void LoadSparkTemplate(const std::string& path)
{
    // Left over from a display that was not closed through End3D.
    FreeEntity(sparkParent);
    FreeEntity(sparkTemplate);
    sparkParent = CreatePivot(overlayCam);

    Entity sprite;
    if (!path.empty() && GetPathKind(path) == pathFile)
        sprite = LoadPictureSprite(path, Entity{}, -1.0f);
    // A disk picture that is missing, a folder or unreadable: fall back to the built-in one.
    if (!sprite)
        sprite = LoadEmbeddedPictureSprite(embeddedSparkName, Entity{}, -1.0f);
    sparkTemplate = sprite;
    if (!sprite)
        return;
    EntityParent(sprite, overlayCam, 1);
    PositionEntity(sprite, 0.0f, 0.0f, 20.0f, 0);
    EntityAlpha(sprite, 0.0001f);
    EntityBlend(sprite, blendAdd);
    // Only a template that loaded takes texture memory; lastTextureBytes is stale otherwise.
    vramReserved += lastTextureBytes;
}

void SpawnSpark(float x, float y, float z, float size, float speedFactor)
{
    if (!sparkTemplate)
        return;
    const auto spark = std::make_shared<TSpark>();
    spark->init(x, y, z, size, speedFactor);
}

void SpawnSparkBurst(float x, float y, float z, int32_t count, float size)
{
    for (int32_t i = 0; i <= count; ++i)
        SpawnSpark(x, y, z, size, 1.0f);
}

void SpawnSparkAtScreen(float x, float y)
{
    const float w = static_cast<float>(GraphicsWidth());
    const float h = static_cast<float>(GraphicsHeight());
    if (h <= 0.0f)
        return;
    PositionEntity(sparkParent, 4.0f * (x - w / 2.0f) / h, 2.0f - 4.0f * y / h, aspectMax2, 0);
    SpawnSpark(EntityX(sparkParent, 1), EntityY(sparkParent, 1), EntityZ(sparkParent, 1), 0.3f, 0.03f);
}

void UpdateSparks(float delta)
{
    // Only the last finished spark goes per call; the others stay listed and finish again next time.
    TSpark* finished = nullptr;
    for (const std::shared_ptr<TSpark>& spark : sparkList)
    {
        if (spark->Update(delta) == 1)
            finished = spark.get();
    }
    if (finished != nullptr)
        finished->Free();
}

void FreeAllSparks()
{
    while (!sparkList.empty())
        sparkList.front()->Free();
}

void FreeSparkSystem()
{
    FreeAllSparks();
    FreeEntity(sparkParent);
}

} // namespace lumivane
