// Shape tables and the anchor spin.
#include "engine/shapes.h"

#include "engine/camera.h"
#include "engine/maths.h"
#include "platform/scene/entity.h"

#include <algorithm>
#include <cmath>

namespace lumivane
{

namespace
{

struct ShapeRow
{
    const char* name;
    int32_t fewest;
    int32_t most;
    int32_t track;
};
// clang-format off
constexpr std::array<ShapeRow, shapeTableSize> shapeRows = {{
    {"Unused",                     0,   0, 1},
    {"Circle",                     7, 100, 0},
    {"Tube - Vertical",            9,  40, 0},
    {"Sprial - Vertical",          9,  40, 0},
    {"Randomized Flats",          40, 200, 0},
    {"Close Circle",               3,  25, 0},
    {"Tube - H",                  18,  50, 0},
    {"Spiral - H",                18,  50, 0},
    {"Wall",                       4, 100, 0},
    {"Spiral - Track",            24, 200, 1},
    {"Tower - Track",              4,  40, 1},
    {"Wall - Track",               4,  64, 1},
    {"Waterfall - Track",         15, 100, 1},
    {"Corner Cube -\x10 Front",    8, 100, 0},
    {"Cube Rotating",             18, 150, 0},
    {"Corner Cube -\x10 Back",     8, 100, 0},
    {"Cube All Corners - Track",  18, 149, 1},
    {"Crossed Walls",              7, 200, 0},
    {"Inside Cube",               18, 149, 0},
}};
// clang-format on

bool shapeModuleReady = false;

template <typename T, typename Field> std::array<T, shapeTableSize> Column(Field field)
{
    std::array<T, shapeTableSize> column{};
    for (std::size_t i = 0; i < column.size(); ++i)
        column[i] = shapeRows[i].*field;
    return column;
}

// The rounded square roots of shapes 17 and 18 are 0 with few pictures; raised to 1 the rate stays
// finite (an infinite one would leave the anchor's angles beyond any wrap) and joins the next count's.
double AtLeastOne(double divisor)
{
    return std::max(1.0, divisor);
}

} // namespace

// Filled at static start as well, so a reader before InitShapeModule never sees empty tables.
std::array<std::string, shapeTableSize> shapeNames = Column<std::string>(&ShapeRow::name);
std::array<int32_t, shapeTableSize> minPictures = Column<int32_t>(&ShapeRow::fewest);
std::array<int32_t, shapeTableSize> maxPictures = Column<int32_t>(&ShapeRow::most);
std::array<int32_t, shapeTableSize> trackShape = Column<int32_t>(&ShapeRow::track);

void InitShapeModule()
{
    if (shapeModuleReady)
        return;
    shapeModuleReady = true;
    shapeNames = Column<std::string>(&ShapeRow::name);
    minPictures = Column<int32_t>(&ShapeRow::fewest);
    maxPictures = Column<int32_t>(&ShapeRow::most);
    trackShape = Column<int32_t>(&ShapeRow::track);
}

double ShapeSpinRate(int32_t shape, int32_t count, int32_t cameraCount)
{
    const int32_t n = std::max(count, 1);
    const double root = std::sqrt(static_cast<double>(n));
    const int32_t pictures = std::max(cameraCount, 0);
    switch (shape)
    {
    case 1:
        return 0.5 / CircleRadius(n);
    case 2:
    case 3:
        return 0.25 / CircleRadius(10);
    case 4:
        return 0.25 / std::sqrt(root);
    case 5:
        return 0.25 / CircleRadius(n);
    case 6:
    case 7:
        return -0.25 / CircleRadius(10);
    case 8:
        return 1.0 / root;
    case 14:
        return 1.25 / std::ceil(std::sqrt(2.0 * n));
    case 17:
        return 1.25 / (AtLeastOne(std::ceil(std::sqrt(static_cast<double>(pictures / 2)))) * 2.0);
    case 18:
        return 0.5 / AtLeastOne(std::ceil(std::sqrt(static_cast<double>(pictures / 6))));
    default:
        return 0.0;
    }
}

int32_t TurnAnchorForShape(float delta, int32_t shape, Entity anchor, int32_t count)
{
    // Every angle is read before the turn. The ease closes 5 % of the angle per delta unit, capped at
    // the whole angle: a long frame at a high show speed would overshoot 0 and then swing ever wider.
    const float pitch = EntityPitch(anchor, 0);
    const float yaw = EntityYaw(anchor, 0);
    const float roll = EntityRoll(anchor, 0);
    const float ease = std::min(1.0f, 0.05f * delta);
    float turnPitch = (0.0f - pitch) * ease;
    float turnYaw = (0.0f - yaw) * ease;
    const float turnRoll = (0.0f - roll) * ease;

    const float rate = static_cast<float>(ShapeSpinRate(shape, count, camCount) * static_cast<double>(delta));
    switch (shape)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 14:
    case 17:
    case 18:
        turnYaw = rate;
        break;
    case 6:
    case 7:
        turnPitch = rate;
        break;
    default:
        break;
    }

    if (shape != leavingShapeNumber)
        TurnEntity(anchor, turnPitch, turnYaw, turnRoll, 0);

    RotateEntity(anchor, WrapAngle(EntityPitch(anchor, 0)), WrapAngle(EntityYaw(anchor, 0)),
                 WrapAngle(EntityRoll(anchor, 0)), 0);
    return 0;
}

} // namespace lumivane
