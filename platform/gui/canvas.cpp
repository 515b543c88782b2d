/*
 * Lets the 2D layer draw into a canvas's own framebuffer and copies the finished picture back to
 * main memory. SelectGraphics makes the toolkit's GL context current, builds the framebuffer if
 * needed and points the 2D layer at it. The next flip reaches CanvasFlipHook, which calls Present
 * to read the pixels and then EndSelection to release the context. The file-wide `selected` ties
 * these steps together, and a canvas being freed ends its own selection through
 * ReleaseCanvasSurface before its GL objects go.
 */
#include "platform/gui/canvas.h"

#include "platform/draw2d/draw2d.h"
#include "platform/gui/detail/gadget.h"
#include "platform/gui/detail/offscreen_gl.h"
#include "platform/scene/display.h"
#include "platform/scene/gl.h"
#include "platform/system/memory.h"

#include <cstring>

namespace lumivane
{

namespace
{

std::weak_ptr<GadgetData> selected;
bool flipHookInstalled = false;
PixelBuffer readBack; // reused: the rows as GL gives them, bottom-up

// A canvas with a zero side fails here, which keeps zero-sized storage away from GL; NewGadget
// turns negative sizes into zero, so those fail as well.
bool IsCanvas(const TGadget& gadget)
{
    return gadget != nullptr && gadget->alive && gadget->kind == GadgetKind::Canvas && gadget->width > 0 &&
           gadget->height > 0;
}

void DeleteFramebuffer(detail::CanvasSurface& s)
{
    if (s.framebuffer != 0)
        glDeleteFramebuffers(1, &s.framebuffer);
    if (s.colourBuffer != 0)
        glDeleteRenderbuffers(1, &s.colourBuffer);
    if (s.depthBuffer != 0)
        glDeleteRenderbuffers(1, &s.depthBuffer);
    s.framebuffer = 0;
    s.colourBuffer = 0;
    s.depthBuffer = 0;
}

// In the toolkit's context, which is current.
bool EnsureFramebuffer(GadgetData& canvas)
{
    detail::CanvasSurface& s = canvas.surface;
    // Built once per canvas; the picture in it lasts from one selection to the next.
    if (s.framebuffer != 0)
        return true;
    glGenFramebuffers(1, &s.framebuffer);
    glGenRenderbuffers(1, &s.colourBuffer);
    glGenRenderbuffers(1, &s.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, canvas.width, canvas.height);
    glBindRenderbuffer(GL_RENDERBUFFER, s.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, canvas.width, canvas.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        // Unbound before deletion, and the names are cleared so that the next attempt starts
        // afresh.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteFramebuffer(s);
        return false;
    }
    return true;
}

// Ends the selection: the 2D layer draws to the 3D display again and the toolkit's context is let go.
void EndSelection()
{
    // Without the toolkit's context, the GL calls below would act on another context or on none,
    // so only the selection is dropped.
    if (!detail::ToolkitContextCurrent())
    {
        selected.reset();
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Clear2DTarget();
    detail::ReleaseToolkitContext();
    selected.reset();
}

// The framebuffer's picture into the canvas (top-down RGBA) and, on screen, into its cairo surface.
void Present(GadgetData& canvas)
{
    const int32_t w = canvas.width;
    const int32_t h = canvas.height;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(h);
    // Grows to the largest canvas seen and is shared by all canvases, so only the first `bytes`
    // bytes belong to this picture.
    if (readBack.size() < bytes)
        readBack = PixelBuffer(bytes);
    detail::CanvasSurface& s = canvas.surface;
    if (readBack.empty())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    if (s.shown == nullptr || PixmapWidth(s.shown) != w || PixmapHeight(s.shown) != h)
        s.shown = CreatePixmap(w, h, PF_RGBA8888);
    if (s.shown == nullptr)
        return;
    // GL's row 0 is the bottom one: with h = 3, row 0 is filled from source row 2 and row 2 from
    // source row 0.
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(PixmapPixelPtr(s.shown, 0, row),
                    readBack.data() + rowBytes * static_cast<std::size_t>(h - 1 - row), rowBytes);
    // Counted before the widget check, so canvases without a display count flips too.
    ++s.flips;

    if (canvas.widget == nullptr)
        return;
    if (s.screen == nullptr)
        s.screen.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(s.screen.get()) != CAIRO_STATUS_SUCCESS)
    {
        s.screen.reset();
        return;
    }
    // Cairo wants a flush before its pixels are written directly and mark_dirty afterwards, or it
    // may go on using stale data.
    cairo_surface_flush(s.screen.get());
    unsigned char* target = cairo_image_surface_get_data(s.screen.get());
    const int stride = cairo_image_surface_get_stride(s.screen.get());
    for (int32_t row = 0; row < h; ++row)
    {
        const uint8_t* from = PixmapPixelPtr(s.shown, 0, row);
        auto* to = reinterpret_cast<uint32_t*>(target + static_cast<std::ptrdiff_t>(stride) * row);
        // RGB24 is one native-endian 32-bit word per pixel with the top byte unused: bytes 0x12,
        // 0x34, 0x56 become 0x00123456, and alpha is dropped.
        for (int32_t col = 0; col < w; ++col, from += 4)
            to[col] = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | uint32_t{from[2]};
    }
    cairo_surface_mark_dirty(s.screen.get());
    gtk_widget_queue_draw(canvas.widget);
}

bool CanvasFlipHook(int32_t)
{
    const TGadget canvas = selected.lock();
    if (canvas == nullptr)
        return false;
    if (IsCanvas(canvas) && detail::ToolkitContextCurrent())
        Present(*canvas);
    // Ends the selection even if Present was skipped, so one selection lasts for one flip at most.
    EndSelection();
    return true;
}

} // namespace

namespace detail
{
void InstallCanvasFlipHook()
{
    if (flipHookInstalled)
        return;
    flipHookInstalled = true;
    SetFlipHook(CanvasFlipHook);
}

void ReleaseCanvasSurface(GadgetData& canvas)
{
    // Goes first because EndSelection releases the context that the deletion below then takes for
    // itself.
    if (selected.lock().get() == &canvas)
        EndSelection();
    if (canvas.surface.framebuffer != 0 && MakeToolkitContextCurrent())
    {
        DeleteFramebuffer(canvas.surface);
        ReleaseToolkitContext();
    }
    canvas.surface.screen.reset();
}

void PaintCanvasOnScreen(GadgetData& canvas, cairo_t* cr)
{
    if (canvas.surface.screen == nullptr)
        return;
    cairo_set_source_surface(cr, canvas.surface.screen.get(), 0, 0);
    cairo_paint(cr);
}
} // namespace detail

TCanvasGraphics CanvasGraphics(const TGadget& canvas)
{
    if (!IsCanvas(canvas))
        return {};
    return TCanvasGraphics{canvas};
}

bool SelectGraphics(const TCanvasGraphics& graphics)
{
    const TGadget canvas = graphics.canvas.lock();
    if (!IsCanvas(canvas))
        return false;
    detail::InstallCanvasFlipHook();
    // An earlier selection ends without Present, so drawing not yet flipped is not shown; its
    // release also pairs with its own MakeToolkitContextCurrent before the next one.
    if (selected.lock() != nullptr)
        EndSelection();
    if (!detail::MakeToolkitContextCurrent())
        return false;
    if (!EnsureFramebuffer(*canvas))
    {
        detail::ReleaseToolkitContext();
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, canvas->surface.framebuffer);
    glViewport(0, 0, canvas->width, canvas->height);
    Set2DTarget(canvas->width, canvas->height);
    selected = canvas;
    return true;
}

TGadget SelectedCanvas()
{
    return selected.lock();
}

TPixmap CanvasPixmap(const TGadget& canvas)
{
    // There is no alive check: a freed canvas whose handle is still held can give its last
    // picture, as ReleaseCanvasSurface leaves `shown` alone.
    if (canvas == nullptr || canvas->kind != GadgetKind::Canvas || canvas->surface.shown == nullptr)
        return nullptr;
    return CopyPixmap(canvas->surface.shown);
}

int64_t CanvasFlipCount(const TGadget& canvas)
{
    return canvas != nullptr ? canvas->surface.flips : 0;
}

} // namespace lumivane
