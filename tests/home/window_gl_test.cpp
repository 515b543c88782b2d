// The main window's canvas painted for real (in the toolkit's GL context) and read back: regions are
// sampled rather than compared with a reference picture, since glyph rasterisation may differ.
#include "embedded/assets_home.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/shapes.h"
#include "home/config.h"
#include "home/window.h"
#include "platform/draw2d/draw2d.h"
#include "platform/gui/canvas.h"
#include "platform/scene/pixmap.h"
#include "platform/system/events.h"
#include "tests/home/home_test_support.h"
#include "tests/home/window_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lumivane
{
namespace
{

using hometest::MakeEvent;

// A rectangle in canvas pixels, half open: x1 and y1 are the first column and row outside it.
// startArea, for example, covers 88 x 40 = 3520 pixels. Regions have to stay within the 702 x 221
// canvas, as Count() does not clip them.
struct Region
{
    int x0, y0, x1, y1;
};

struct Rgb
{
    int r, g, b;
};

Rgb At(const TPixmap& p, int x, int y)
{
    const uint8_t* px = PixmapPixelPtr(p, x, y);
    return {px[0], px[1], px[2]};
}

int Count(const TPixmap& p, Region region, bool (*test)(Rgb))
{
    int n = 0;
    for (int y = region.y0; y < region.y1; ++y)
    {
        for (int x = region.x0; x < region.x1; ++x)
            n += test(At(p, x, y)) ? 1 : 0;
    }
    return n;
}

// Accepts strong red alone: the pale pink at the blended edges of letters fails the green and blue
// limits, so counts come out lower than the full area of the text.
bool Red(Rgb c)
{
    return c.r > 150 && c.g < 80 && c.b < 80;
}

// Blue has to lead red by more than 60, which rules out greys of any brightness, where the
// channels are equal.
bool Blueish(Rgb c)
{
    return c.b > 120 && c.b > c.r + 60;
}

// White sums to 765. The limit of 700 lets a faint tint such as 240, 240, 240 (720) still pass as
// white.
bool NotWhite(Rgb c)
{
    return c.r + c.g + c.b < 700;
}

bool Dark(Rgb c)
{
    return c.r + c.g + c.b < 300;
}

// Opens the real window for each test. The display provider and the globals come first because
// Open() builds on them. The destructor closes the window and removes the provider while monitor_,
// a member of the base class, still exists.
class CanvasPaint : public hometest::WindowTestBase
{
protected:
    CanvasPaint()
    {
        SetDisplayProvider(&monitor_);
        PrepareWindowGlobals();
        home_.Open();
        FlushEvents();
    }
    ~CanvasPaint() override
    {
        home_.Close();
        SetDisplayProvider(nullptr);
        ResetTuningGlobals();
        FlushEvents();
    }

    // Sets the picture count directly, with no folder scan, and paints at once. Besides the
    // returned pixels, the paint leaves startEnabled, trianglesDrawn and the two triangle spots in
    // home_ for the test to read. The slot goes into a global, so it stays selected afterwards.
    TPixmap Paint(int32_t count, int32_t slot)
    {
        home_.pictureCount = count;
        selectedShapeSlot = slot;
        home_.PaintCanvas();
        return CanvasPixmap(home_.shapeCanvas);
    }

    HomeWindow home_;
};

// The start button's place and the warning band.
constexpr Region startArea{580, 144, 668, 184};
// Ends at row 140, above the first row of startArea (144), so that the warning and the button are
// not counted as each other.
constexpr Region warningBand{0, 111, 702, 140};

TEST_F(CanvasPaint, EmptyFolderWarnsAndOffersNoStart)
{
    const TPixmap shown = Paint(0, 0);
    ASSERT_NE(shown, nullptr) << "the canvas could not be drawn";
    EXPECT_FALSE(home_.startEnabled);
    EXPECT_GT(Count(shown, warningBand, Red), 200) << "\"Not enough pictures to use any shape\"";
    EXPECT_EQ(Count(shown, startArea, NotWhite), 0) << "no start button";
    // Every cell faint: nothing dark in the shape row.
    EXPECT_EQ(Count(shown, Region{0, 10, 672, 106}, Dark), 0);
    EXPECT_FALSE(home_.trianglesDrawn);
}

TEST_F(CanvasPaint, ManyPicturesGiveBadgesSentencesAndTheTimeBox)
{
    const TPixmap shown = Paint(250, 0); // Circle holds 100: 3 groups
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(home_.startEnabled);
    EXPECT_TRUE(home_.trianglesDrawn);
    EXPECT_EQ(home_.minusSpot.y, home_.plusSpot.y);
    EXPECT_GT(home_.plusSpot.x, home_.minusSpot.x + 25) << "the time box lies between the triangles";
    // Cells are 96 pixels wide and the badge is looked for from column 40 on, in the lower half.
    // For cell 6 that is columns 616 to 671.
    for (int cell = 0; cell < 7; ++cell)
    {
        SCOPED_TRACE("cell " + std::to_string(cell));
        EXPECT_GT(Count(shown, Region{cell * 96 + 40, 50, cell * 96 + 96, 96}, Blueish), 5) << "a badge";
    }
    // The sentences: dark text below the shape row, left of the start button.
    EXPECT_GT(Count(shown, Region{0, 120, 330, 221}, Dark), 100);
    EXPECT_GT(Count(shown, startArea, NotWhite), 500) << "the start button";
    EXPECT_EQ(Count(shown, warningBand, Red), 0);
}

TEST_F(CanvasPaint, OneGroupNeedsNoSentence)
{
    // Exactly the 100 pictures Circle holds, the largest count that still makes one group.
    const TPixmap shown = Paint(100, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(home_.startEnabled);
    EXPECT_FALSE(home_.trianglesDrawn);
    EXPECT_EQ(Count(shown, Region{40, 50, 96, 96}, Blueish), 0) << "no badge on the selected cell";
    EXPECT_GT(Count(shown, startArea, NotWhite), 500);
    EXPECT_GT(Count(shown, Region{0, 140, 480, 221}, NotWhite), 2000) << "the logo line at full alpha";
}

TEST_F(CanvasPaint, ShapeNeedingMoreThanThereAreWarnsForThatShape)
{
    const TPixmap shown = Paint(10, 2); // Randomized Flats needs 40; Wall needs only 4
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(home_.startEnabled);
    EXPECT_GT(Count(shown, warningBand, Red), 200) << "\"Not enough pictures to use this shape\"";
    EXPECT_EQ(Count(shown, startArea, NotWhite), 0);
}

TEST_F(CanvasPaint, TrianglesChangeTheTimeOnlyWhereTheyWereDrawn)
{
    Paint(250, 0);
    ASSERT_TRUE(home_.trianglesDrawn);
    // Copies, because a later paint may move the spots and the last step needs the old places.
    const CanvasSpot minus = home_.minusSpot;
    const CanvasSpot plus = home_.plusSpot;
    home_.HandleClick(minus.x + 5, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 0) << "the grey minus triangle at automatic time";
    home_.HandleClick(plus.x + 5, plus.y + 5);
    EXPECT_EQ(timeOptionIndex, 1);
    home_.HandleClick(minus.x + 35, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 0) << "the minus box reaches 40 pixels wide";
    timeOptionIndex = 7;
    // The index was set directly, so the canvas is painted again before the new plus spot is read.
    Paint(250, 0);
    home_.HandleClick(home_.plusSpot.x + 5, home_.plusSpot.y + 5);
    EXPECT_EQ(timeOptionIndex, 7) << "the grey plus triangle at unlimited time";

    // One group: no triangles on the canvas, so their old places do nothing.
    Paint(100, 0);
    // At index 7 a live minus triangle would step back to 6, so an unchanged 7 shows that the
    // click was ignored.
    home_.HandleClick(minus.x + 5, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 7);
}

TEST_F(CanvasPaint, PaintEventsFromTheCanvasPaintIt)
{
    home_.pictureCount = 50;
    // Opening the window may have flipped the canvas already, so the difference counts. Of the two
    // paint events below, the one from the window itself must not paint the canvas.
    const int64_t before = CanvasFlipCount(home_.shapeCanvas);
    home_.HandleEvent(MakeEvent(eventGadgetPaint, home_.shapeCanvas.get()));
    home_.HandleEvent(MakeEvent(eventGadgetPaint, home_.window.get()));
    EXPECT_EQ(CanvasFlipCount(home_.shapeCanvas), before + 1);
    EXPECT_TRUE(home_.startEnabled);
}

} // namespace
} // namespace lumivane
