/*
 * Shows messages and asks for a folder, through GTK when it is up. Notify and RequestDir first
 * offer the request to an installed handler, which replaces the dialog entirely; without one they
 * need GuiAvailable, and otherwise Notify prints the text and RequestDir returns an empty string.
 * Both dialogs run modally, so the caller waits for the answer.
 */
#include "platform/gui/gui.h"
#include "platform/system/app.h"
#include "platform/system/console.h"
#include "platform/system/paths.h"

#include <gtk/gtk.h>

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

// The window the user is working in, so a dialog opens above it.
GtkWindow* ActiveWindow()
{
    // The list is ours to free, but not the windows in it; with no active visible window the
    // result is null and the dialog has no parent.
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next)
    {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window))
            found = window;
    }
    g_list_free(windows);
    return found;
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
    // The text goes in through "%s" because the parameter is a printf format, and a message such
    // as "100% done" would be misread.
    DialogPtr dialog(gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL,
                                            serious ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                            "%s", shown));
    g_free(shown);
    gtk_window_set_title(GTK_WINDOW(dialog.get()), AppTitle().c_str());
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

std::string RequestDir(std::string_view title, std::string_view startFolder)
{
    const std::string titleText(title);
    const std::string start = AbsoluteFolder(startFolder);
    // The handler gets the start folder already made absolute.
    if (requestDirHandler != nullptr)
        return requestDirHandler(titleText, start);
    if (!GuiAvailable())
        return {};
    gchar* shownTitle = g_utf8_make_valid(titleText.c_str(), -1);
    DialogPtr dialog(
        gtk_file_chooser_dialog_new(shownTitle, ActiveWindow(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr));
    g_free(shownTitle);
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!start.empty())
        gtk_file_chooser_set_current_folder(chooser, start.c_str());
    std::string chosen;
    // Cancel and closing the window give other responses, so `chosen` stays empty.
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT)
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
