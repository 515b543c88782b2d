// RenderWorld per frame with 100, 1000 and 10000 picture sprites, on the null backend (the kit's own
// CPU work: transforms, culling, sorting, vertex building) and on Mesa (plus the driver, glFinish'ed).

#include "platform/scene/camera.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/scene/gl.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace
{

using namespace lumivane;

// A show-like scene: pictures on a turning anchor in front of the camera, a quarter of them fading,
// a few textures shared among them, an overlay camera with a handful of buttons.
Entity BuildScene(int64_t count)
{
    std::array<TTexture, 4> textures{};
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const TPixmap p = CreatePixmap(64, 64, PF_RGBA8888);
        ClearPixels(p, 0xFF000000u | static_cast<uint32_t>(0x3F3F3F * (i + 1)));
        textures[i] = TextureFromPixmap(p, 0);
    }
    const Entity pivot = CreatePivot();
    const Entity cam = CreateCamera(pivot);
    CameraRange(cam, 0.1f, 1000.0f);
    PositionEntity(pivot, 0, 0, -10);
    const Entity anchor = CreatePivot();
    for (int64_t i = 0; i < count; ++i)
    {
        const Entity s = CreateSprite(anchor);
        const float a = static_cast<float>(i) * 0.61803f;
        PositionEntity(s, 8.0f * static_cast<float>(i % 41) / 41.0f - 4.0f,
                       6.0f * static_cast<float>(i % 37) / 37.0f - 3.0f,
                       10.0f * static_cast<float>(i % 13) / 13.0f);
        RotateEntity(s, 0, a * 57.0f, 0);
        SpriteViewMode(s, 2);
        EntityFX(s, 17);
        ScaleSprite(s, 1.0f, 0.75f);
        if (i % 4 == 0)
            EntityAlpha(s, 0.5f);
        const TBrush brush = CreateBrush();
        BrushTexture(brush, textures[static_cast<size_t>(i) % textures.size()]);
        PaintSurface(GetSurface(s, 1), brush);
        FreeBrush(brush);
    }
    const Entity overlay = CreateCamera();
    PositionEntity(overlay, 1000, 1000, 1000);
    CameraRange(overlay, 0.1f, 20.0f);
    CameraClsMode(overlay, 0, 1);
    for (int i = 0; i < 8; ++i)
    {
        const Entity button = CreateSprite(overlay);
        PositionEntity(button, static_cast<float>(i) * 0.3f - 1.0f, -1.5f, 3.5f);
        ScaleSprite(button, 0.075f, 0.075f);
        EntityOrder(button, -5);
    }
    return anchor;
}

void RunFrames(benchmark::State& state, bool finish)
{
    const Entity anchor = BuildScene(state.range(0));
    for (int i = 0; i < 3; ++i)
        RenderWorld(); // warm-up: buffers reach their size
    for (auto _ : state)
    {
        TurnEntity(anchor, 0, 0.5f, 0);
        RenderWorld();
        if (finish)
            glFinish();
    }
    state.counters["drawn"] = LastRenderStats().sprites;
    state.counters["batches"] = LastRenderStats().drawCalls;
    ClearWorld(1, 1, 1);
}

void BM_RenderWorldNull(benchmark::State& state)
{
    UseNullBackend(1280, 720);
    RunFrames(state, false);
    EndGraphics();
}

void BM_RenderWorldMesa(benchmark::State& state)
{
    UseGlBackend();
    if (!Graphics3D(1280, 720, 0, 2, 0))
    {
        state.SkipWithError("no GL 3.3 display (run under xvfb-run)");
        return;
    }
    RunFrames(state, true);
    EndGraphics();
}

BENCHMARK(BM_RenderWorldNull)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWorldMesa)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
