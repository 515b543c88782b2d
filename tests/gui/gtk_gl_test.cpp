// Gadgets on a real display (Xvfb): widgets, hot keys, keys and mouse events, and a canvas shown on
// screen. Events are put in below the window system (GTK's own dispatch), so no focus is needed.
#include "platform/draw2d/draw2d.h"
#include "platform/gui/canvas.h"
#include "platform/gui/detail/gadget.h"
#include "platform/gui/gui.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace lumivane
{
namespace
{

using guitest::TakeEvents;

// Lets GTK finish its pending work (sizes, mapping, drawing).
void Settle()
{
    // One pass is not enough, because handling one event can queue a resize or redraw for the
    // next. Passing FALSE keeps the iteration from blocking if nothing is left to do.
    for (int i = 0; i < 50; ++i)
    {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        PollSystem();
    }
}

class RealGadgets : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitGui()) << "needs a display (run under Xvfb)"; }
    // The window is shown and settled so that its widgets have sizes and GDK windows before a test
    // uses them. The flush comes last and drops whatever showing the window queued, because the
    // tests compare exact event counts.
    RealGadgets()
    {
        window_ = CreateWindow("Lumivane Test", 0, 0, 732, 319, nullptr,
                               windowTitleBar | windowClientCoords | windowHidden | windowAcceptFiles |
                                   windowCenter);
        SetGadgetColor(window_, 255, 255, 255, true);
        label_ =
            CreateLabel("View pictures from the", 30, 30, 544, 35, window_, labelCenter | labelSunkenFrame);
        SetGadgetFont(label_, GuiLibraryFont(guiFontSerif, 20, guiFontBold));
        button_ = CreateButton("Select Folder", 579, 30, 128, 35, window_, buttonOk);
        // 30 + 702 = 732 and 98 + 221 = 319, so the canvas ends exactly at the right and bottom
        // edges of the client area.
        canvas_ = CreateCanvas(30, 98, 702, 221, window_);
        ShowGadget(window_);
        Settle();
        FlushEvents();
    }
    ~RealGadgets() override
    {
        FreeGadget(window_);
        // GTK finishes taking the window down before the flush, so late events do not end up in
        // the next test's queue.
        Settle();
        FlushEvents();
    }

    GtkWidget* Toplevel() const { return detail::GadgetWidget(window_); }

    TGadget window_;
    TGadget label_;
    TGadget button_;
    TGadget canvas_;
};

TEST_F(RealGadgets, WindowHasTheClientAreaAndChildrenTheirPlaces)
{
    ASSERT_NE(Toplevel(), nullptr);
    // The window was asked for in client coordinates, so 732 x 319 must be the size of the child
    // that holds the gadgets, with the title bar not counted.
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(Toplevel()));
    EXPECT_EQ(gtk_widget_get_allocated_width(fixed), 732);
    EXPECT_EQ(gtk_widget_get_allocated_height(fixed), 319);
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(Toplevel())));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Toplevel())), "Lumivane Test");

    GtkAllocation place{};
    gtk_widget_get_allocation(detail::GadgetWidget(canvas_), &place);
    EXPECT_EQ(place.x, 30);
    EXPECT_EQ(place.y, 98);
    EXPECT_EQ(place.width, 702);
    EXPECT_EQ(place.height, 221);
    EXPECT_TRUE(GTK_IS_FRAME(detail::GadgetWidget(label_))) << "a sunken frame around the label";
    EXPECT_TRUE(gtk_widget_has_default(detail::GadgetWidget(button_)));

    // A lone 0xE9 byte is Latin-1 and not valid UTF-8. The gadget must hand it back unchanged
    // while the GTK label gets converted text, so the two are checked separately.
    SetGadgetText(label_, "Selected folder is \"Caf\xe9\"");
    EXPECT_EQ(GadgetText(label_), "Selected folder is \"Caf\xe9\"");
    const std::string shown = gtk_label_get_text(GTK_LABEL(label_->inner));
    EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr)) << "GTK gets valid UTF-8";
    SetGadgetToolTip(button_, "Choose");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(detail::GadgetWidget(button_)), "Choose");
    // An empty tip removes the tooltip, and GTK then reports null instead of an empty string.
    SetGadgetToolTip(button_, "");
    EXPECT_EQ(gtk_widget_get_tooltip_text(detail::GadgetWidget(button_)), nullptr);
}

