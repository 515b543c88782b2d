// Gadgets of the window toolkit over GTK 3: windows, labels, buttons, canvases, hidden menus with hot
// keys, fonts, colours and tooltips, each widget kept to its gadget's rectangle.
#include "platform/gui/gui.h"

#include "platform/gui/detail/gadget.h"
#include "platform/gui/detail/gadget_style.h"
#include "platform/gui/detail/gdk_keys.h"
#include "platform/system/app.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "platform/system/process.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace lumivane
{

using detail::ApplyStyle;
using detail::DisplayText;

namespace
{

// Builds gadgets as shared GadgetData records and, once a display is up, backs them with GTK 3
// widgets whose signals become program events. InitGui must succeed before a window gets a widget,
// and a child gets one only inside a window that has its own; without it the record still keeps
// its text, font and colours. The records are owned by liveGadgets until FreeGadget, so the raw
// pointers given to signal handlers stay valid. PumpGtk runs the main loop in slices, the handlers
// call Emit, and setters update the record first and the widget second.
bool initTried = false;
// Stays false until InitGui succeeds; CreateWindow then makes records without widgets, and their
// children get none either.
bool gtkUp = false;
// Every gadget not yet freed: the toolkit keeps them alive, as the caller may drop its handles.
std::vector<TGadget> liveGadgets;

// GLib work is done only from PollSystem, so GTK callbacks (and the events they emit) always run on
// this thread while the program polls. Bounded, so a flood of redraws cannot starve the caller.
void PumpGtk(void*)
{
    constexpr int maxDispatches = 256;
    for (int i = 0; i < maxDispatches; ++i)
    {
        // FALSE as the second argument means do not block: an idle main context returns at once
        // and ends the loop before the limit.
        if (g_main_context_iteration(nullptr, FALSE) == FALSE)
            break;
    }
}

// Packs as 0xRRGGBB with each part clamped, so 300, -5, 16 becomes 255, 0, 16, which is 16711696.
// The result is never negative, which matters because ApplyStyle takes a negative colour as not
// set.
int32_t PackColour(int32_t r, int32_t g, int32_t b)
{
    return (std::clamp(r, 0, 255) << 16) | (std::clamp(g, 0, 255) << 8) | std::clamp(b, 0, 255);
}

void Emit(int id, const GadgetData* source, int data = 0, int mods = 0, int x = 0, int y = 0,
          std::string extra = {})
{
    Event event;
    event.id = id;
    // The event carries a plain pointer and no share in the gadget's ownership, so it does not
    // keep the gadget alive.
    event.source = source;
    event.data = data;
    event.mods = mods;
    event.x = x;
    event.y = y;
    event.extra = std::move(extra);
    EmitEvent(std::move(event));
}

// Makes the record only; the creating function adds the widget. With a null or freed parent the
// gadget stands alone, but it is still registered and has to be freed by itself.
TGadget NewGadget(GadgetKind kind, const TGadget& parent, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t style)
{
    auto gadget = std::make_shared<GadgetData>();
    gadget->kind = kind;
    gadget->style = style;
    gadget->x = x;
    gadget->y = y;
    // A negative size becomes 0, so it never reaches gtk_widget_set_size_request, where -1 would
    // mean the widget's natural size.
    gadget->width = std::max(w, 0);
    gadget->height = std::max(h, 0);
    if (parent != nullptr && parent->alive)
    {
        // The link up is weak and the link down is owning, so parent and child do not keep each
        // other alive in a cycle.
        gadget->parent = parent;
        parent->children.push_back(gadget);
    }
    liveGadgets.push_back(gadget);
    return gadget;
}

// Climbs the parent links and returns the gadget itself if it is a window, or null if the chain
// ends first. The raw pointer outlives the temporary lock because liveGadgets still owns the
// parent.
GadgetData* WindowOf(GadgetData* gadget)
{
    while (gadget != nullptr && gadget->kind != GadgetKind::Window)
        gadget = gadget->parent.lock().get();
    return gadget;
}

// The fixed container a child of `parent` is placed on; null without a display.
GtkWidget* ContainerOf(const TGadget& parent)
{
    // Only windows hold widgets: a label whose parent is a canvas or a menu is recorded as its
    // child but gets no widget.
    if (parent == nullptr || !parent->alive || parent->kind != GadgetKind::Window)
        return nullptr;
    return parent->inner;
}

void PlaceChild(const TGadget& gadget, const TGadget& parent)
{
    GtkWidget* container = ContainerOf(parent);
    if (container == nullptr || gadget->widget == nullptr)
        return;
    gtk_widget_set_size_request(gadget->widget, gadget->width, gadget->height);
    gtk_fixed_put(GTK_FIXED(container), gadget->widget, gadget->x, gadget->y);
    // Shows the inner widgets too, such as the text inside a framed label; showing only the outer
    // widget would leave them hidden.
    gtk_widget_show_all(gadget->widget);
}

// --- GTK signal handlers (C callbacks: nothing may throw out of them) ---

gboolean OnWindowDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    Emit(eventWindowClose, static_cast<GadgetData*>(data));
    return TRUE; // the program decides whether the window goes
}

// Translates the physical key again with no modifiers but in the same layout group, so on a US
// layout Shift+1 gives the key 1 and not the exclamation mark. If the keymap cannot translate it,
// the keyval GTK reported is used.
uint32_t BaseKeyval(const GdkEventKey* key)
{
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(key->window));
    if (keymap != nullptr &&
        gdk_keymap_translate_keyboard_state(keymap, key->hardware_keycode, static_cast<GdkModifierType>(0),
                                            key->group, &keyval, nullptr, nullptr, nullptr))
        return keyval;
    return key->keyval;
}

