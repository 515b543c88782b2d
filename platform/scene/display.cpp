// The display: the SDL window and its GL context, the null backend, and the frame flip.
#include "platform/scene/display.h"

#include "platform/scene/detail/backend.h"
#include "platform/scene/detail/gl_backend.h"
#include "platform/scene/gl.h"
#include "platform/system/app.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "platform/system/process.h"
#include "platform/system/video.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace lumivane
{
namespace
{

using SteadyClock = std::chrono::steady_clock;

struct WindowRelease
{
    void operator()(SDL_Window* w) const noexcept { SDL_DestroyWindow(w); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowRelease>;

// SDL_GLContext is a plain void pointer, so the context can sit in a unique_ptr to void, which
// needs a deleter of its own.
struct ContextRelease
{
    void operator()(void* c) const noexcept { SDL_GL_DeleteContext(c); }
};
using ContextPtr = std::unique_ptr<void, ContextRelease>;

// The open display. Members are declared in the order they are built, so they go in reverse: the
// backend's GL objects before the context, the context before the window. They go only on the
// explicit paths (EndGraphics, a failed open): the one Display is never destroyed, because a
// destructor run by exit() could talk to an X connection that is already dead.
struct Display
{
    bool videoInitialised = false;
    WindowPtr window;
    ContextPtr context;
    std::unique_ptr<detail::RenderBackend> gl;

    bool open = false;
    bool nullMode = false;
    int32_t nullDesktopWidth = 0;
    int32_t nullDesktopHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hertz = 0;       // the rate the display runs at (0: unknown)
    int32_t windowHertz = 0; // a window's own pacing rate (0: the display's)
    bool fullScreen = false;
    bool modeChanged = false;
    int swapInterval = -2; // unknown
    SteadyClock::time_point lastFlip{};
    uint32_t generation = 0;
    FlipHook flipHook = nullptr;
    // exit() has begun (a return from main, a library giving up): no GL call from here on, so the
    // static destructors that free textures leave the GL names alone.
    bool processEnding = false;
    bool endingWatched = false;
};

Display& TheDisplay()
{
    static Display& display = *new Display;
    return display;
}

// Counts GL and null displays alike and starts at 1, because 0 is what BackendGeneration reports
// while none is open.
uint32_t nextBackendGeneration = 1;
uint32_t glGeneration = 0;
uint32_t nextGlGeneration = 1;

// Before-exit callback: the immediate exit skips destructors, so leave a changed mode here. A lost
// display has no mode left to restore, and no connection to restore it through.
void LeaveFullScreenNow()
{
    Display& d = TheDisplay();
    if (d.window != nullptr && d.modeChanged && !DisplayLost())
    {
        SDL_SetWindowFullscreen(d.window.get(), 0);
        d.modeChanged = false;
    }
}

void CloseGlDisplay(Display& d)
{
    // The backend's GL objects must be deleted in the context that made them, and another one may
    // be current by now.
    if (d.context != nullptr && d.window != nullptr)
        SDL_GL_MakeCurrent(d.window.get(), d.context.get());
    {
        const UncountedAllocations driverAllocations;
        d.gl.reset();
        d.context.reset();
        // The mode is restored while the window still exists, since SDL switches modes through the
        // window.
        if (d.window != nullptr && d.modeChanged)
            SDL_SetWindowFullscreen(d.window.get(), 0);
        d.window.reset();
    }
    d.modeChanged = false;
    // SDL video stays up once started: quitting it would close the X connection and unload the GL
    // driver, which the next display (home opens one per show) must then load again, and whose
    // leftover allocations a leak checker could no longer attribute to the driver.
    RemoveBeforeExit(LeaveFullScreenNow);
    // Undoes the window-to-drawable scale that OpenGlDisplay set for this window.
    SetMouseMapping(1.0f, 1.0f);
}

bool OpenNullDisplay(Display& d, int32_t w, int32_t h)
{
    // One missing dimension replaces both: a request of 0 x 600 opens at the full null desktop
    // size, not at its width by 600.
    if (w <= 0 || h <= 0)
    {
        w = d.nullDesktopWidth;
        h = d.nullDesktopHeight;
    }
    if (w <= 0 || h <= 0)
        return false;
    d.width = w;
    d.height = h;
    d.hertz = 0;
    d.open = true;
    d.generation = nextBackendGeneration++;
    return true;
}

// atexit handler. Registered once a GL context has been made, so it runs before the destructors of
// the engine's global lists (built before main), whose textures would otherwise delete GL names.
void MarkProcessEnding()
{
    TheDisplay().processEnding = true;
    glGeneration = 0;
}

void WatchProcessEnding()
{
    Display& d = TheDisplay();
    if (!d.endingWatched)
        d.endingWatched = std::atexit(MarkProcessEnding) == 0;
}

bool OpenGlDisplay(Display& d, int32_t w, int32_t h, int32_t depth, int32_t mode, int32_t hertz)
{
    if (!d.videoInitialised)
    {
        if (!InitVideo())
            return false;
        d.videoInitialised = true;
    }
    AddBeforeExit(LeaveFullScreenNow);

    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return false;
    if (w <= 0 || h <= 0)
    {
        // No size given: the desktop's.
        w = desktop.w;
        h = desktop.h;
    }
    if (depth == 0)
        depth = 16;
    const int colourBits = depth <= 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, colourBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colourBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, colourBits);

    const bool fullScreen = mode == 1;
    const bool desktopSize = w == desktop.w && h == desktop.h;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen && desktopSize)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    {
        const UncountedAllocations driverAllocations;
        d.window.reset(SDL_CreateWindow(AppTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                        h, flags));
    }
    if (d.window == nullptr)
        return false;
    if (fullScreen && !desktopSize)
    {
        SDL_DisplayMode want{};
        want.w = w;
        want.h = h;
        want.refresh_rate = hertz > 0 ? hertz : 0;
        SDL_DisplayMode closest{};
        if (SDL_GetClosestDisplayMode(0, &want, &closest) == nullptr)
            return false;
        if (SDL_SetWindowDisplayMode(d.window.get(), &closest) != 0)
            return false;
        d.modeChanged = true; // from here on every exit path restores the mode
        if (SDL_SetWindowFullscreen(d.window.get(), SDL_WINDOW_FULLSCREEN) != 0)
            return false;
    }
    SDL_ShowWindow(d.window.get());
    {
        const UncountedAllocations driverAllocations;
        d.context.reset(SDL_GL_CreateContext(d.window.get()));
    }
    if (d.context == nullptr || SDL_GL_MakeCurrent(d.window.get(), d.context.get()) != 0)
        return false;
    d.gl = detail::CreateGlBackend();
    if (d.gl == nullptr)
        return false;

    int drawableW = 0;
    int drawableH = 0;
    SDL_GL_GetDrawableSize(d.window.get(), &drawableW, &drawableH);
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(d.window.get(), &windowW, &windowH);
    if (drawableW <= 0 || drawableH <= 0)
        return false;
    // The pointer arrives in window pixels; drawing and picking use drawable pixels.
    if (windowW > 0 && windowH > 0)
        SetMouseMapping(static_cast<float>(drawableW) / static_cast<float>(windowW),
                        static_cast<float>(drawableH) / static_cast<float>(windowH));

    SDL_DisplayMode current{};
    d.hertz = SDL_GetWindowDisplayMode(d.window.get(), &current) == 0 ? current.refresh_rate : 0;
    if (d.hertz <= 0)
        d.hertz = desktop.refresh_rate > 0 ? desktop.refresh_rate : 0;
    d.width = drawableW;
    d.height = drawableH;
    d.fullScreen = fullScreen;
    d.windowHertz = fullScreen ? 0 : (hertz > 0 ? hertz : 0);
    d.swapInterval = -2;
    d.lastFlip = SteadyClock::now();
    d.open = true;
    d.generation = nextBackendGeneration++;
    glGeneration = nextGlGeneration++;
    WatchProcessEnding();
    return true;
}

} // namespace

// --- Backend access for the rest of the layer ---

detail::RenderBackend* detail::ActiveBackend()
{
    Display& d = TheDisplay();
    if (!d.open)
        return nullptr;
    if (d.nullMode)
        return &TheNullBackend();
    if (d.processEnding || DisplayLost())
        return nullptr;
    return d.gl.get();
}

uint32_t detail::BackendGeneration()
{
    const Display& d = TheDisplay();
    return d.open ? d.generation : 0;
}

// --- GL context generations ---

uint32_t GlContextGeneration()
{
    return TheDisplay().processEnding || DisplayLost() ? 0 : glGeneration;
}

uint32_t NewGlContextGeneration()
{
    WatchProcessEnding();
    glGeneration = nextGlGeneration++;
    return glGeneration;
}

void SetGlContextGeneration(uint32_t generation)
{
    glGeneration = generation;
}

// --- The display ---

bool Graphics3D(int32_t w, int32_t h, int32_t depth, int32_t mode, int32_t hertz)
{
    Display& d = TheDisplay();
    if (d.open)
        EndGraphics();
    if (d.nullMode)
        return OpenNullDisplay(d, w, h);
    if (OpenGlDisplay(d, w, h, depth, mode, hertz))
        return true;
    // Releases whatever the failed open left behind: window, context, changed mode and exit
    // callback.
    CloseGlDisplay(d);
    d.open = false;
    d.width = 0;
    d.height = 0;
    return false;
}

void UseNullBackend(int32_t w, int32_t h)
{
    Display& d = TheDisplay();
    // Closed before nullMode is set, because EndGraphics skips the GL teardown in null mode and
    // would leave the window standing.
    if (d.open)
        EndGraphics();
    d.nullMode = true;
    d.nullDesktopWidth = w;
    d.nullDesktopHeight = h;
    OpenNullDisplay(d, w, h);
}

void UseGlBackend()
{
    Display& d = TheDisplay();
    if (d.open && d.nullMode)
        EndGraphics();
    d.nullMode = false;
}

bool NullBackendInUse()
{
    return TheDisplay().nullMode;
}

int32_t GraphicsWidth()
{
    const Display& d = TheDisplay();
    return d.open ? d.width : 0;
}

int32_t GraphicsHeight()
{
    const Display& d = TheDisplay();
    return d.open ? d.height : 0;
}

bool GraphicsOpen()
{
    return TheDisplay().open;
}

int32_t GraphicsHertz()
{
    const Display& d = TheDisplay();
    return d.open ? d.hertz : 0;
}

void EndGraphics()
{
    Display& d = TheDisplay();
    // A window without an open display still counts as something to close.
    if (!d.open && d.window == nullptr)
        return;
    detail::ForgetTextureNames();
    if (!d.nullMode)
    {
        CloseGlDisplay(d);
        if (glGeneration != 0)
            glGeneration = 0;
    }
    d.open = false;
    d.width = 0;
    d.height = 0;
    d.hertz = 0;
}

void Flip(int32_t sync)
{
    Display& d = TheDisplay();
    // Events first, so that the quit keys work in every loop that flips.
    PollSystem();
    // The hook runs even with no display open. When it returns true, swapping and pacing are both
    // skipped and lastFlip stays as it was.
    if (d.flipHook != nullptr && d.flipHook(sync))
        return;
    if (!d.open || d.nullMode || d.window == nullptr)
        return;

    int interval = 1;
    // A window with its own rate is timed by the sleep below, so the swap must not wait for the
    // retrace as well.
    if (sync == 0 || (sync < 0 && d.windowHertz > 0))
        interval = 0;
    if (interval != d.swapInterval)
    {
        SDL_GL_SetSwapInterval(interval);
        d.swapInterval = interval;
    }
    {
        const UncountedAllocations driverAllocations;
        SDL_GL_SwapWindow(d.window.get());
    }
    if (sync < 0)
    {
        // Pace in software too: a window with its own rate, and servers that ignore the swap interval
        // (a virtual X server) would otherwise spin. With a working vertical retrace the swap has
        // already waited about one period, and the 0.9 margin keeps this from adding to it.
        const int32_t rate = d.windowHertz > 0 ? d.windowHertz : (d.hertz > 0 ? d.hertz : 60);
        // At 60 Hz the display case waits at least 0.9 / 60 s = 15 ms between flips; a window
        // paced to 50 Hz waits the full 20 ms.
        const double factor = d.windowHertz > 0 ? 1.0 : 0.9;
        const auto period = std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(factor / static_cast<double>(rate)));
        const SteadyClock::time_point target = d.lastFlip + period;
        const SteadyClock::time_point now = SteadyClock::now();
        if (now < target)
        {
            std::this_thread::sleep_until(target);
            // Stores the planned time, not the wake-up time, so oversleeping does not add up from
            // frame to frame. A late frame restarts from now instead, so no burst of short frames
            // follows to catch up.
            d.lastFlip = target;
        }
        else
        {
            d.lastFlip = now;
        }
    }
    else
    {
        d.lastFlip = SteadyClock::now();
    }
}

