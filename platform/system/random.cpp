/*
 * Routes the random functions through one replaceable source, by default a 64-bit Mersenne Twister
 * with a fixed starting seed, so unseeded runs repeat the same sequence. The source pointer and
 * the generator are plain globals without a lock.
 */
#include "platform/system/random.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lumivane
{

namespace
{
class DefaultRandom : public RandomSource
{
public:
    void Seed(std::int32_t seed) override { engine_.seed(static_cast<std::uint32_t>(seed)); }
    double NextDouble() override
    {
        // 53 random bits: uniform in [0, 1) and never 1.
        const std::uint64_t bits = engine_() >> 11;
        return static_cast<double>(bits) * 0x1.0p-53;
    }

private:
    std::mt19937_64 engine_{0x4C756D69u};
};

DefaultRandom defaultRandom;
RandomSource* randomSource = &defaultRandom;
} // namespace

std::int32_t RandomSource::InRange(std::int32_t lo, std::int32_t hi)
{
    // Computed in double because the full int32 range has 4294967296 values, too many for int32.
    const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
    const auto offset = static_cast<std::int64_t>(std::floor(NextDouble() * span));
    // For 1 to 6 the span is 6, and 0.5 gives offset 3, so 4. The minimum caps the result at hi if
    // a source returns 1.0.
    return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(lo) + offset, hi));
}

std::int32_t ScriptedRandom::InRange(std::int32_t lo, std::int32_t hi)
{
    if (next >= script.size())
        return lo;
    return std::clamp(script[next++], lo, hi);
}

void SetRandomSource(RandomSource* source)
{
    randomSource = source != nullptr ? source : &defaultRandom;
}

void SeedRandom(std::int32_t seed)
{
    randomSource->Seed(seed);
}

std::int32_t RandomInRange(std::int32_t a, std::int32_t b)
{
    return a <= b ? randomSource->InRange(a, b) : randomSource->InRange(b, a);
}

float RandomFloat()
{
    // Rounding to float can reach 1.0f from just below 1.0: keep the half-open range.
    const auto value = static_cast<float>(randomSource->NextDouble());
    return value < 1.0f ? value : std::nextafter(1.0f, 0.0f);
}

double Rnd(double min, double max)
{
    return min + (max - min) * randomSource->NextDouble();
}

} // namespace lumivane