// Serves both press and release. Held keys are tracked by hardware code, so a key without a
// virtual code is tracked too, though it emits nothing. Press, repeat, repeat, release gives one
// eventKeyDown and one eventKeyUp.
gboolean OnWindowKey(GtkWidget*, GdkEventKey* key, gpointer data)
{
    auto* window = static_cast<GadgetData*>(data);
    const int vk = detail::VirtualKeyFromGdk(BaseKeyval(key));
    const int mods = detail::ModsFromGdk(key->state);
    const uint32_t code = key->hardware_keycode;
    auto held = std::find(window->keysDown.begin(), window->keysDown.end(), code);
    if (key->type == GDK_KEY_PRESS)
    {
        if (held != window->keysDown.end())
            return FALSE; // auto-repeat: neither a press nor an event
        window->keysDown.push_back(code);
        if (vk != 0)
            Emit(eventKeyDown, window, vk, mods);
    }
    else
    {
        if (held != window->keysDown.end())
            window->keysDown.erase(held);
        // Emitted even if the key was not in the list, as when it was pressed, the focus loss
        // cleared the list, and the release arrives here after all.
        if (vk != 0)
            Emit(eventKeyUp, window, vk, mods);
    }
    return FALSE; // hot keys and the focused widget still get the key
}

gboolean OnWindowFocusOut(GtkWidget*, GdkEvent*, gpointer data)
{
    // Releases made elsewhere never reach this window: forget held keys so the next press counts.
    static_cast<GadgetData*>(data)->keysDown.clear();
    return FALSE;
}

void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                        guint time, gpointer data)
{
    gchar** uris = gtk_selection_data_get_uris(selection);
    // DeliverDroppedUris must finish before the array is freed below, as it reads the strings in
    // place. A drop without URIs gives null, which g_strfreev accepts.
    if (uris != nullptr)
        detail::DeliverDroppedUris(*static_cast<GadgetData*>(data), uris);
    g_strfreev(uris);
    gtk_drag_finish(context, uris != nullptr, FALSE, time);
}

void OnButtonClicked(GtkButton*, gpointer data)
{
    Emit(eventGadgetAction, static_cast<GadgetData*>(data));
}

// GDK counts left, middle, right as 1, 2, 3, while the events count left, right, middle; so GDK's
// 3 becomes 2 and its 2 becomes 3. Higher buttons keep their number.
int MouseButtonFromGdk(guint button)
{
    switch (button)
    {
    case 1:
        return 1;
    case 3:
        return 2;
    case 2:
        return 3;
    default:
        return static_cast<int>(button);
    }
}

int FloorToInt(double v)
{
    // Floor and not a plain cast, which would round towards zero: -0.5 has to be -1, left of the
    // canvas, and not column 0. The clamp keeps large values within what an int can hold.
    return static_cast<int>(std::floor(std::clamp(v, -1.0e9, 1.0e9)));
}

