#include "engine/progress.h"

#include "platform/draw2d/draw2d.h"
#include "platform/draw2d/image.h"
#include "platform/scene/display.h"
#include "platform/system/clock.h"

#if __has_include("embedded/assets_engine.h")
#include "embedded/assets_engine.h"
#define LUMIVANE_HAS_ENGINE_ASSETS 1
#endif

namespace lumivane
{

int32_t progressShown = 0;

namespace
{

struct ProgressImages
{
    TImage bar;   // "Data/ProgressBar.png": the bright bar
    TImage back;  // "Data/ProgressBarBack.png": the dark track
    TImage label; // "Data/ProgressBarLabel.png": the "Loading Please Wait..." badge
};

// Never destroyed: an image releases GL textures, which must not happen after the display has gone at
// exit.
ProgressImages& Images()
{
    static ProgressImages* images = new ProgressImages;
    return *images;
}

// The moment the last frame of the display was shown, on the millisecond clock.
bool framePresented = false;
int32_t lastFrameAt = 0;
// The answer ProgressFrameDue gave for the next DrawProgress, if it was asked.
bool dueAsked = false;
bool dueAnswer = false;
bool pacing = true;

int32_t dueAt = 0; // the clock when the answer was given

bool RefreshPassed()
{
    dueAt = GetMillisecs();
    if (!pacing || !framePresented)
        return true;
    const int32_t hertz = GraphicsHertz() > 0 ? GraphicsHertz() : 60;
    const int64_t elapsed = MillisecsBetween(lastFrameAt, dueAt);
    // A clock that went back (another clock installed) shows a frame and starts again.
    return elapsed < 0 || elapsed * hertz >= 1000;
}

void DrawFrame(float progress, int clear, int render, float alpha)
{
    if (clear != 0)
        Cls();
    if (render != 0)
        RenderWorld();
    BeginMax2D();

    const float shown = ClampProgress(progress);
    SetBlend(alphaBlend);
    SetAlpha(alpha);
    const ProgressImages& images = Images();
    const ProgressLayout layout = LayoutProgress(GraphicsWidth(), GraphicsHeight(), ImageWidth(images.bar));
    const auto x = static_cast<float>(layout.x);
    DrawImage(images.back, x, layout.y);
    SetScale(shown, 1.0f); // the bar grows from its left end
    DrawImage(images.bar, x, layout.y);
    SetScale(1.0f, 1.0f);
    DrawImage(images.label, x, layout.labelY);

    EndMax2D();
    Flip(-1);
}

} // namespace

bool ProgressFrameDue()
{
    if (!dueAsked)
    {
        dueAnswer = RefreshPassed();
        dueAsked = true;
    }
    return dueAnswer;
}

void SetProgressPacing(bool on)
{
    pacing = on;
}

void InitProgressModule()
{
#ifdef LUMIVANE_HAS_ENGINE_ASSETS
    RegisterEngineAssets(); // a name registered before keeps its bytes
#endif
    ProgressImages& images = Images();
    if (!images.bar)
        images.bar = LoadEmbeddedImage("Data/ProgressBar.png");
    if (!images.back)
        images.back = LoadEmbeddedImage("Data/ProgressBarBack.png");
    if (!images.label)
        images.label = LoadEmbeddedImage("Data/ProgressBarLabel.png");
}

float ClampProgress(float progress)
{
    if (progress > 1.0f)
        return 1.0f;
    if (!(progress >= 0.0f))
        return 0.0f; // negative, or not a number
    return progress;
}

ProgressLayout LayoutProgress(int width, int height, int barWidth)
{
    ProgressLayout layout;
    layout.x = width / 2 - barWidth / 2;
    layout.y = static_cast<float>(static_cast<double>(height) - static_cast<double>(height) * 0.1);
    layout.labelY = layout.y - 65.0f; // the badge then lies over the middle of track and bar
    return layout;
}

int DrawProgress(float progress, int clear, int render, float alpha)
{
    if (progressShown == 0)
        FadeProgress(0, 700);
    const bool due = ProgressFrameDue();
    dueAsked = false;
    if (due)
    {
        DrawFrame(progress, clear, render, alpha);
        framePresented = true;
        lastFrameAt = dueAt;
    }
    return 0;
}

int FadeProgress(int fadeOut, int ms)
{
    const int32_t start = GetMillisecs();
    progressShown = 1;
    bool drewFrame = false;
    // Elapsed time, not a deadline: the deadline would pass the 32-bit clock's wrap.
    while (MillisecsSince(start) < ms)
    {
        float a = static_cast<float>(MillisecsSince(start)) / static_cast<float>(ms);
        if (fadeOut != 0)
            a = 1.0f - a;
        if (a > 1.0f)
            a = 1.0f;
        if (!(a >= 0.0f))
            a = 0.0f;
        DrawFrame(static_cast<float>(fadeOut), 1, 1, a);
        drewFrame = true;
    }
    if (drewFrame)
    {
        framePresented = true;
        lastFrameAt = GetMillisecs();
    }
    SetAlpha(1.0f);
    if (fadeOut != 0)
        progressShown = 0;
    return 0;
}

} // namespace lumivane
