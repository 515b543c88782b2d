// The shapes a set's pictures stand in, by number: their tables (name, fewest and most pictures, whether
// the camera flies a track) and the per-frame spin of the set's anchor pivot.
//
// Numbers 0-18 index the tables; 100 is the leaving move and has no entry. Index the tables only with a
// number for which IsTableShape is true.
#pragma once

#include "platform/scene/entity.h"

#include <array>
#include <cstdint>
#include <string>

namespace lumivane
{

constexpr int32_t shapeTableSize = 19;
constexpr int32_t leavingShapeNumber = 100;

// Display names, byte for byte (13 and 15 hold the control byte 0x10 after the dash).
extern std::array<std::string, shapeTableSize> shapeNames;
// Fewest pictures for which a shape is offered.
extern std::array<int32_t, shapeTableSize> minPictures;
// Most pictures of one generated set; writable: the home window lowers entries to its texture budget.
extern std::array<int32_t, shapeTableSize> maxPictures;
// 1 for a shape that ends when its camera track ends (0, 9, 10, 11, 12, 16), 0 for a timed shape.
extern std::array<int32_t, shapeTableSize> trackShape;

// Builds the four tables once; later calls return at once (so lowered maxPictures entries stay).
void InitShapeModule();

// True for 0..18, the numbers the tables hold.
constexpr bool IsTableShape(int32_t shape) noexcept
{
    return shape >= 0 && shape < shapeTableSize;
}

// One frame of the anchor's spin for `shape` with `count` pictures (below 1 counts as 1), `delta` in delta
// units: turns the anchor by the shape's rate (shapes without a spin ease each local angle toward 0 by
// min(1, 0.05 * delta) of it; 17 and 18 take their count from camCount), except for the leaving shape;
// then always wraps the stored angles into [-180, 180). Always returns 0.
int32_t TurnAnchorForShape(float delta, int32_t shape, Entity anchor, int32_t count);

// The spin rate in degrees per delta unit: yaw for shapes 1-5, 8, 14, 17 and 18, pitch for 6 and 7
// (negative); 0 for every other shape, which eases instead. `count` below 1 counts as 1; 17 and 18 read
// `cameraCount` (camCount) and never divide by less than 1.
double ShapeSpinRate(int32_t shape, int32_t count, int32_t cameraCount);

} // namespace lumivane