gboolean OnCanvasButton(GtkWidget*, GdkEventButton* button, gpointer data)
{
    if (button->type != GDK_BUTTON_PRESS && button->type != GDK_BUTTON_RELEASE)
        return TRUE; // double and triple clicks come as plain presses as well
    // A double click arrives as two presses and two releases besides GDK's own double-click event,
    // so the program gets two downs and two ups.
    const int id = button->type == GDK_BUTTON_PRESS ? eventMouseDown : eventMouseUp;
    Emit(id, static_cast<GadgetData*>(data), MouseButtonFromGdk(button->button),
         detail::ModsFromGdk(button->state), FloorToInt(button->x), FloorToInt(button->y));
    return TRUE;
}

gboolean OnCanvasMotion(GtkWidget*, GdkEventMotion* motion, gpointer data)
{
    Emit(eventMouseMove, static_cast<GadgetData*>(data), 0, detail::ModsFromGdk(motion->state),
         FloorToInt(motion->x), FloorToInt(motion->y));
    return TRUE;
}

// Only puts the canvas on screen and emits no paint event; the program is asked to draw through
// RedrawGadget.
gboolean OnCanvasDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    detail::PaintCanvasOnScreen(*static_cast<GadgetData*>(data), cr);
    return TRUE;
}

gboolean OnMenuAccelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data)
{
    const auto* menu = static_cast<GadgetData*>(data);
    Emit(eventMenuAction, menu, menu->tag);
    // TRUE marks the key as handled, so GTK does not go on to offer it to the focused widget.
    return TRUE;
}

// Does nothing for a menu outside a window, a window without an accelerator group, or a key with
// no GDK equivalent. The closure holds the menu's plain address, so Release has to disconnect it
// before the menu goes.
void ConnectHotKey(GadgetData& menu)
{
    GadgetData* window = WindowOf(&menu);
    if (window == nullptr || window->accelGroup == nullptr || menu.hotkey == 0)
        return;
    const guint keyval = detail::GdkKeyFromVirtual(menu.hotkey);
    if (keyval == 0)
        return;
    std::vector<int> modifierSets = {menu.modifier};
    // A Super hot key also answers to Ctrl: Super+Shift+S gets a second accelerator, Ctrl+Shift+S,
    // and both emit the same menu action.
    if ((menu.modifier & modSuper) != 0)
        modifierSets.push_back((menu.modifier & ~modSuper) | modCtrl);
    for (const int mods : modifierSets)
    {
        GClosure* closure = g_cclosure_new(G_CALLBACK(OnMenuAccelerator), &menu, nullptr);
        g_closure_ref(closure); // kept, so the menu can disconnect it when freed
        gtk_accel_group_connect(window->accelGroup, keyval,
                                static_cast<GdkModifierType>(detail::GdkModsFromModifiers(mods)),
                                static_cast<GtkAccelFlags>(0), closure);
        menu.accelerators.push_back(closure);
    }
}

// Needs the parent links and the window's accelerator group intact, which is why Release handles
// children and the menu root before it drops the window's own group.
void DisconnectHotKeys(GadgetData& menu)
{
    GadgetData* window = WindowOf(&menu);
    for (GClosure* closure : menu.accelerators)
    {
        if (window != nullptr && window->accelGroup != nullptr && window->alive)
            gtk_accel_group_disconnect(window->accelGroup, closure);
        // Gives back the reference taken in ConnectHotKey, and so runs even when there is no group
        // left to disconnect from.
        g_closure_unref(closure);
    }
    menu.accelerators.clear();
}

