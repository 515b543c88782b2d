// Canvases drawn by the 2D layer in the toolkit's own GL context, read back after Flip.
#include "platform/draw2d/draw2d.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui.h"
#include "platform/scene/display.h"
#include "platform/scene/pixmap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumivane
{
namespace
{

struct Rgb
{
    int r, g, b;
};

// The first three bytes at the address are taken as red, green and blue, so the pixmap must store
// them in that order. Nothing here checks x and y, so callers have to stay inside the picture.
Rgb PixelAt(const TPixmap& pixmap, int x, int y)
{
    const uint8_t* p = PixmapPixelPtr(pixmap, x, y);
    return {p[0], p[1], p[2]};
}

// The 2D state is global, so it is reset before the gadgets are made and again after they are
// freed. Otherwise a colour or selection left by one test would reach the next.
class CanvasDrawing : public ::testing::Test
{
protected:
    CanvasDrawing()
    {
        Reset2DState();
        window_ = CreateWindow("W", 0, 0, 200, 100, nullptr, windowHidden);
        canvas_ = CreateCanvas(0, 0, 160, 90, window_);
    }
    ~CanvasDrawing() override
    {
        // This frees the canvas as well, since a window takes everything in it along.
        FreeGadget(window_);
        Reset2DState();
    }
    TGadget window_;
    TGadget canvas_;
};

TEST_F(CanvasDrawing, DrawsIntoTheCanvasTopDown)
{
    ASSERT_TRUE(SelectGraphics(CanvasGraphics(canvas_)));
    EXPECT_EQ(SelectedCanvas(), canvas_);
    EXPECT_EQ(TargetWidth(), 160);
    EXPECT_EQ(TargetHeight(), 90);
    SetClsColor(255, 255, 255);
    Cls();
    SetColor(200, 0, 0);
    DrawRect(0.0f, 0.0f, 40.0f, 20.0f); // the top-left corner
    SetColor(0, 0, 200);
    DrawRect(120.0f, 70.0f, 40.0f, 20.0f); // the bottom-right corner
    Flip(-1);

    EXPECT_EQ(SelectedCanvas(), nullptr) << "Flip ends the selection";
    EXPECT_EQ(TargetWidth(), GraphicsWidth()) << "2D drawing goes to the 3D display again";
    EXPECT_EQ(CanvasFlipCount(canvas_), 1);
    const TPixmap shown = CanvasPixmap(canvas_);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(PixmapWidth(shown), 160);
    ASSERT_EQ(PixmapHeight(shown), 90);
    // The corners prove the row order. If the rows were upside down, (5, 5) would show drawn row
    // 84, which is white at that x, and its blue of 255 would fail the limit of 50.
    const Rgb topLeft = PixelAt(shown, 5, 5);
    EXPECT_GT(topLeft.r, 150);
    EXPECT_LT(topLeft.b, 50);
    const Rgb bottomRight = PixelAt(shown, 155, 85);
    EXPECT_GT(bottomRight.b, 150);
    EXPECT_LT(bottomRight.r, 50);
    const Rgb middle = PixelAt(shown, 80, 45);
    // 3 * 255 = 765, a sum that only pure white reaches.
    EXPECT_EQ(middle.r + middle.g + middle.b, 765) << "cleared to white";
}

TEST_F(CanvasDrawing, OnlyLiveCanvasesCanBeSelected)
{
    EXPECT_FALSE(SelectGraphics(CanvasGraphics(window_)));
    EXPECT_FALSE(SelectGraphics(TCanvasGraphics{}));
    const TGadget gone = CreateCanvas(0, 0, 10, 10, window_);
    // Taken while the gadget lives but used after it is freed, so SelectGraphics has to notice the
    // death itself.
    const TCanvasGraphics graphics = CanvasGraphics(gone);
    FreeGadget(gone);
    EXPECT_FALSE(SelectGraphics(graphics));
    EXPECT_EQ(CanvasPixmap(canvas_), nullptr) << "nothing shown before the first Flip";
}

TEST_F(CanvasDrawing, FreeingTheSelectedCanvasEndsTheSelection)
{
    const TGadget other = CreateCanvas(0, 0, 20, 20, window_);
    ASSERT_TRUE(SelectGraphics(CanvasGraphics(other)));
    FreeGadget(other);
    EXPECT_EQ(SelectedCanvas(), nullptr);
    EXPECT_EQ(TargetWidth(), GraphicsWidth());
    ASSERT_TRUE(SelectGraphics(CanvasGraphics(canvas_))) << "the context is free for the next canvas";
    Flip(-1);
    EXPECT_EQ(CanvasFlipCount(canvas_), 1);
}

TEST_F(CanvasDrawing, CanvasesWaitWhileTheShowHoldsItsOwnContext)
{
    UseGlBackend();
    ASSERT_TRUE(Graphics3D(320, 240, 32, 2, 0));
    // A refused selection must leave the 2D target alone, which the width of 320 instead of 160
    // shows.
    EXPECT_FALSE(SelectGraphics(CanvasGraphics(canvas_)));
    EXPECT_EQ(TargetWidth(), 320) << "the 2D target stays the display";
    EndGraphics();
    EXPECT_TRUE(SelectGraphics(CanvasGraphics(canvas_))) << "once the display is closed, canvases draw again";
    Flip(-1);
}

} // namespace
} // namespace lumivane
