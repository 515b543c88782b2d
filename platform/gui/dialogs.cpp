// The two dialogs of the window toolkit: a message box and a folder chooser, both opened inside the
// work area of the screen their parent window is on.
#include "platform/gui/gui.h"
#include "platform/system/app.h"
#include "platform/system/console.h"
#include "platform/system/input.h"
#include "platform/system/paths.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

namespace lumivane
{

namespace
{
NotifyHandler notifyHandler = nullptr;
RequestDirHandler requestDirHandler = nullptr;

struct WidgetDestroy
{
    // gtk_widget_destroy takes a toplevel off the screen; dropping a reference would not, as GTK
    // holds its own.
    void operator()(GtkWidget* widget) const noexcept { gtk_widget_destroy(widget); }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

// The window the user is working in, so a dialog opens above it: the active one, else (no window
// manager gives focus) the last visible window of the program; null when none is shown.
GtkWindow* DialogParent()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    GtkWindow* shown = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next)
    {
        auto* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
            continue; // tooltips and menus are popups
        shown = window;
        if (gtk_window_is_active(window))
            active = window;
    }
    g_list_free(windows);
    return active != nullptr ? active : shown;
}

// The work area (the monitor less panels and docks) of the monitor the parent is on; without a
// parent the primary monitor's, else the first one's.
GdkRectangle WorkArea(GtkWindow* parent)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = nullptr;
    if (parent != nullptr && gtk_widget_get_window(GTK_WIDGET(parent)) != nullptr)
        monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(parent)));
    if (monitor == nullptr)
        monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

int ClampInto(int position, int size, int start, int length)
{
    // Too large to fit: its top-left corner (title, first row) stays on screen.
    return std::max(std::min(position, start + length - size), start);
}

// After every size change: back inside the work area. The chooser sizes itself from the font and
// from the size it saved last time, at map and later again, so this follows every change.
void KeepInside(GtkWidget* widget, GdkRectangle*, gpointer data)
{
    const auto* area = static_cast<const GdkRectangle*>(data);
    auto* window = GTK_WINDOW(widget);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const int insideX = ClampInto(x, width, area->x, area->width);
    const int insideY = ClampInto(y, height, area->y, area->height);
    if (insideX != x || insideY != y)
        gtk_window_move(window, insideX, insideY);
}

// A dialog opens fully inside the work area of its parent's monitor: its size is bounded by the work
// area (a size hint, so every size the dialog asks for later is bounded too) and it is placed centred
// on its parent, moved inside where that would cross an edge. Without a window manager the position
// set here is where it appears.
void FitIntoWorkArea(GtkWindow* dialog, GtkWindow* parent)
{
    auto* area = g_new(GdkRectangle, 1);
    *area = WorkArea(parent);
    if (area->width <= 0 || area->height <= 0)
    {
        g_free(area);
        return;
    }
    GdkGeometry bounds{};
    bounds.max_width = area->width;
    bounds.max_height = area->height;
    gtk_window_set_geometry_hints(dialog, nullptr, &bounds, GDK_HINT_MAX_SIZE);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(dialog, &width, &height);
    gtk_window_set_default_size(dialog, std::min(width, area->width), std::min(height, area->height));
    gtk_window_set_position(dialog, parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    g_object_set_data_full(G_OBJECT(dialog), "lumivane-work-area", area, g_free);
    g_signal_connect(dialog, "size-allocate", G_CALLBACK(KeepInside), area);
}

struct TerminateWatch
{
    GtkDialog* dialog = nullptr;
    bool fired = false;
};

gboolean CloseOnTerminate(gpointer data)
{
    auto* watch = static_cast<TerminateWatch*>(data);
    if (!AppTerminateRequested())
        return G_SOURCE_CONTINUE;
    watch->fired = true;
    gtk_dialog_response(watch->dialog, GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

// Runs a modal dialog. A request to end the program (a signal, a logout) closes it as cancelled, so
// the program can end instead of waiting for the user; with the request already made it is not shown.
int RunDialog(GtkWidget* dialog)
{
    if (AppTerminateRequested())
        return GTK_RESPONSE_CANCEL;
    // Polled: the request is made in a signal handler, which wakes nothing up.
    constexpr guint checkMs = 100;
    TerminateWatch watch{GTK_DIALOG(dialog)};
    const guint source = g_timeout_add(checkMs, CloseOnTerminate, &watch);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (!watch.fired)
        g_source_remove(source);
    return response;
}

// A start folder as an absolute path, since the stored folder may be relative ("Pictures").
std::string AbsoluteFolder(std::string_view folder)
{
    std::string path(folder);
    if (path.empty() || GetPathKind(path) != pathFolder)
        return CurrentDir();
    if (path.front() != '/')
    {
        // With "/" as current folder, a plain join would give "//Pictures"; in "/data" the result
        // is "/data/Pictures".
        const std::string here = CurrentDir();
        path = here == "/" ? "/" + path : here + "/" + path;
    }
    // Also resolves dot segments: "/data/a/../b" becomes "/data/b".
    gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result = canonical != nullptr ? canonical : path;
    g_free(canonical);
    return result;
}
} // namespace

void SetNotifyHandler(NotifyHandler handler)
{
    notifyHandler = handler;
}

void SetRequestDirHandler(RequestDirHandler handler)
{
    requestDirHandler = handler;
}

void Notify(std::string_view text, bool serious)
{
    const std::string message(text);
    if (notifyHandler != nullptr)
    {
        notifyHandler(message, serious);
        return;
    }
    if (!GuiAvailable())
    {
        PrintLine(message);
        return;
    }
    gchar* shown = g_utf8_make_valid(message.c_str(), -1);
    GtkWindow* parent = DialogParent();
    DialogPtr dialog(gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                            serious ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                            "%s", shown));
    g_free(shown);
    gtk_window_set_title(GTK_WINDOW(dialog.get()), AppTitle().c_str());
    FitIntoWorkArea(GTK_WINDOW(dialog.get()), parent);
    RunDialog(dialog.get());
}

std::string RequestDir(std::string_view title, std::string_view startFolder)
{
    const std::string titleText(title);
    const std::string start = AbsoluteFolder(startFolder);
    if (requestDirHandler != nullptr)
        return requestDirHandler(titleText, start);
    if (!GuiAvailable())
        return {};
    gchar* shownTitle = g_utf8_make_valid(titleText.c_str(), -1);
    GtkWindow* parent = DialogParent();
    DialogPtr dialog(gtk_file_chooser_dialog_new(shownTitle, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                 "_Cancel", GTK_RESPONSE_CANCEL, "_Select",
                                                 GTK_RESPONSE_ACCEPT, nullptr));
    g_free(shownTitle);
    FitIntoWorkArea(GTK_WINDOW(dialog.get()), parent);
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!start.empty())
        gtk_file_chooser_set_current_folder(chooser, start.c_str());
    std::string chosen;
    if (RunDialog(dialog.get()) == GTK_RESPONSE_ACCEPT)
    {
        // The file-system path, bytes as on disk (not a display name).
        gchar* folder = gtk_file_chooser_get_filename(chooser);
        if (folder != nullptr)
            chosen = folder;
        g_free(folder);
    }
    return chosen;
}

} // namespace lumivane