void BeginMax2D()
{
    if (detail::RenderBackend* backend = detail::ActiveBackend())
        backend->BeginMax2D(GraphicsWidth(), GraphicsHeight());
}

void EndMax2D()
{
    if (detail::RenderBackend* backend = detail::ActiveBackend())
        backend->EndMax2D();
}

void SetFlipHook(FlipHook hook)
{
    TheDisplay().flipHook = hook;
}

// --- The null backend ---

detail::NullBackend& detail::TheNullBackend()
{
    // One instance serves every null display, and opening another does not reset its counters or
    // records.
    static NullBackend backend;
    return backend;
}

void detail::NullBackend::DrawFrame(int32_t, int32_t, std::span<const CameraPass> passes,
                                    std::span<const QuadVertex> vertices, std::span<const DrawBatch> batches)
{
    ++frames;
    lastPassCount = passes.size();
    lastQuadCount = vertices.size() / 4;
    lastBatchCount = batches.size();
}

uint32_t detail::NullBackend::CreateTexture()
{
    ++liveTextures;
    // Names rise from 1 and are not handed out again after deletion, so 0 keeps its meaning of no
    // texture.
    return nextName++;
}

bool detail::NullBackend::UploadLevel(uint32_t name, int32_t level, int32_t width, int32_t height,
                                      int32_t rowLength, const uint8_t* rgba)
{
    if (width < 1 || height < 1 || width > maxTextureSize || height > maxTextureSize || rgba == nullptr)
        return false;
    if (recordUploads)
    {
        Level record{name, level, width, height, rowLength, {}};
        const auto rowBytes = static_cast<size_t>(width) * 4;
        for (int32_t y = 0; y < height; ++y)
        {
            // rowLength counts pixels: with width 2 and rowLength 5, row 1 starts at byte 20 and 8
            // bytes are copied, so the record holds the rows without their padding.
            const uint8_t* row = rgba + static_cast<size_t>(y) * static_cast<size_t>(rowLength) * 4;
            record.pixels.insert(record.pixels.end(), row, row + rowBytes);
        }
        uploads.push_back(std::move(record));
    }
    return true;
}

void detail::NullBackend::FinishTexture(uint32_t, int32_t) {}

void detail::NullBackend::DeleteTexture(uint32_t)
{
    --liveTextures;
}

} // namespace lumivane
