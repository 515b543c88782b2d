// Gadgets and dialogs on a 1280 x 720 screen of their own (no window manager): every gadget gets
// exactly its rectangle, button labels are never cut, and both dialogs open inside the work area.
#include "platform/gui/detail/gadget.h"
#include "platform/gui/gui.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "tests/gui/screen_test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

namespace lumivane
{
namespace
{

using guitest::Describe;
using guitest::DialogLook;
using guitest::FirstWorkArea;
using guitest::Inside;
using guitest::LookAtDialog;
using guitest::WaitForPaint;

// The window starts hidden so that its colour is set before it is shown. OpenWindow takes
// windowCenter out again when a test wants the window at a given position.
constexpr int32_t mainStyle =
    windowTitleBar | windowClientCoords | windowHidden | windowAcceptFiles | windowCenter;

// The tests share one toolkit and one virtual screen, because a process can bring the toolkit up
// only on its first display. What belongs to a single test is window_ and the events queued
// meanwhile, and both are cleared away after it.
class SmallScreen : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string error = guitest::InitGuiOnOwnScreen("1280x720x24");
        ASSERT_EQ(error, "") << "needs Xvfb";
    }
    // The dialog tests free window_ inside their loops, and their last placement opens none, so
    // FreeGadget has to accept a window that is already gone. Flushing keeps leftover events from
    // reaching the next test.
    ~SmallScreen() override
    {
        FreeGadget(window_);
        FlushEvents();
    }

    // A window of the main window's size at (x, y), or centred; shown and painted.
    void OpenWindow(int32_t x, int32_t y, bool centred)
    {
        window_ = CreateWindow("Lumivane Test", x, y, 732, 319, nullptr,
                               centred ? mainStyle : mainStyle & ~windowCenter);
        SetGadgetColor(window_, 255, 255, 255, true);
        ShowGadget(window_);
        // Waiting here means the sizes are settled when the test goes on. A failed ASSERT leaves
        // only this helper; the calling test continues with the failure recorded.
        ASSERT_TRUE(WaitForPaint(Widget(window_))) << "the window never painted";
    }

    static GtkWidget* Widget(const TGadget& gadget) { return detail::GadgetWidget(gadget); }

    // Holds settled values only after a paint, so callers run WaitForPaint after creating or
    // changing a gadget. GtkAllocation is another name for GdkRectangle, hence the plain return.
    static GdkRectangle Allocation(const TGadget& gadget)
    {
        GtkAllocation place{};
        gtk_widget_get_allocation(Widget(gadget), &place);
        return place;
    }

    TGadget window_;
};

struct Rect
{
    int32_t x, y, w, h;
};

// Four separate expectations, so that one run shows every side that is off and not just the first.
void ExpectAllocation(const GdkRectangle& got, const Rect& want)
{
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.w);
    EXPECT_EQ(got.height, want.h);
}

TEST_F(SmallScreen, EveryGadgetGetsExactlyItsRectangle)
{
    OpenWindow(0, 0, true);
    struct Case
    {
        const char* why;
        TGadget gadget;
        Rect want;
    };
    const TGadget framed =
        CreateLabel("View pictures from the", 30, 30, 544, 35, window_, labelCenter | labelSunkenFrame);
    // Fonts are set before the wait because they change the size a label or button asks for, which
    // is what could push it out of its rectangle.
    SetGadgetFont(framed, GuiLibraryFont(guiFontSerif, 20, guiFontBold));
    const TGadget button = CreateButton("Select Folder", 579, 30, 128, 35, window_, buttonOk);
    SetGadgetFont(button, GuiLibraryFont(guiFontSerif, 12, 0));
    const TGadget hint =
        CreateLabel("Drag & Drop a folder or files into this window", 0, 10, 732, 15, window_, labelCenter);
    SetGadgetFont(hint, GuiLibraryFont(guiFontSerif, 10, 0));
    const TGadget line = CreateLabel("", 30, 85, 672, 3, window_, labelSeparator);
    const TGadget canvas = CreateCanvas(30, 98, 702, 221, window_);
    const TGadget plain = CreateButton("OK", 10, 280, 60, 24, window_);
    // The gadgets were added after OpenWindow's paint, so another one is needed before their
    // allocations mean anything.
    ASSERT_TRUE(WaitForPaint(Widget(window_)));
    const Case cases[] = {
        {"a title-font label in a sunken frame", framed, {30, 30, 544, 35}},
        {"a button narrower than the theme's padded label", button, {579, 30, 128, 35}},
        {"a label lower than its font's line", hint, {0, 10, 732, 15}},
        {"a separator", line, {30, 85, 672, 3}},
        {"a canvas", canvas, {30, 98, 702, 221}},
        {"a button lower than the theme's minimum height", plain, {10, 280, 60, 24}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        ExpectAllocation(Allocation(c.gadget), c.want);
    }
    // The container inside the window must have the full client size. The canvas reaches exactly
    // to its far corner: 30 + 702 = 732 and 98 + 221 = 319.
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(Widget(window_)));
    EXPECT_EQ(gtk_widget_get_allocated_width(fixed), 732);
    EXPECT_EQ(gtk_widget_get_allocated_height(fixed), 319);
}

