#pragma once

#include <cstdint>

namespace lumivane
{

// Length of the current frame in delta units: elapsed milliseconds / 60 (one unit is 60 ms).
extern float deltaTime;
// GetMillisecs() as read at the end of the last UpdateDeltaTime.
extern std::int32_t lastMillis;

// deltaTime := (GetMillisecs() - lastMillis) / 60, the difference taken wrap-safe on 32 bits; then
// lastMillis := a second clock reading.
void UpdateDeltaTime();

} // namespace lumivane
