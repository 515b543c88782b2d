#pragma once
// The gadget record behind a TGadget, shared by the toolkit's sources and its tests.

#include "platform/gui/gui.h"
#include "platform/scene/pixmap.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

enum class GadgetKind
{
    Window,
    Label,
    Button,
    Canvas,
    Menu,
};

namespace detail
{
struct SurfaceRelease
{
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// The off-screen side of a canvas: its framebuffer in the toolkit's GL context and the last picture.
struct CanvasSurface
{
    uint32_t framebuffer = 0;
    uint32_t colourBuffer = 0;
    uint32_t depthBuffer = 0;
    TPixmap shown;     // the picture after the last Flip (RGBA, top-down)
    SurfacePtr screen; // the same picture for GTK to paint (only with a display)
    int64_t flips = 0;
};
} // namespace detail

class GadgetData
{
public:
    GadgetKind kind = GadgetKind::Label;
    int32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string text;
    std::string tip;
    TGuiFont font;
    bool hasFont = false;
    int32_t textColour = -1;       // 0xRRGGBB, -1: the theme's
    int32_t backgroundColour = -1; // 0xRRGGBB, -1: the theme's
    bool hidden = false;
    bool alive = true;
    std::weak_ptr<GadgetData> parent;
    std::vector<TGadget> children;

    // Menus.
    int32_t tag = 0;
    int32_t hotkey = 0;
    int32_t modifier = 0;
    TGadget menuRoot; // windows: the root of their menus

    // GTK side (null without a display). `widget` is what sits in the parent (a frame around a framed
    // label); `inner` carries the text (the label inside the frame) or, for a window, the fixed
    // container its children are placed on.
    GtkWidget* widget = nullptr;
    GtkWidget* inner = nullptr;
    GtkAccelGroup* accelGroup = nullptr; // windows: their hot keys
    GtkCssProvider* css = nullptr;       // owned: the gadget's font and colours
    std::vector<GClosure*> accelerators; // menus: the hot-key closures they connected
    std::vector<uint32_t> keysDown;      // windows: keys held, so repeats are dropped

    detail::CanvasSurface surface;
};

namespace detail
{
// The GTK widget of a gadget (null without a display or for a freed gadget).
GtkWidget* GadgetWidget(const TGadget& gadget);
// Turns dropped URIs into window-accept events, one per local file or folder; other URIs are skipped.
void DeliverDroppedUris(GadgetData& window, const char* const* uris);
// The canvas toolkit's pieces used by gui.cpp.
void ReleaseCanvasSurface(GadgetData& canvas);
void PaintCanvasOnScreen(GadgetData& canvas, cairo_t* cr);
void InstallCanvasFlipHook();
} // namespace detail

} // namespace lumivane
