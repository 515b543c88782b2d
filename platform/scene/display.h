#pragma once
// The display: one SDL2 window with an OpenGL 3.3 core context, or the null backend for headless runs.
//
// Frame order: RenderWorld; 2D drawing between BeginMax2D and EndMax2D; Flip(-1).

#include <cstdint>

namespace lumivane
{

// Opens the display. mode 1: full screen at w x h and `hertz` (0: any rate); at the desktop size this is
// desktop full screen (no mode change), at another size the mode changes and is restored by EndGraphics
// and on every exit path, including immediate exits. Any other mode: a window of w x h, whose Flip is
// paced to `hertz` (0: to the display). depth 0 means 16; the colour depth is otherwise a request only.
// A display that is already open is closed first. Returns whether a display with a GL 3.3 core context
// opened; on failure nothing stays open (GraphicsWidth/Height read 0).
// With the null backend in force (UseNullBackend) it opens a null display of w x h (the null desktop
// size when w or h is 0) and returns true.
[[nodiscard]] bool Graphics3D(int32_t w, int32_t h, int32_t depth = 0, int32_t mode = 0, int32_t hertz = 60);

// Switches the kit to the null backend and opens a w x h null display at once: no window and no GL;
// entities, picking, texture "uploads" (fake GL names) and RenderWorld's sorting all run; nothing is
// drawn. The size also serves as the null desktop size. For tests and headless tools.
void UseNullBackend(int32_t w, int32_t h);
// Back to the SDL2 + GL backend (closes a null display).
void UseGlBackend();
bool NullBackendInUse();

// The drawable size actually opened, in pixels; 0 when no display is open.
int32_t GraphicsWidth();
int32_t GraphicsHeight();
bool GraphicsOpen();
// The refresh rate the display opened at (0: unknown).
int32_t GraphicsHertz();

// Closes the display and its GL context; restores a changed display mode. Texture GL names die with the
// context (the textures' gltex entries are zeroed). Safe to call when nothing is open.
void EndGraphics();

// Renders every shown entity through every shown camera, in camera creation order. Allocates nothing
// after the first frames at a given scene size. Does nothing without an open display.
void RenderWorld();

// Shows the frame and pumps events. sync -1: paced to the display's rate (full screen, or a window opened
// with hertz 0) or to the window's hertz; 0: not paced; 1: wait for the vertical retrace.
void Flip(int32_t sync = -1);

// Hands the GL state to 2D drawing over the frame: depth test and writes off, culling off, alpha blending
// on, viewport = whole drawable, no program, vertex array or texture bound, unpack row length 0.
// EndMax2D takes it back (the renderer sets its own state again at the next RenderWorld).
void BeginMax2D();
void EndMax2D();

// ShowMousePointer / HideMousePointer come from platform/system/input.h.

// The 2D layer may draw into other GL surfaces (GUI canvases) and flip them itself: while a hook is set,
// Flip first calls it, and when it returns true the flip is done (the 3D display is not swapped).
using FlipHook = bool (*)(int32_t sync);
void SetFlipHook(FlipHook hook);

// Figures of the last RenderWorld.
struct RenderStats
{
    int32_t cameras = 0;   // cameras that rendered
    int32_t sprites = 0;   // sprites drawn (summed over cameras)
    int32_t drawCalls = 0; // batches handed to the backend
};
RenderStats LastRenderStats();

} // namespace lumivane
