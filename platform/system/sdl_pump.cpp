// SDL video started with real drivers only, and SDL input as the system layer's events and polled
// state. The SDL window belongs to the display layer; this only reads the events SDL collects.
#include "platform/system/detail/pumps.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/process.h"
#include "platform/system/video.h"

#include <SDL.h>

#include <string>
#include <string_view>

namespace lumivane
{

namespace
{
// Translates SDL's button numbers to this layer's own; an unknown button becomes 0 and is still
// passed on by TranslateSdlEvent.
int ButtonFromSdl(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return mouseLeft;
    case SDL_BUTTON_RIGHT:
        return mouseRight;
    case SDL_BUTTON_MIDDLE:
        return mouseMiddle;
    case SDL_BUTTON_X1:
        return 4;
    case SDL_BUTTON_X2:
        return 5;
    default:
        return 0;
    }
}

// Keys found by their position (scancode), whatever the layout prints on them.
int VirtualKeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return keyA + (scancode - SDL_SCANCODE_A);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 cannot be part of this range and has its
    // own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return key0 + 1 + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return keyF1 + (scancode - SDL_SCANCODE_F1);
    // SDL's codes for F13 to F24 do not follow on from F12, so they need a second range; the
    // results do continue, with F13 giving keyF1 + 12.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return keyF1 + 12 + (scancode - SDL_SCANCODE_F13);
    // The keypad has the same layout, with 0 after 9: keypad 5 gives 97 + 4 = 101, and keypad 0 is
    // the separate 96 below.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 97 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return key0;
    case SDL_SCANCODE_RETURN:
    // Both Enter keys give the same code, so listeners cannot tell them apart by it.
    case SDL_SCANCODE_KP_ENTER:
        return keyEnter;
    case SDL_SCANCODE_ESCAPE:
        return keyEscape;
    case SDL_SCANCODE_BACKSPACE:
        return keyBackspace;
    case SDL_SCANCODE_TAB:
        return keyTab;
    case SDL_SCANCODE_SPACE:
        return keySpace;
    case SDL_SCANCODE_MINUS:
        return 189;
    case SDL_SCANCODE_EQUALS:
        return 187;
    case SDL_SCANCODE_LEFTBRACKET:
        return 219;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 221;
    case SDL_SCANCODE_BACKSLASH:
        return 220;
    // Shares its code with the backslash key above, so the two positions count as one key.
    case SDL_SCANCODE_NONUSHASH:
        return 220;
    case SDL_SCANCODE_SEMICOLON:
        return 186;
    case SDL_SCANCODE_APOSTROPHE:
        return 222;
    case SDL_SCANCODE_GRAVE:
        return keyTilde;
    case SDL_SCANCODE_COMMA:
        return 188;
    case SDL_SCANCODE_PERIOD:
        return 190;
    case SDL_SCANCODE_SLASH:
        return 191;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 226;
    case SDL_SCANCODE_CAPSLOCK:
        return 20;
    case SDL_SCANCODE_PRINTSCREEN:
        return 44;
    case SDL_SCANCODE_SCROLLLOCK:
        return 145;
    case SDL_SCANCODE_PAUSE:
        return 19;
    case SDL_SCANCODE_INSERT:
        return keyInsert;
    case SDL_SCANCODE_HOME:
        return keyHome;
    case SDL_SCANCODE_PAGEUP:
        return keyPageUp;
    case SDL_SCANCODE_DELETE:
        return keyDelete;
    case SDL_SCANCODE_END:
        return keyEnd;
    case SDL_SCANCODE_PAGEDOWN:
        return keyPageDown;
    case SDL_SCANCODE_RIGHT:
        return keyRight;
    case SDL_SCANCODE_LEFT:
        return keyLeft;
    case SDL_SCANCODE_DOWN:
        return keyDown;
    case SDL_SCANCODE_UP:
        return keyUp;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 144;
    case SDL_SCANCODE_KP_DIVIDE:
        return 111;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 106;
    case SDL_SCANCODE_KP_MINUS:
        return 109;
    case SDL_SCANCODE_KP_PLUS:
        return 107;
    case SDL_SCANCODE_KP_0:
        return 96;
    case SDL_SCANCODE_KP_PERIOD:
        return 110;
    case SDL_SCANCODE_APPLICATION:
        return 93;
    case SDL_SCANCODE_LCTRL:
        return keyLControl;
    case SDL_SCANCODE_LSHIFT:
        return keyLShift;
    case SDL_SCANCODE_LALT:
        return keyLAlt;
    case SDL_SCANCODE_LGUI:
        return 91;
    case SDL_SCANCODE_RCTRL:
        return keyRControl;
    case SDL_SCANCODE_RSHIFT:
        return keyRShift;
    case SDL_SCANCODE_RALT:
        return keyRAlt;
    case SDL_SCANCODE_RGUI:
        return 92;
    default:
        // 0 stands for a key with no mapping; the key events are still injected with it.
        return 0;
    }
}

