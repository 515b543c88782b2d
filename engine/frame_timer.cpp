#include "engine/frame_timer.h"

#include "platform/system/clock.h"

namespace lumivane
{

float deltaTime = 0.0f;
std::int32_t lastMillis = 0;

void UpdateDeltaTime()
{
    // The difference is taken on 32 bits, wrap-safe: a clock passing 2^32 costs nothing.
    deltaTime = static_cast<float>(MillisecsBetween(lastMillis, GetMillisecs())) / 60.0f;
    lastMillis = GetMillisecs();
}

} // namespace lumivane
