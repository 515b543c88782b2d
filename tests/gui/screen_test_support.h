// Shared by the tests that look at gadgets and dialogs on a real screen: the toolkit on a virtual
// screen of a chosen size, a bounded wait for a window's next paint, and a look at a modal dialog
// while it is open.
#pragma once

#include "platform/gui/gui.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "tests/gui/own_x_server.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lumivane::guitest
{

// The toolkit on a screen of its own of `screen` ("1280x720x24") unless it is already up (a run of
// the whole binary in one process keeps the first display). The chooser's saved settings stay in
// memory, so nothing a user saved changes the result and nothing is written. "" or the failure.
inline std::string InitGuiOnOwnScreen(const char* screen)
{
    if (GuiAvailable())
        return {};
    setenv("GSETTINGS_BACKEND", "memory", 1);
    std::string error;
    pid_t server = 0;
    if (!StartOwnXServer(screen, error, &server))
        return error;
    if (!InitGui())
    {
        kill(server, SIGTERM); // no client ever came, so it would not end by itself
        waitpid(server, nullptr, 0);
        return "no display on the new server";
    }
    return {};
}

inline bool DeadlinePassed(uint32_t start, int32_t boundMs)
{
    return static_cast<int32_t>(static_cast<uint32_t>(GetMillisecs()) - start) > boundMs;
}

inline gboolean NoteDrawn(GtkWidget*, cairo_t*, gpointer flag)
{
    *static_cast<bool*>(flag) = true;
    return FALSE;
}

// Pumps until the window has painted once more (its sizes and places are settled before a paint),
// at most boundMs. False when it did not paint in time.
inline bool WaitForPaint(GtkWidget* toplevel, int32_t boundMs = 20000)
{
    bool drawn = false;
    const gulong handler = g_signal_connect_after(toplevel, "draw", G_CALLBACK(NoteDrawn), &drawn);
    gtk_widget_queue_draw(toplevel);
    const auto start = static_cast<uint32_t>(GetMillisecs());
    while (!drawn && !DeadlinePassed(start, boundMs))
    {
        if (g_main_context_iteration(nullptr, FALSE) == FALSE)
            g_usleep(1000); // nothing ready: let the X server answer
        PollSystem();
    }
    g_signal_handler_disconnect(toplevel, handler);
    return drawn;
}

// Where a widget is on the screen (root coordinates).
inline GdkRectangle ScreenRect(GtkWidget* widget)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    return {originX + x, originY + y, gtk_widget_get_allocated_width(widget),
            gtk_widget_get_allocated_height(widget)};
}

inline bool Inside(const GdkRectangle& inner, const GdkRectangle& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

inline std::string Describe(const GdkRectangle& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x) + ", " +
           std::to_string(r.y) + ")";
}

// What a modal dialog looked like once it had painted.
struct DialogLook
{
    bool seen = false;    // it opened and painted within the bound
    GdkRectangle frame{}; // the whole window as the X server has it
    GdkRectangle buttons[2]{};
    int buttonCount = 0;
};

struct DialogWatch
{
    DialogLook look;
    GtkWidget* dialog = nullptr;
    bool drawn = false;
    uint32_t start = 0;
    int32_t boundMs = 20000;
    int responses[2]{};
    bool finished = false;
};

inline GtkWidget* OpenDialog(bool mappedOnly = true)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
    {
        if (GTK_IS_DIALOG(item->data) && (!mappedOnly || gtk_widget_get_mapped(GTK_WIDGET(item->data))))
            found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    return found;
}

inline gboolean WatchDialog(gpointer data)
{
    auto* watch = static_cast<DialogWatch*>(data);
    if (watch->dialog == nullptr)
    {
        watch->dialog = OpenDialog();
        if (watch->dialog != nullptr)
        {
            // It may have painted already; the paint asked for here comes after its sizes settled.
            g_signal_connect_after(watch->dialog, "draw", G_CALLBACK(NoteDrawn), &watch->drawn);
            gtk_widget_queue_draw(watch->dialog);
        }
    }
    const bool late = DeadlinePassed(watch->start, watch->boundMs);
    if (watch->dialog == nullptr && late)
        watch->dialog = OpenDialog(false); // one that never showed still has to end
    if (watch->dialog == nullptr)
    {
        watch->finished = late;
        return late ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    if (!watch->drawn && !late)
        return G_SOURCE_CONTINUE;
    if (watch->drawn)
    {
        watch->look.seen = true;
        gdk_window_get_frame_extents(gtk_widget_get_window(watch->dialog), &watch->look.frame);
        for (const int response : watch->responses)
        {
            GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(watch->dialog), response);
            if (button != nullptr)
                watch->look.buttons[watch->look.buttonCount++] = ScreenRect(button);
        }
    }
    g_signal_handlers_disconnect_by_data(watch->dialog, &watch->drawn);
    gtk_dialog_response(GTK_DIALOG(watch->dialog), GTK_RESPONSE_CANCEL);
    watch->finished = true;
    return G_SOURCE_REMOVE;
}

// Calls `open` (which runs a modal dialog and returns when it is closed) while a timer looks for the
// dialog: once it has painted, its frame and the buttons of the two responses are noted and it is
// cancelled. It is cancelled after boundMs in any case, so a dialog that never paints cannot hang
// the test.
inline DialogLook LookAtDialog(const std::function<void()>& open, int response1, int response2,
                               int32_t boundMs = 20000)
{
    DialogWatch watch;
    watch.start = static_cast<uint32_t>(GetMillisecs());
    watch.boundMs = boundMs;
    watch.responses[0] = response1;
    watch.responses[1] = response2;
    const guint source = g_timeout_add(10, WatchDialog, &watch);
    open();
    if (!watch.finished) // the call returned without the dialog being seen
        g_source_remove(source);
    return watch.look;
}

// The work area of the screen's first monitor (the whole screen without a window manager).
inline GdkRectangle FirstWorkArea()
{
    GdkRectangle area{};
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

} // namespace lumivane::guitest