// Turns one SDL event into calls on the input and event layer. Event types not listed are dropped.
void TranslateSdlEvent(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_QUIT:
        RequestAppTerminate();
        break;
    case SDL_WINDOWEVENT:
        // Only the close request is used; other window events, such as resizing or focus changes,
        // are ignored here.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        {
            Event close;
            close.id = eventWindowClose;
            EmitEvent(std::move(close));
        }
        break;
    case SDL_KEYDOWN:
        // SDL sends held-down keys as further key-down events, so the repeat flag goes along to
        // let the receiver tell them from a fresh press.
        InjectKeyDown(VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode),
                      ModsFromSdl(e.key.keysym.mod), e.key.repeat != 0);
        break;
    case SDL_KEYUP:
        InjectKeyUp(VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode),
                    ModsFromSdl(e.key.keysym.mod));
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL's mouse events carry no modifier state, unlike its key events, so it is asked for
        // separately. This is the state when the event is handled, which may be later than the
        // click.
        InjectMouseDown(ButtonFromSdl(e.button.button), e.button.x, e.button.y,
                        ModsFromSdl(SDL_GetModState()));
        break;
    case SDL_MOUSEBUTTONUP:
        InjectMouseUp(ButtonFromSdl(e.button.button), e.button.x, e.button.y, ModsFromSdl(SDL_GetModState()));
        break;
    case SDL_MOUSEMOTION:
        InjectMouseMove(e.motion.x, e.motion.y, ModsFromSdl(SDL_GetModState()));
        break;
    default:
        break;
    }
}
} // namespace

// Decides by the character for a to z and by the position for the rest. On an AZERTY keyboard the
// key at the US Q position sends SDLK_a and gives keyA, while the digit row, which sends "&" and
// others unshifted, still gives digits. A Cyrillic layout sends no Latin letters, so its keys fall
// back to their position.
int VirtualKeyFromSdl(std::int32_t sdlKeycode, int sdlScancode)
{
    // Letters follow the layout (as Windows gives them), so Ctrl+Q is Q on an AZERTY keyboard too.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
        return keyA + (sdlKeycode - SDLK_a);
    return VirtualKeyFromScancode(sdlScancode);
}

int ModsFromSdl(unsigned sdlMod)
{
    int mods = 0;
    // The KMOD masks used here combine the left and right keys, so either one sets the bit. Lock
    // states such as Caps Lock and Num Lock are left out.
    if ((sdlMod & KMOD_SHIFT) != 0)
        mods |= modShift;
    if ((sdlMod & KMOD_CTRL) != 0)
        mods |= modCtrl;
    if ((sdlMod & KMOD_ALT) != 0)
        mods |= modAlt;
    if ((sdlMod & KMOD_GUI) != 0)
        mods |= modSuper;
    return mods;
}

namespace
{
// Drivers that draw nowhere a person sees, or only read input: taken only when named.
bool ShowsNothing(std::string_view driver)
{
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// SDL's own order of its compiled-in drivers, less those that show nothing, as a hint list.
std::string VisibleDrivers()
{
    std::string list;
    const int count = SDL_GetNumVideoDrivers();
    for (int i = 0; i < count; ++i)
    {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || ShowsNothing(driver))
            continue;
        if (!list.empty())
            list += ',';
        list += driver;
    }
    return list;
}
} // namespace

bool InitVideo()
{
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (named == nullptr || *named == '\0')
    {
        const std::string drivers = VisibleDrivers();
        if (drivers.empty())
            return false;
        // Default priority: an SDL_VIDEODRIVER set in the environment later still wins.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // An X server may refuse a connection made right after another one of this process closed (the
    // monitor list's, just before the display's): with a display named, a few quick tries.
    const char* display = SDL_getenv("DISPLAY");
    const int attempts = display != nullptr && *display != '\0' ? 20 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            SDL_Delay(5);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        {
            CatchLostDisplay();
            return true;
        }
    }
    return false;
}

void QuitVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace detail
{
bool SdlVideoActive()
{
    // Asks SDL each time instead of remembering the answer, since the display layer can start or
    // stop the video at any moment between pumps.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void ApplyPointerVisibility(bool hidden)
{
    // Without video there is no cursor to set; the wish is not lost, because PumpSdl applies it
    // again on each pump once video is running.
    if (!SdlVideoActive())
        return;
    const int wanted = hidden ? SDL_DISABLE : SDL_ENABLE;
    // SDL_QUERY reads the current state without changing it, so SDL is asked to switch only when
    // the state differs, although this runs on each pump.
    if (SDL_ShowCursor(SDL_QUERY) != wanted)
        SDL_ShowCursor(wanted);
}

void PumpSdl()
{
    // Events are polled only while video is initialised, so calling this before a display exists
    // does nothing.
    if (!SdlVideoActive())
        return;
    // A window opened after HideMousePointer starts with the pointer shown: keep the choice sticky.
    ApplyPointerVisibility(MousePointerHidden());
    SDL_Event e;
    // Empties the queue in one go, handing events on in the order SDL delivers them, so a press is
    // injected before its release.
    while (SDL_PollEvent(&e) != 0)
        TranslateSdlEvent(e);
}
} // namespace detail

} // namespace lumivane
