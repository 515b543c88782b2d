#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace lumivane
{

// The generator behind every random call. Tests install a fake; the default is a seeded PRNG.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void Seed(std::int32_t seed) = 0;
    // Uniform in [0, 1).
    virtual double NextDouble() = 0;
    // Uniform integer in [lo, hi], lo <= hi guaranteed by the caller (RandomInRange orders them).
    // The default builds it from NextDouble; a fake may override it to script exact values.
    virtual std::int32_t InRange(std::int32_t lo, std::int32_t hi);
};

// A fake for tests: InRange returns the scripted values in turn (each clamped into [lo, hi]);
// when the script is used up it returns lo. NextDouble returns `unit`.
class ScriptedRandom : public RandomSource
{
public:
    explicit ScriptedRandom(std::vector<std::int32_t> values = {}) : script(std::move(values)) {}
    void Seed(std::int32_t) override {}
    double NextDouble() override { return unit; }
    std::int32_t InRange(std::int32_t lo, std::int32_t hi) override;
    std::vector<std::int32_t> script;
    std::size_t next = 0;
    double unit = 0.0;
};

// Installs `source` (not owned); nullptr restores the default generator (keeping its state).
void SetRandomSource(RandomSource* source);

// Seeds the current generator; the same seed gives the same sequence.
void SeedRandom(std::int32_t seed);

// A random integer with both bounds included; the bounds may come in either order.
std::int32_t RandomInRange(std::int32_t a, std::int32_t b);

// A random Float in [0, 1).
float RandomFloat();

// A random Double in [min, max) (or (max, min] when max < min); Rnd(0, 1) is uniform in [0, 1).
double Rnd(double min = 0.0, double max = 1.0);

} // namespace lumivane
