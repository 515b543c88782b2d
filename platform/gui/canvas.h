#pragma once
// Drawing on canvases with the 2D layer (platform/draw2d).
//
// A canvas draws off screen: every canvas has a framebuffer in one GL context of the toolkit's own (an
// EGL context without a window, so it works whether or not the canvas is on screen, and with no
// display at all). SelectGraphics(CanvasGraphics(canvas)) makes that framebuffer the 2D target; the
// 2D calls (Cls, DrawImage, DrawText ...) then draw into it; Flip(-1) copies the picture to the canvas
// on screen and hands the 2D layer back to the 3D display.
//
// The toolkit's context cannot be made current while the show's display holds its own context (the
// show runs full screen, with the GUI windows hidden); SelectGraphics then fails and nothing is drawn.

#include "platform/gui/gui.h"
#include "platform/scene/pixmap.h"

#include <memory>

namespace lumivane
{

// The drawing surface of a canvas; empty for anything that is not a live canvas.
struct TCanvasGraphics
{
    std::weak_ptr<GadgetData> canvas;
};
TCanvasGraphics CanvasGraphics(const TGadget& canvas);

// Makes the canvas the 2D target until the next Flip (or the next SelectGraphics). False, with the 2D
// target left as it was, when the surface is empty or the toolkit's GL context is unavailable.
bool SelectGraphics(const TCanvasGraphics& graphics);

// The canvas selected now, or null.
TGadget SelectedCanvas();

// What the canvas showed after its last Flip: format 6 (RGBA), top-down rows, the canvas's size;
// null before the first Flip.
TPixmap CanvasPixmap(const TGadget& canvas);

// Number of Flips that reached the canvas.
int64_t CanvasFlipCount(const TGadget& canvas);

} // namespace lumivane