// The label inside a button: allocated at least its natural width, so no letter is cut.
int LabelShortfall(const TGadget& button)
{
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(detail::GadgetWidget(button)));
    int natural = 0;
    gtk_widget_get_preferred_width(label, nullptr, &natural);
    // Positive is the number of pixels missing: a natural width of 110 in an allocation of 100
    // gives 10. Zero or less means that the whole text fits.
    return natural - gtk_widget_get_allocated_width(label);
}

TEST_F(SmallScreen, ButtonLabelsFitWithoutBeingCut)
{
    OpenWindow(0, 0, true);
    const TGadget button = CreateButton("Select Folder", 579, 30, 128, 35, window_, buttonOk);
    SetGadgetFont(button, GuiLibraryFont(guiFontSerif, 12, 0));
    // The second text is put on a button already laid out with the first, so a change of label is
    // covered as well as a new button.
    for (const char* text : {"Select Folder", "Clear Pictures"})
    {
        SCOPED_TRACE(text);
        SetGadgetText(button, text);
        ASSERT_TRUE(WaitForPaint(Widget(window_)));
        ExpectAllocation(Allocation(button), {579, 30, 128, 35});
        EXPECT_LE(LabelShortfall(button), 0);
    }
    // A text that cannot fit the gadget: the button grows rather than cutting it.
    SetGadgetText(button, "Select the folder with the pictures");
    // This case comes last because it makes the button wider than the 128 pixels that the loop
    // above insists on.
    ASSERT_TRUE(WaitForPaint(Widget(window_)));
    EXPECT_GT(Allocation(button).width, 128);
    EXPECT_LE(LabelShortfall(button), 0);
}

// Where the parent window stands when a dialog opens. Without a parent the other values are not
// used.
struct Placement
{
    const char* why;
    bool parent;
    bool centred;
    int32_t x, y;
};
// The third placement leaves the screen on both axes: 1000 + 732 = 1732 against 1280, and 600 +
// 319 = 919 against 720. A dialog merely centred on that parent could end up outside.
constexpr Placement placements[] = {
    {"centred on a centred parent", true, true, 0, 0},
    {"a parent in the top-left corner", true, false, 0, 0},
    {"a parent reaching past the bottom-right corner", true, false, 1000, 600},
    {"no window shown", false, false, 0, 0},
};

void ExpectOnScreen(const DialogLook& look, int buttons)
{
    ASSERT_TRUE(look.seen) << "the dialog never painted";
    const GdkRectangle area = FirstWorkArea();
    EXPECT_TRUE(Inside(look.frame, area)) << Describe(look.frame) << " in " << Describe(area);
    // Checked before the loop, since a button that was not found is absent from the count and
    // would otherwise go unnoticed.
    ASSERT_EQ(look.buttonCount, buttons);
    for (int i = 0; i < look.buttonCount; ++i)
        EXPECT_TRUE(Inside(look.buttons[i], area)) << "button " << i << ": " << Describe(look.buttons[i]);
}

