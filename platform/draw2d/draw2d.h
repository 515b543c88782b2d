#pragma once
// 2D drawing: images, image fonts, rectangles, ovals and lines, with one global drawing state.
//
// Drawing goes to the current 2D target: the 3D display (between BeginMax2D and EndMax2D, over the
// rendered frame), or a GL surface the window toolkit selected with Set2DTarget (a canvas). Every call
// draws at once, in the order made; positions and sizes are in pixels of the target, x right, y down,
// (0, 0) its top-left corner. Without a GL context (the null backend, no display open) every draw call
// is a harmless no-op, while the state calls, TextWidth and TextHeight still work.
//
// The state (colour, alpha, blend, scale, cls colour, line width, font) is one global state: it stays
// as set across frames, targets and displays until changed.

#include "platform/draw2d/image.h"
#include "platform/draw2d/image_font.h"
#include "platform/scene/display.h"

#include <cstdint>

namespace lumivane
{

// Blend modes of SetBlend.
constexpr int32_t maskBlend = 1;  // pixels with alpha below one half are not drawn; others opaque
constexpr int32_t solidBlend = 2; // opaque: alpha is ignored (text still keeps its letter shapes)
constexpr int32_t alphaBlend = 3; // source over destination by alpha (the initial mode)
constexpr int32_t lightBlend = 4; // added to the destination, weighted by alpha
constexpr int32_t shadeBlend = 5; // multiplies the destination

// Colour of shapes and tint of images and text, each 0..255 (clamped). Initially white.
void SetColor(int32_t red, int32_t green, int32_t blue);
void GetColor(int32_t& red, int32_t& green, int32_t& blue);
// Opacity 0..1 (clamped; NaN counts as 0) multiplying everything drawn. Initially 1.
void SetAlpha(float alpha);
float GetAlpha();
// One of the modes above; other values are ignored.
void SetBlend(int32_t blend);
int32_t GetBlend();
// Scale of images, text, rectangles and ovals about their drawing position (their top-left corner):
// SetScale(0.5, 1) draws an image half as wide, still starting at x. Initially (1, 1).
void SetScale(float scaleX, float scaleY);
void GetScale(float& scaleX, float& scaleY);
// Width of DrawLine in pixels (at least 1; initially 1).
void SetLineWidth(float width);
float GetLineWidth();
// Colour Cls clears to, each 0..255 (clamped). Initially black.
void SetClsColor(int32_t red, int32_t green, int32_t blue);

// Clears the whole current target (colour and depth) to the cls colour.
void Cls();

// A filled rectangle of w x h (scaled) from (x, y).
void DrawRect(float x, float y, float w, float h);
// A filled ellipse inside the box w x h (scaled) from (x, y).
void DrawOval(float x, float y, float w, float h);
// A line from (x1, y1) to (x2, y2), SetLineWidth thick.
void DrawLine(float x1, float y1, float x2, float y2);

// Puts every state value above, and the current font, back to its initial value (tests).
void Reset2DState();

// --- Targets ---

// For the window toolkit: the GL context now current (whose generation gl.h's SetGlContextGeneration
// recorded) is a width x height surface that 2D drawing goes to from now on, into the framebuffer bound
// at draw time. Images and fonts upload into that context on first use.
void Set2DTarget(int32_t width, int32_t height);
// Back to the 3D display as the target.
void Clear2DTarget();
// Size of the current target in pixels: the selected surface, else GraphicsWidth/GraphicsHeight.
int32_t TargetWidth();
int32_t TargetHeight();

// Draw calls that reached GL since the start (for tests: the headless no-op path leaves it unchanged).
int64_t Draw2DCallCount();

} // namespace lumivane
