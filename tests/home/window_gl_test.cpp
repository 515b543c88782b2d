// The main window's canvas painted for real (in the toolkit's GL context) and read back: regions are
// sampled rather than compared with a reference picture, since glyph rasterisation may differ. And
// the window itself on a 1280 x 720 screen: its gadgets' places and its folder chooser.
#include "embedded/assets_home.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/shapes.h"
#include "home/config.h"
#include "home/window.h"
#include "platform/draw2d/draw2d.h"
#include "platform/gui/canvas.h"
#include "platform/gui/detail/gadget.h"
#include "platform/gui/gui.h"
#include "platform/scene/pixmap.h"
#include "platform/system/events.h"
#include "tests/gui/screen_test_support.h"
#include "tests/home/home_test_support.h"
#include "tests/home/window_test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lumivane
{
namespace
{

using hometest::MakeEvent;

// A rectangle in canvas pixels, half-open: x1 and y1 lie just outside it. startArea runs from 580
// to 668 and from 144 to 184, so it holds 88 x 40 = 3520 pixels.
struct Region
{
    int x0, y0, x1, y1;
};

struct Rgb
{
    int r, g, b;
};

// Reads the first three bytes of the pixel as its colour. It checks no bounds, so a Region given
// to Count must lie inside the pixmap.
Rgb At(const TPixmap& p, int x, int y)
{
    const uint8_t* px = PixmapPixelPtr(p, x, y);
    return {px[0], px[1], px[2]};
}

// Counts the pixels of the region that pass the test, so a check can set a rough threshold where
// exact glyph shapes may differ. A region with x1 <= x0 or y1 <= y0 counts 0.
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

bool Red(Rgb c)
{
    return c.r > 150 && c.g < 80 && c.b < 80;
}

// Blue has to lead red by more than 60 as well as be bright, which keeps white and grey out: 255,
// 255, 255 passes the first test and fails the second.
bool Blueish(Rgb c)
{
    return c.b > 120 && c.b > c.r + 60;
}

// The channel sum leaves a margin below pure white (765): a grey of 234 (sum 702) still counts as
// white, one of 233 (sum 699) does not.
bool NotWhite(Rgb c)
{
    return c.r + c.g + c.b < 700;
}

// Greys up to 99 count (sum 297). The sum ignores hue, so a pure red (sum 255) is dark too.
bool Dark(Rgb c)
{
    return c.r + c.g + c.b < 300;
}

// Opens a real window for each test, then sets its state directly and paints at once, so no folder
// of pictures has to be scanned.
class CanvasPaint : public hometest::WindowTestBase
{
protected:
    CanvasPaint()
    {
        // The monitor and the globals have to be in place before Open. monitor_ is a base class
        // member, so it already exists here.
        SetDisplayProvider(&monitor_);
        PrepareWindowGlobals();
        home_.Open();
        FlushEvents();
    }
    ~CanvasPaint() override
    {
        home_.Close();
        // The provider is a raw pointer to this fixture's monitor_, which is destroyed after this
        // body; it is taken back first so that nothing keeps a dangling pointer.
        SetDisplayProvider(nullptr);
        ResetTuningGlobals();
        FlushEvents();
    }

    // Overrides the picture count and the selected slot, paints synchronously and returns the
    // canvas pixels, null when it could not be drawn. The paint also refreshes startEnabled,
    // trianglesDrawn and the two spots, so some tests call it for those alone.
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
// Spans the canvas's 702 pixel width and ends at row 140, above the start button's first row 144,
// so the two areas share no pixel.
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
    // Seven cells of 96 pixels make the 672 pixel shape row. The sampled part is a cell's lower
    // right: x 40 to 96 in the first, 616 to 672 in the last.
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

// The boundary case: 100 pictures fill the 100 places of slot 0 exactly, so there is one group,
// with no badge, no sentences and no time box, yet the show can start.
TEST_F(CanvasPaint, OneGroupNeedsNoSentence)
{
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
    // Copied, because the click at the end needs the old place after the canvas has been painted
    // again without triangles.
    const CanvasSpot minus = home_.minusSpot;
    const CanvasSpot plus = home_.plusSpot;
    home_.HandleClick(minus.x + 5, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 0) << "the grey minus triangle at automatic time";
    home_.HandleClick(plus.x + 5, plus.y + 5);
    EXPECT_EQ(timeOptionIndex, 1);
    // 35 pixels from the spot's left edge is still inside its 40 pixel box, so the index steps
    // back from 1 to 0.
    home_.HandleClick(minus.x + 35, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 0) << "the minus box reaches 40 pixels wide";
    timeOptionIndex = 7;
    Paint(250, 0);
    // The spot is read again after the repaint, since the time box now shows another text and the
    // triangle may have moved.
    home_.HandleClick(home_.plusSpot.x + 5, home_.plusSpot.y + 5);
    EXPECT_EQ(timeOptionIndex, 7) << "the grey plus triangle at unlimited time";

    // One group: no triangles on the canvas, so their old places do nothing.
    Paint(100, 0);
    // Minus is the telling choice here: at index 7 a live minus would give 6, while plus would
    // leave 7 either way.
    home_.HandleClick(minus.x + 5, minus.y + 5);
    EXPECT_EQ(timeOptionIndex, 7);
}

TEST_F(CanvasPaint, PaintEventsFromTheCanvasPaintIt)
{
    home_.pictureCount = 50;
    // Taken after the window opened, so flips made by then do not count. Of the two paint events
    // below, the one whose source is the window must add none.
    const int64_t before = CanvasFlipCount(home_.shapeCanvas);
    home_.HandleEvent(MakeEvent(eventGadgetPaint, home_.shapeCanvas.get()));
    home_.HandleEvent(MakeEvent(eventGadgetPaint, home_.window.get()));
    EXPECT_EQ(CanvasFlipCount(home_.shapeCanvas), before + 1);
    EXPECT_TRUE(home_.startEnabled);
}

// The window shown on a screen of 1280 x 720 (no window manager), as a user with a small screen sees
// it.
class WindowOnSmallScreen : public hometest::WindowTestBase
{
protected:
    // Runs once, before the first fixture of this suite is built, because the constructor already
    // opens the window on this screen.
    static void SetUpTestSuite()
    {
        const std::string error = guitest::InitGuiOnOwnScreen("1280x720x24");
        ASSERT_EQ(error, "") << "needs Xvfb";
    }
    WindowOnSmallScreen()
    {
        SetDisplayProvider(&monitor_);
        PrepareWindowGlobals();
        home_.Open();
    }
    ~WindowOnSmallScreen() override
    {
        home_.Close();
        SetDisplayProvider(nullptr);
        ResetTuningGlobals();
        FlushEvents();
    }

    GtkWidget* Toplevel() const { return detail::GadgetWidget(home_.window); }

    HomeWindow home_;
};

struct Place
{
    int x, y, w, h;
};

// Gives the place from the widget's last layout, not the size it asked for. Until GTK has laid the
// window out this is a meaningless initial value, so the tests wait for a paint first.
GdkRectangle Allocation(const TGadget& gadget)
{
    GtkAllocation place{};
    gtk_widget_get_allocation(detail::GadgetWidget(gadget), &place);
    return place;
}

// GdkRectangle has no equality operator, so wanted and actual places are compared as text from the
// same formatter, which also makes a failure readable.
std::string Describe(const Place& p)
{
    return guitest::Describe(GdkRectangle{p.x, p.y, p.w, p.h});
}

TEST_F(WindowOnSmallScreen, EveryGadgetHasItsPlaceInTheWindow)
{
    ASSERT_TRUE(guitest::WaitForPaint(Toplevel())) << "the window never painted";
    struct Case
    {
        const char* name;
        const TGadget* gadget;
        Place want;
    };
    const Case cases[] = {
        {"folder label", &home_.folderLabel, {30, 30, 544, 35}},
        {"folder button", &home_.folderButton, {579, 30, 128, 35}},
        {"hint label", &home_.hintLabel, {0, 10, 732, 15}},
        {"separator", &home_.separator, {30, 85, 672, 3}},
        {"shape canvas", &home_.shapeCanvas, {30, 98, 702, 221}},
    };
    // Run once for each button text, as the places must not depend on it.
    const auto check = [&]
    {
        for (const Case& c : cases)
        {
            const GdkRectangle got = Allocation(*c.gadget);
            EXPECT_EQ(guitest::Describe(got), Describe(c.want)) << c.name;
        }
        // Fetched at every check rather than kept, since a new button text may come with a new
        // label widget.
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(detail::GadgetWidget(home_.folderButton)));
        int natural = 0;
        gtk_widget_get_preferred_width(label, nullptr, &natural);
        EXPECT_GE(gtk_widget_get_allocated_width(label), natural) << "the button's text is not cut";
    };
    {
        SCOPED_TRACE("Select Folder");
        check();
    }
    // A dropped picture turns the button into "Clear Pictures": the same place, the text whole.
    hometest::WritePng(folder_.Path("dropped.png"));
    home_.HandleDrop(folder_.Path("dropped.png"));
    ASSERT_EQ(GadgetText(home_.folderButton), "Clear Pictures");
    // The new text has to be laid out before its allocation can be compared with its natural
    // width.
    ASSERT_TRUE(guitest::WaitForPaint(Toplevel()));
    {
        SCOPED_TRACE("Clear Pictures");
        check();
    }
    // The container's size follows from the canvas, its rightmost and lowest gadget: 30 + 702 =
    // 732 wide and 98 + 221 = 319 high.
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(Toplevel()));
    EXPECT_EQ(gtk_widget_get_allocated_width(fixed), 732);
    EXPECT_EQ(gtk_widget_get_allocated_height(fixed), 319);
}

TEST_F(WindowOnSmallScreen, FolderChooserOpensFullyOnScreen)
{
    ASSERT_TRUE(guitest::WaitForPaint(Toplevel()));
    const std::string before = pictureFolder;
    // The lambda opens the chooser the way a click on the folder button does. The response ids are
    // in the order of look.buttons: Cancel at 0, Select at 1.
    const guitest::DialogLook look = guitest::LookAtDialog(
        [&] { home_.HandleEvent(MakeEvent(eventGadgetAction, home_.folderButton.get())); },
        GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(look.seen) << "the chooser never painted";
    // Must match the screen size given in SetUpTestSuite.
    const GdkRectangle screen{0, 0, 1280, 720};
    EXPECT_TRUE(guitest::Inside(look.frame, screen)) << guitest::Describe(look.frame);
    // Fatal, because both entries of look.buttons are read next.
    ASSERT_EQ(look.buttonCount, 2);
    EXPECT_TRUE(guitest::Inside(look.buttons[0], screen))
        << "Cancel at " << guitest::Describe(look.buttons[0]);
    EXPECT_TRUE(guitest::Inside(look.buttons[1], screen))
        << "Select at " << guitest::Describe(look.buttons[1]);
    EXPECT_EQ(pictureFolder, before) << "a cancelled chooser changes nothing";
}

} // namespace
} // namespace lumivane
