#pragma once
// The window toolkit of the home edition over GTK 3: windows, labels, buttons, canvases, hidden menus
// with hot keys, GUI fonts, tooltips, dropped files, and the two dialogs (a message box and a folder
// chooser).
//
// Gadgets send their events into the one event queue of platform/system (events.h), with the gadget
// as the event's source (compare CurrentEventSource() with gadget.get()):
//   window:  eventWindowClose, eventWindowAccept (extra = one dropped path), eventKeyDown/eventKeyUp
//            (data = virtual-key code, mods = modifier bits; auto-repeat is no event)
//   button:  eventGadgetAction
//   canvas:  eventMouseDown/eventMouseUp (data = button 1 left, 2 right, 3 middle), eventMouseMove,
//            x/y in canvas pixels; eventGadgetPaint after RedrawGadget
//   menu:    eventMenuAction with data = the menu's tag, from its hot key while its window is active
//
// Without InitGui (or when no display could be opened) gadgets are plain records: texts, tooltips,
// geometry and canvases (drawn off screen) all work, nothing is shown. Tests use that.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane
{

class GadgetData;
// A shared gadget handle; null means no gadget. A freed gadget stays a valid handle whose calls do
// nothing (queries give 0 or ""). The toolkit keeps every gadget alive until FreeGadget.
using TGadget = std::shared_ptr<GadgetData>;

// Window styles (add them up).
constexpr int32_t windowTitleBar = 1;
constexpr int32_t windowResizable = 2;
constexpr int32_t windowMenu = 4;          // a visible menu bar (not offered: menus stay hidden)
constexpr int32_t windowClientCoords = 32; // w x h is the client area (always so here)
constexpr int32_t windowHidden = 64;       // created hidden; ShowGadget shows it
constexpr int32_t windowAcceptFiles = 128; // dropped files and folders come as eventWindowAccept
constexpr int32_t windowCenter = 512;      // centred on the desktop, x and y ignored

// Label styles: a frame kind (style & 3) and an alignment (style & 24).
constexpr int32_t labelFrame = 1;
constexpr int32_t labelSunkenFrame = 2;
constexpr int32_t labelSeparator = 3; // a horizontal line, no text
constexpr int32_t labelRight = 8;
constexpr int32_t labelCenter = 16;

// Button styles.
constexpr int32_t buttonPush = 0;
constexpr int32_t buttonOk = 4; // the window's default push button (Enter presses it)

// GUI font kinds of GuiLibraryFont and its style bits.
constexpr int32_t guiFontSystem = 1;
constexpr int32_t guiFontMonospaced = 2;
constexpr int32_t guiFontSansSerif = 3;
constexpr int32_t guiFontSerif = 4;
constexpr int32_t guiFontScript = 5;
constexpr int32_t guiFontBold = 1;
constexpr int32_t guiFontItalic = 2;

// A font for gadget texts: a fontconfig family, a size in points, bold/italic.
struct TGuiFont
{
    std::string family;
    double points = 10.0;
    bool bold = false;
    bool italic = false;
};

// Starts GTK (the locale is left alone, so numbers keep their "." everywhere) and adds its event
// pump to PollSystem. False when no display can be opened: gadgets are then records only.
// Calling it again returns the first result.
[[nodiscard]] bool InitGui();
// True once InitGui succeeded.
bool GuiAvailable();

// A top-level window; the title is shown as given (non-UTF-8 bytes are displayed replaced).
TGadget CreateWindow(std::string_view title, int32_t x, int32_t y, int32_t w, int32_t h,
                     const TGadget& parent, int32_t style);
TGadget CreateLabel(std::string_view text, int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent,
                    int32_t style);
TGadget CreateButton(std::string_view text, int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent,
                     int32_t style = buttonPush);
TGadget CreateCanvas(int32_t x, int32_t y, int32_t w, int32_t h, const TGadget& parent, int32_t style = 0);
// A menu under a window's menu root (WindowMenu) or under another menu. hotkey: a virtual-key code
// (0: none); modifier: modifier bits. Modifier 8 (the system key) answers to Super and to Ctrl, since
// desktop shells keep most Super combinations for themselves.
TGadget CreateMenu(std::string_view text, int32_t tag, const TGadget& parent, int32_t hotkey = 0,
                   int32_t modifier = 0);
// The invisible root of a window's menus (made on first use); null for anything but a window.
TGadget WindowMenu(const TGadget& window);

// The text exactly as set (byte for byte), whatever is displayed.
void SetGadgetText(const TGadget& gadget, std::string_view text);
std::string GadgetText(const TGadget& gadget);
// "" removes the tooltip.
void SetGadgetToolTip(const TGadget& gadget, std::string_view tip);
std::string GadgetToolTip(const TGadget& gadget);
// A font by kind (guiFontSerif ...), points and style bits.
TGuiFont GuiLibraryFont(int32_t kind, double points, int32_t style = 0);
void SetGadgetFont(const TGadget& gadget, const TGuiFont& font);
TGuiFont GadgetFont(const TGadget& gadget);
// Colours 0..255. SetGadgetColor with background true paints the gadget's background.
void SetGadgetTextColor(const TGadget& gadget, int32_t red, int32_t green, int32_t blue);
void SetGadgetColor(const TGadget& gadget, int32_t red, int32_t green, int32_t blue, bool background = true);

// Geometry as created (windows: the client area).
int32_t GadgetX(const TGadget& gadget);
int32_t GadgetY(const TGadget& gadget);
int32_t GadgetWidth(const TGadget& gadget);
int32_t GadgetHeight(const TGadget& gadget);
int32_t ClientWidth(const TGadget& gadget);
int32_t ClientHeight(const TGadget& gadget);
// The style bits given at creation.
int32_t GadgetStyle(const TGadget& gadget);

void ShowGadget(const TGadget& gadget);
void HideGadget(const TGadget& gadget);
// True while the gadget, or a window above it, is hidden (and for freed gadgets).
bool GadgetHidden(const TGadget& gadget);
// Destroys the gadget with everything inside it; the handles stay, dead.
void FreeGadget(const TGadget& gadget);
bool GadgetAlive(const TGadget& gadget);
// Asks for a repaint: a canvas gets an eventGadgetPaint at once (queued, not waiting for the window
// system, so a canvas of a window not yet on screen is painted too); other gadgets are redrawn.
void RedrawGadget(const TGadget& gadget);

// --- Dialogs ---

// Both dialogs open inside the work area of the monitor of the window they belong to, and a request
// to end the program (AppTerminateRequested) closes them as cancelled, or keeps them from opening.
// A modal message box captioned with the application title; returns when the user closes it.
void Notify(std::string_view text, bool serious = false);
// A modal folder chooser opened at startFolder (made absolute; "" or a missing folder: the current
// directory). The chosen folder as a file-system path (bytes as on disk), or "" when cancelled.
std::string RequestDir(std::string_view title, std::string_view startFolder);

// Test seams: replace the dialogs (nullptr restores them). Without a display and without a seam,
// Notify prints the text and RequestDir returns "".
using NotifyHandler = void (*)(const std::string& text, bool serious);
void SetNotifyHandler(NotifyHandler handler);
using RequestDirHandler = std::string (*)(const std::string& title, const std::string& startFolder);
void SetRequestDirHandler(RequestDirHandler handler);

} // namespace lumivane