TEST_F(RealGadgets, HotKeyEmitsItsMenuActionWithSuperOrCtrl)
{
    const TGadget file = CreateMenu("&File", 0, WindowMenu(window_));
    // 79 is the virtual key of the letter O, which GTK knows as the lower-case GDK_KEY_o used
    // below. 150 is the number that comes back as the event's data.
    const TGadget item = CreateMenu("&Select Folder...", 150, file, 79, modSuper);
    // The hot key is registered with modSuper alone but must answer to Ctrl too. TakeEvents
    // empties the queue in each round, so a round sees only its own event.
    for (const GdkModifierType mods : {GDK_SUPER_MASK, GDK_CONTROL_MASK})
    {
        EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(Toplevel()), GDK_KEY_o, mods));
        const std::vector<Event> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, eventMenuAction);
        EXPECT_EQ(events[0].data, 150);
        EXPECT_EQ(events[0].source, item.get());
    }
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(Toplevel()), GDK_KEY_o, GDK_MOD1_MASK));
    FreeGadget(item);
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(Toplevel()), GDK_KEY_o, GDK_SUPER_MASK))
        << "a freed menu's hot key is gone";
}

// Builds a key event that the caller must release with gdk_event_free. The widget has to be
// realized already, or it has no GDK window to put into the event.
GdkEvent* KeyEvent(GtkWidget* widget, GdkEventType type, guint keyval, guint state)
{
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event needs one of its own. Without
    // it the widget's window would lose a reference it still relies on.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    // The first keymap entry that produces keyval supplies the hardware code. If the layout has
    // none, code and group stay 0 as gdk_event_new left them, and g_free accepts the null pointer.
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0)
    {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
    return event;
}

TEST_F(RealGadgets, KeysArriveAsVirtualKeysWithoutRepeats)
{
    // Two presses with no release between them look like a key held down. gtk_main_do_event runs
    // the handlers before it returns, so the events can be taken without calling Settle.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_PRESS, GDK_KEY_RELEASE})
    {
        GdkEvent* event = KeyEvent(Toplevel(), type, GDK_KEY_Escape, GDK_SHIFT_MASK);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u) << "the second press is a repeat";
    EXPECT_EQ(events[0].id, eventKeyDown);
    EXPECT_EQ(events[0].data, keyEscape);
    EXPECT_EQ(events[0].mods, modShift);
    EXPECT_EQ(events[0].source, window_.get());
    EXPECT_EQ(events[1].id, eventKeyUp);
}

TEST_F(RealGadgets, CanvasMouseEventsUseCanvasCoordinates)
{
    GtkWidget* area = detail::GadgetWidget(canvas_);
    // GDK reports a double click as an additional GDK_2BUTTON_PRESS, which the canvas must
    // swallow.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS, GDK_BUTTON_RELEASE})
    {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        // GDK numbers the right button 3 while the gadget events number it 2, so the release
        // checks the translation as well.
        event->button.button = type == GDK_BUTTON_RELEASE ? 3 : 1;
        // Rounding would turn 600.7 into 601, so the expected 600 shows that the fraction is cut
        // off.
        event->button.x = 600.7;
        event->button.y = 160.2;
        gdk_event_set_device(
            event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(area))));
        gtk_widget_event(area, event);
        gdk_event_free(event);
    }
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u) << "a double click is no extra press";
    EXPECT_EQ(events[0].id, eventMouseDown);
    EXPECT_EQ(events[0].data, 1);
    EXPECT_EQ(events[0].x, 600);
    EXPECT_EQ(events[0].y, 160);
    EXPECT_EQ(events[0].source, canvas_.get());
    EXPECT_EQ(events[1].id, eventMouseUp);
    EXPECT_EQ(events[1].data, 2) << "the right button";
}

TEST_F(RealGadgets, ClosingTheWindowIsAnEventNotADestruction)
{
    // GTK only takes note of the close request here and acts on it from its main loop, hence the
    // Settle before the events are read.
    gtk_window_close(GTK_WINDOW(Toplevel()));
    Settle();
    const std::vector<Event> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    // Only the last event is compared, so others may come ahead of the close.
    EXPECT_EQ(events.back().id, eventWindowClose);
    EXPECT_EQ(events.back().source, window_.get());
    EXPECT_TRUE(GadgetAlive(window_));
    EXPECT_NE(Toplevel(), nullptr);
}

TEST_F(RealGadgets, CanvasShowsWhatWasDrawnOnIt)
{
    ASSERT_TRUE(SelectGraphics(CanvasGraphics(canvas_)));
    SetClsColor(0, 0, 255);
    Cls();
    SetColor(255, 0, 0);
    DrawRect(0.0f, 0.0f, 100.0f, 50.0f);
    Flip(-1);
    Settle();
    // Paint the widget as GTK would on screen, into a surface of our own.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 702, 221);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(detail::GadgetWidget(canvas_), cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // RGB24 keeps a pixel in a 32-bit word in the machine's byte order with the top byte unused,
    // hence the mask. The stride is in bytes, so (10, 10) lies at 10 * stride + 40, inside the red
    // 100 x 50 rectangle, while (400, 150) lies outside it.
    const auto pixel = [&](int x, int y)
    { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu; };
    EXPECT_EQ(pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(pixel(400, 150), 0x0000FFu);
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace lumivane
