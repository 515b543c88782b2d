// A shape change on crowded grids: every picture of a set placed into a random shape, as the set does
// when its shape changes (RepositionAllElements), on the null backend at 1920 x 1080. Randomized Flats
// with 200, 1000 and 2000 pictures (2000 is more than its 1521 lattice points) and the rotating cube with
// 1000 pictures on 1014 cells.
//
// "FromCircle" comes from the circle, whose points block no grid point: the pictures fill the grid one by
// one. "Again" enters the shape from itself, so every other picture already stands on the grid.
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/set.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"
#include "platform/scene/world.h"
#include "platform/system/random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace
{

using namespace lumivane;

// A set of `count` pictures on show, each with a sprite and a destination under the set's anchor.
std::shared_ptr<TImageSet> MakeSet(int64_t count)
{
    auto set = std::make_shared<TImageSet>();
    set->anchorPivot = CreatePivot();
    for (int64_t i = 0; i < count; ++i)
    {
        auto element = std::make_shared<TElement>();
        element->sprite = CreateSprite(set->anchorPivot);
        element->destination = CreatePivot(set->anchorPivot);
        set->sprites.push_back(element);
    }
    return set;
}

void PlaceAll(TImageSet& set, int32_t shape)
{
    set.activeShape = shape;
    set.RepositionAllElements();
}

// state.range(0): the shape, (1): the pictures, (2): 1 enters the shape from itself.
void ShapeChange(benchmark::State& state)
{
    UseNullBackend(1920, 1080);
    InitCameras();
    const auto shape = static_cast<int32_t>(state.range(0));
    const std::shared_ptr<TImageSet> set = MakeSet(state.range(1));
    const bool again = state.range(2) != 0;
    SeedRandom(19);
    PlaceAll(*set, shape);
    uint32_t seed = 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        SeedRandom(seed++);
        if (!again)
            PlaceAll(*set, 1);
        state.ResumeTiming();
        PlaceAll(*set, shape);
    }
    set->sprites.clear();
    FreeCameras();
    ClearWorld(1, 1, 1);
}

void Rows(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shape", "pictures", "again"});
    for (const int64_t again : {0, 1})
    {
        b->Args({4, 2000, again});
        b->Args({4, 1000, again});
        b->Args({4, 200, again});
        b->Args({14, 1000, again});
    }
}

BENCHMARK(ShapeChange)->Apply(Rows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