// Releases everything the gadget and its children hold; `destroyWidget` only for the topmost one, as
// GTK destroys the widgets inside a destroyed container itself.
void Release(GadgetData& gadget, bool destroyWidget)
{
    // Children go first, while this gadget still has its widget and group. Each child leaves
    // liveGadgets here but stays in memory, held by this vector until it is cleared below.
    for (const TGadget& child : gadget.children)
        Release(*child, false);
    if (gadget.kind == GadgetKind::Menu)
        DisconnectHotKeys(gadget);
    // The menu root is not among the children, so it needs its own release; without it the hot
    // keys would keep pointing at freed menus.
    if (gadget.menuRoot != nullptr)
        Release(*gadget.menuRoot, false);
    if (gadget.kind == GadgetKind::Canvas)
        detail::ReleaseCanvasSurface(gadget);
    // The widgets are destroyed while the record still exists, because their signal handlers hold
    // its plain address.
    if (destroyWidget && gadget.widget != nullptr)
        gtk_widget_destroy(gadget.widget);
    if (gadget.accelGroup != nullptr)
        g_object_unref(gadget.accelGroup);
    if (gadget.css != nullptr)
        g_object_unref(gadget.css);
    gadget.widget = nullptr;
    gadget.inner = nullptr;
    gadget.accelGroup = nullptr;
    gadget.css = nullptr;
    gadget.children.clear();
    gadget.menuRoot = nullptr;
    gadget.alive = false;
    // Must stay the last step: the list may hold the last reference, and the gadget may be gone
    // after it. A caller that still needs the gadget has to hold its own reference, as FreeGadget
    // does.
    std::erase_if(liveGadgets, [&](const TGadget& g) { return g.get() == &gadget; });
}

bool Alive(const TGadget& gadget)
{
    return gadget != nullptr && gadget->alive;
}

} // namespace

namespace detail
{
GtkWidget* GadgetWidget(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->widget : nullptr;
}

void DeliverDroppedUris(GadgetData& window, const char* const* uris)
{
    for (const char* const* uri = uris; *uri != nullptr; ++uri)
    {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(*uri, &host, nullptr);
        // A file URI naming another machine does not name a file here.
        const bool local =
            host == nullptr || g_strcmp0(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0;
        // The path is copied into the event's string here, so freeing it right after is fine.
        if (path != nullptr && local && path[0] != '\0')
            Emit(eventWindowAccept, &window, 0, 0, 0, 0, path);
        g_free(path);
        g_free(host);
    }
}
} // namespace detail

namespace
{
// GDK sets an X I/O error handler of its own when it connects, which ends the process without the
// program's exit path: put the program's back, so a lost display ends through it.
void CatchLostGtkDisplay()
{
    CatchLostDisplay();
}
} // namespace

bool InitGui()
{
    // The first result is final, even a failure: later calls do not try again, and the pump is
    // added at most once.
    if (initTried)
        return gtkUp;
    initTried = true;
    // GTK would switch the whole process to the user's locale, and strtod and printf would then read
    // and write a decimal comma in many of them; numbers in files and logs must not change.
    gtk_disable_setlocale();
    // An X server may refuse a connection made right after another one of this process closed (the
    // display enumeration's): a few quick retries, then no display.
    constexpr int attempts = 20;
    constexpr int32_t retryMs = 5;
    for (int attempt = 0; attempt < attempts && !gtkUp; ++attempt)
    {
        // No wait before the first try, so a missing display costs at most 19 waits of 5 ms, about
        // 95 ms, besides the attempts themselves.
        if (attempt > 0)
            Delay(retryMs);
        gtkUp = gtk_init_check(nullptr, nullptr) != FALSE;
    }
    if (gtkUp)
    {
        CatchLostGtkDisplay();
        AddEventPump(PumpGtk);
    }
    return gtkUp;
}

bool GuiAvailable()
{
    return gtkUp;
}

TGadget CreateWindow(std::string_view title, int32_t x, int32_t y, int32_t w, int32_t h,
                     const TGadget& parent, int32_t style)
{
    // The parent is deliberately not passed on: it only sets the stacking below. Freeing or hiding
    // the parent gadget therefore neither frees this window nor makes GadgetHidden report it
    // hidden.
    TGadget window = NewGadget(GadgetKind::Window, nullptr, x, y, w, h, style);
    window->text.assign(title);
    window->hidden = (style & windowHidden) != 0;
    if (!gtkUp)
        return window;
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->widget = widget;
    gtk_window_set_title(GTK_WINDOW(widget), DisplayText(title).c_str());
    // Undecorated windows are ordinary windows without a frame: a splash type hint would keep some
    // window managers from giving them the keyboard.
    gtk_window_set_decorated(GTK_WINDOW(widget), (style & windowTitleBar) != 0);
    gtk_window_set_resizable(GTK_WINDOW(widget), (style & windowResizable) != 0);
    if (Alive(parent) && parent->kind == GadgetKind::Window && parent->widget != nullptr)
        gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(parent->widget));
    if ((style & windowCenter) != 0)
        gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    else
        gtk_window_move(GTK_WINDOW(widget), x, y);