TEST_F(SmallScreen, FolderChooserOpensInsideTheWorkArea)
{
    for (const Placement& p : placements)
    {
        SCOPED_TRACE(p.why);
        if (p.parent)
            OpenWindow(p.x, p.y, p.centred);
        // A value RequestDir does not return on cancelling, so the check for "" below proves that
        // the call came back and assigned its result.
        std::string chosen = "unset";
        const DialogLook look = LookAtDialog([&] { chosen = RequestDir("Choose a folder", "/"); },
                                             GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT);
        ExpectOnScreen(look, 2);
        EXPECT_EQ(chosen, "") << "cancelled";
        // Freed on every pass, so that the next placement starts without the old window and the
        // last one really has no parent.
        FreeGadget(window_);
    }
}

TEST_F(SmallScreen, MessageBoxOpensInsideTheWorkArea)
{
    for (const Placement& p : placements)
    {
        SCOPED_TRACE(p.why);
        if (p.parent)
            OpenWindow(p.x, p.y, p.centred);
        // The message box has a single button. GTK_RESPONSE_NONE matches no widget, so the second
        // lookup adds nothing and the count stays at 1.
        const DialogLook look = LookAtDialog(
            [] { Notify("No usable pictures could be found in \"Summer\". Please try another location."); },
            GTK_RESPONSE_OK, GTK_RESPONSE_NONE);
        ExpectOnScreen(look, 1);
        FreeGadget(window_);
    }
}

// Shared by the timer and EndOnceOpen, which keeps it on its stack; the timer must be gone before
// that function returns.
struct EndWatch
{
    uint32_t start = 0;
    bool requested = false;
    bool forced = false; // the dialog had to be closed by the test
    bool finished = false;
};

// Runs every 10 ms, also inside the dialog's own modal loop. The request is made once, but the
// timer keeps going, so that a dialog which ignores it is closed after 20 s and cannot hang the
// test.
gboolean RequestEndOnceOpen(gpointer data)
{
    auto* watch = static_cast<EndWatch*>(data);
    GtkWidget* dialog = guitest::OpenDialog();
    if (dialog != nullptr && !watch->requested)
    {
        watch->requested = true;
        RequestAppTerminate(); // as SIGTERM does
    }
    if (guitest::DeadlinePassed(watch->start, 20000))
    {
        if (dialog != nullptr)
        {
            watch->forced = true;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
        // Tells EndOnceOpen that this source has removed itself.
        watch->finished = true;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Calls `open` while a timer asks the program to end as soon as a dialog is open.
EndWatch EndOnceOpen(void (*open)())
{
    EndWatch watch;
    watch.start = static_cast<uint32_t>(GetMillisecs());
    const guint source = g_timeout_add(10, RequestEndOnceOpen, &watch);
    // Blocks while a dialog is open. If none opens, it returns without the timer having seen one,
    // and requested stays false.
    open();
    // Only a timer that is still installed may be removed; GLib complains about an id that no
    // longer exists.
    if (!watch.finished)
        g_source_remove(source);
    return watch;
}

TEST_F(SmallScreen, RequestToEndClosesAnOpenDialog)
{
    OpenWindow(0, 0, true);
    struct Case
    {
        const char* why;
        void (*open)();
    };
    // Lambdas without captures convert to the plain function pointers that EndOnceOpen takes.
    const Case cases[] = {
        {"the folder chooser", [] { EXPECT_EQ(RequestDir("Choose a folder", "/"), "") << "as cancelled"; }},
        {"the message box", [] { Notify("Fewer than the required 4 usable pictures could be found."); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const EndWatch watch = EndOnceOpen(c.open);
        EXPECT_TRUE(watch.requested) << "the dialog never opened";
        EXPECT_FALSE(watch.forced) << "the dialog stayed open after the request";
        // Asked again while the request stands: nothing opens.
        EXPECT_FALSE(EndOnceOpen(c.open).requested) << "a dialog opened although the program is ending";
        // Cleared only after the second call, which relies on the request still standing. Left
        // set, it would keep the next case's dialog from opening.
        ClearAppTerminateRequest();
        FlushEvents();
    }
}

} // namespace
} // namespace lumivane
