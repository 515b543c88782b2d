#pragma once
// The world as a whole.

#include <cstdint>

namespace lumivane
{

// Frees every entity (entities != 0), every brush (brushes != 0) and every texture with its GL names
// (textures != 0; the texture list is emptied). Every handle to what was freed becomes dead.
void ClearWorld(int32_t entities = 1, int32_t brushes = 1, int32_t textures = 1);

} // namespace lumivane