    GtkWidget* fixed = gtk_fixed_new();
    window->inner = fixed;
    // The size is asked for the container inside, so width and height mean the client area, and
    // the window manager's frame comes on top.
    gtk_widget_set_size_request(fixed, window->width, window->height);
    gtk_container_add(GTK_CONTAINER(widget), fixed);
    // Shown even when the window starts hidden, so ShowGadget later needs to show only the window
    // itself.
    gtk_widget_show(fixed);

    window->accelGroup = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(widget), window->accelGroup);

    GadgetData* data = window.get();
    g_signal_connect(widget, "delete-event", G_CALLBACK(OnWindowDelete), data);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnWindowKey), data);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnWindowKey), data);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnWindowFocusOut), data);
    if ((style & windowAcceptFiles) != 0)
    {
        static const GtkTargetEntry uriTarget = {const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, &uriTarget, 1, GDK_ACTION_COPY);
        g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), data);
    }
    if (!window->hidden)
    {
        gtk_widget_show(widget);
        gtk_window_present(GTK_WINDOW(widget));
    }
    return window;
}

TGadget CreateLabel(std::string_view text, int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent,
                    int32_t style)
{
    TGadget label = NewGadget(GadgetKind::Label, parent, x, y, w, h, style);
    label->text.assign(text);
    if (ContainerOf(parent) == nullptr)
        return label;
    // The low two bits are one choice of frame, not separate flags, so they are compared as a
    // whole; alignment is tested as flags, and centre wins over right.
    const int32_t frame = style & 3;
    if (frame == labelSeparator)
    {
        // A separator has no inner label, so SetGadgetText only stores its text and the style fit
        // at the end is skipped.
        label->widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        gtk_widget_set_valign(label->widget, GTK_ALIGN_CENTER);
    }
    else
    {
        GtkWidget* textWidget = gtk_label_new(DisplayText(text).c_str());
        const float xalign = (style & labelCenter) != 0 ? 0.5f : ((style & labelRight) != 0 ? 1.0f : 0.0f);
        gtk_label_set_xalign(GTK_LABEL(textWidget), xalign);
        gtk_label_set_yalign(GTK_LABEL(textWidget), 0.5f);
        // Shortening long text with an ellipsis also keeps the label's minimum width small, so GTK
        // does not have to make it wider than the gadget.
        gtk_label_set_ellipsize(GTK_LABEL(textWidget), PANGO_ELLIPSIZE_END);
        label->inner = textWidget;
        if (frame == labelFrame || frame == labelSunkenFrame)
        {
            GtkWidget* box = gtk_frame_new(nullptr);
            gtk_frame_set_shadow_type(GTK_FRAME(box),
                                      frame == labelSunkenFrame ? GTK_SHADOW_IN : GTK_SHADOW_ETCHED_IN);
            gtk_container_add(GTK_CONTAINER(box), textWidget);
            label->widget = box;
        }
        else
        {
            label->widget = textWidget;
        }
    }
    // Comes before ApplyStyle because it shows the widgets: the fit of a framed label compares
    // preferred heights, and GTK leaves a hidden child out of its frame's request.
    PlaceChild(label, parent);
    if (label->inner != nullptr)
        ApplyStyle(*label);
    return label;
}

TGadget CreateButton(std::string_view text, int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent,
                     int32_t style)
{
    TGadget button = NewGadget(GadgetKind::Button, parent, x, y, w, h, style);
    button->text.assign(text);
    if (ContainerOf(parent) == nullptr)
        return button;
    button->widget = gtk_button_new_with_label(DisplayText(text).c_str());
    g_signal_connect(button->widget, "clicked", G_CALLBACK(OnButtonClicked), button.get());
    PlaceChild(button, parent);
    ApplyStyle(*button);
    // An exact comparison, so a style with further bits set does not make a default button. The
    // grab needs the button to be inside its window already, hence after PlaceChild.
    if (style == buttonOk)
    {
        gtk_widget_set_can_default(button->widget, TRUE);
        gtk_widget_grab_default(button->widget);
    }
    return button;
}

TGadget CreateCanvas(int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent, int32_t style)
{
    TGadget canvas = NewGadget(GadgetKind::Canvas, parent, x, y, w, h, style);
    if (ContainerOf(parent) == nullptr)
        return canvas;
    GtkWidget* area = gtk_drawing_area_new();
    canvas->widget = area;
    // A drawing area does not ask for mouse events by itself; without this mask the button and
    // motion handlers would not be called.
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    GadgetData* data = canvas.get();
    g_signal_connect(area, "draw", G_CALLBACK(OnCanvasDraw), data);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnCanvasButton), data);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnCanvasButton), data);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnCanvasMotion), data);
    PlaceChild(canvas, parent);
    return canvas;
}

TGadget CreateMenu(std::string_view text, int32_t tag, const TGadget& parent, int32_t hotkey,
                   int32_t modifier)
{
    TGadget menu = NewGadget(GadgetKind::Menu, parent, 0, 0, 0, 0, 0);
    menu->text.assign(text);
    menu->tag = tag;
    menu->hotkey = hotkey;
    menu->modifier = modifier;
    // Runs once the hot key and modifier are stored, as it reads them from the record. It finds
    // the window through the parent, so a menu made without one never gets its hot key.
    ConnectHotKey(*menu);
    return menu;
}

TGadget WindowMenu(const TGadget& window)
{
    if (!Alive(window) || window->kind != GadgetKind::Window)
        return nullptr;
    // Made on first use and returned again after that. Freeing the root clears menuRoot, so the
    // next call makes a new one.
    if (window->menuRoot == nullptr)
    {
        // A child by parent link only: the window's children are its visible gadgets.
        auto root = std::make_shared<GadgetData>();
        root->kind = GadgetKind::Menu;
        root->parent = window;
        window->menuRoot = root;
        liveGadgets.push_back(root);
    }
    return window->menuRoot;
}

void SetGadgetText(const TGadget& gadget, std::string_view text)
{
    if (!Alive(gadget))
        return;
    // The bytes are kept as given and only the shown copy is converted, so GadgetText returns
    // exactly what was set, even if it is not valid UTF-8. Menus and canvases just store it.
    gadget->text.assign(text);
    const std::string shown = DisplayText(text);
    switch (gadget->kind)
    {
    case GadgetKind::Window:
        if (gadget->widget != nullptr)
            gtk_window_set_title(GTK_WINDOW(gadget->widget), shown.c_str());
        break;
    case GadgetKind::Label:
        if (gadget->inner != nullptr)
        {
            gtk_label_set_text(GTK_LABEL(gadget->inner), shown.c_str());
            // New text can need a taller line, for instance when its characters come from a
            // fallback font, so the label's fit is worked out again.
            ApplyStyle(*gadget);
        }
        break;
    case GadgetKind::Button:
        if (gadget->widget != nullptr)
        {
            gtk_button_set_label(GTK_BUTTON(gadget->widget), shown.c_str());
            ApplyStyle(*gadget); // the padding follows the label's width
        }
        break;
    default:
        break;
    }
}

std::string GadgetText(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->text : std::string();
}

void SetGadgetToolTip(const TGadget& gadget, std::string_view tip)
{
    if (!Alive(gadget))
        return;
    gadget->tip.assign(tip);
    // Null removes the tooltip. The converted string lives until the end of this statement, long
    // enough for GTK to take its copy.
    if (gadget->widget != nullptr)
        gtk_widget_set_tooltip_text(gadget->widget, tip.empty() ? nullptr : DisplayText(tip).c_str());
}

std::string GadgetToolTip(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->tip : std::string();
}

TGuiFont GuiLibraryFont(int32_t kind, double points, int32_t style)
{
    TGuiFont font;
    switch (kind)
    {
    case guiFontMonospaced:
        font.family = "Monospace";
        break;
    case guiFontSerif:
        font.family = "Serif";
        break;
    case guiFontScript:
        font.family = "Cursive";
        break;
    default:
        font.family = "Sans";
        break;
    }
    // Zero, negative, infinite and NaN sizes all fall back to 10 points, so none of them reaches
    // the style sheet or Pango.
    font.points = std::isfinite(points) && points > 0.0 ? points : 10.0;
    font.bold = (style & guiFontBold) != 0;
    font.italic = (style & guiFontItalic) != 0;
    return font;
}

void SetGadgetFont(const TGadget& gadget, const TGuiFont& font)
{
    if (!Alive(gadget))
        return;
    gadget->font = font;
    // Until this is set, ApplyStyle leaves the theme's font in place and GadgetFont returns a
    // default TGuiFont.
    gadget->hasFont = true;
    ApplyStyle(*gadget);
}

TGuiFont GadgetFont(const TGadget& gadget)
{
    return Alive(gadget) && gadget->hasFont ? gadget->font : TGuiFont{};
}

void SetGadgetTextColor(const TGadget& gadget, int32_t red, int32_t green, int32_t blue)
{
    if (!Alive(gadget))
        return;
    gadget->textColour = PackColour(red, green, blue);
    ApplyStyle(*gadget);
}

void SetGadgetColor(const TGadget& gadget, int32_t red, int32_t green, int32_t blue, bool background)
{
    if (!Alive(gadget))
        return;
    if (background)
        gadget->backgroundColour = PackColour(red, green, blue);
    else
        gadget->textColour = PackColour(red, green, blue);
    ApplyStyle(*gadget);
}

int32_t GadgetX(const TGadget& gadget)
{
    // Answers from the record and does not ask GTK, so it works without a display too; a freed or
    // null gadget gives 0.
    return Alive(gadget) ? gadget->x : 0;
}

int32_t GadgetY(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->y : 0;
}

int32_t GadgetWidth(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->width : 0;
}

int32_t GadgetHeight(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->height : 0;
}

int32_t ClientWidth(const TGadget& gadget)
{
    // The recorded width is already that of the client area, as CreateWindow gives it to the inner
    // container, so nothing is taken off for a frame.
    return GadgetWidth(gadget);
}

int32_t ClientHeight(const TGadget& gadget)
{
    return GadgetHeight(gadget);
}

int32_t GadgetStyle(const TGadget& gadget)
{
    return Alive(gadget) ? gadget->style : 0;
}

void ShowGadget(const TGadget& gadget)
{
    if (!Alive(gadget))
        return;
    // Recorded before the widget check, so GadgetHidden also answers correctly for gadgets without
    // a widget.
    gadget->hidden = false;
    if (gadget->widget == nullptr)
        return;
    gtk_widget_show(gadget->widget);
    if (gadget->kind == GadgetKind::Window)
        gtk_window_present(GTK_WINDOW(gadget->widget));
}

void HideGadget(const TGadget& gadget)
{
    if (!Alive(gadget))
        return;
    gadget->hidden = true;
    if (gadget->widget != nullptr)
        gtk_widget_hide(gadget->widget);
}

// Looks at the gadget and its ancestors: a button in a hidden window counts as hidden though its
// own flag is false. A null or freed gadget counts as hidden.
bool GadgetHidden(const TGadget& gadget)
{
    if (!Alive(gadget))
        return true;
    for (const GadgetData* g = gadget.get(); g != nullptr; g = g->parent.lock().get())
    {
        if (g->hidden)
            return true;
    }
    return false;
}

void FreeGadget(const TGadget& gadget)
{
    if (!Alive(gadget))
        return;
    // Held for the call: the last reference may be the one in the toolkit's list.
    const TGadget keep = gadget;
    // Unlinked before the release, or the parent would go on holding a dead gadget. A menu root is
    // not in children, so its link is cleared separately.
    if (const TGadget parent = gadget->parent.lock())
    {
        std::erase(parent->children, gadget);
        if (parent->menuRoot == gadget)
            parent->menuRoot = nullptr;
    }
    // The topmost widget is destroyed here and takes the nested ones with it. Afterwards the
    // caller's handles still point at the record, but with alive false the functions here treat it
    // as gone, so freeing twice does nothing.
    Release(*gadget, true);
}

bool GadgetAlive(const TGadget& gadget)
{
    return Alive(gadget);
}

void RedrawGadget(const TGadget& gadget)
{
    if (!Alive(gadget))
        return;
    if (gadget->kind == GadgetKind::Canvas)
    {
        // A canvas is redrawn by the program, so it gets an event and no GTK redraw is queued
        // here; other gadgets are repainted by GTK itself.
        Emit(eventGadgetPaint, gadget.get());
        return;
    }
    if (gadget->widget != nullptr)
        gtk_widget_queue_draw(gadget->widget);
}

} // namespace lumivane
