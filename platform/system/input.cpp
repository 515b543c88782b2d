/*
 * Holds the polled key, mouse and terminate state and turns injected input into events. The Inject
 * functions update that state before they emit, so hooks already see the new values. Queries about
 * keys, buttons and termination run PollSystem first; the position getters return what is stored.
 * A caught signal only sets a flag, which PumpSignals turns into a terminate request during a
 * poll.
 */
#include "platform/system/input.h"

#include "platform/system/detail/pumps.h"
#include "platform/system/events.h"

#include <array>
#include <climits>
#include <cmath>
#include <csignal>

namespace lumivane
{

namespace
{
constexpr int keyCount = 256;
constexpr int buttonCount = 8;

std::array<int, keyCount> keyHits{};
std::array<bool, keyCount> keyHeld{};
std::array<int, buttonCount> mouseHits{};
std::array<bool, buttonCount> mouseHeld{};
int mouseX = 0;
int mouseY = 0;
float mouseScaleX = 1.0f;
float mouseScaleY = 1.0f;
bool pointerHidden = false;
bool terminateRequested = false;
bool signalsInstalled = false;
volatile std::sig_atomic_t terminateSignal = 0;

bool ValidKey(int key)
{
    // 0 is refused because VirtualKeyFromSdl returns it for keys without a code.
    return key > 0 && key < keyCount;
}

bool ValidButton(int button)
{
    return button > 0 && button < buttonCount;
}

void CountHit(int& hits)
{
    if (hits < INT_MAX)
        ++hits;
}

// The generic Shift, Ctrl and Alt codes stand for either key of the pair.
int GenericKeyFor(int key)
{
    switch (key)
    {
    case keyLShift:
    case keyRShift:
        return keyShift;
    case keyLControl:
    case keyRControl:
        return keyControl;
    case keyLAlt:
    case keyRAlt:
        return keyAlt;
    default:
        return 0;
    }
}

int ScaleCoordinate(int value, float scale)
{
    // floor keeps rounding in one direction across zero: -1 at scale 0.5 gives -1, where a plain
    // cast gives 0.
    const float scaled = std::floor(static_cast<float>(value) * scale);
    // Converting a float beyond int's range is undefined, so huge results become 0.
    if (!(scaled > -1e9f && scaled < 1e9f))
        return 0;
    return static_cast<int>(scaled);
}

void SetPosition(int x, int y)
{
    mouseX = ScaleCoordinate(x, mouseScaleX);
    mouseY = ScaleCoordinate(y, mouseScaleY);
}

// Takes the position from the stored state, so mouse callers run SetPosition first; key events
// carry it too.
void EmitInput(int id, int data, int mods)
{
    Event event;
    event.id = id;
    event.data = data;
    event.mods = mods;
    event.x = mouseX;
    event.y = mouseY;
    EmitEvent(std::move(event));
}

extern "C" void OnTerminateSignal(int)
{
    // Emitting from here would run hooks and allocate inside a signal handler.
    terminateSignal = 1;
}
} // namespace

namespace detail
{
void PumpSignals()
{
    InstallTerminateSignals();
    if (terminateSignal != 0)
    {
        // Cleared first, so a signal arriving while the hooks run is kept for the next poll.
        terminateSignal = 0;
        RequestAppTerminate();
    }
}
} // namespace detail

int KeyHitCount(int key)
{
    PollSystem();
    if (!ValidKey(key))
        return 0;
    const int hits = keyHits[static_cast<std::size_t>(key)];
    keyHits[static_cast<std::size_t>(key)] = 0;
    return hits;
}

bool IsKeyDown(int key)
{
    PollSystem();
    if (!ValidKey(key))
        return false;
    // Generic codes are derived from both sides: with 160 and 161 down, releasing 160 still leaves
    // keyShift down.
    switch (key)
    {
    case keyShift:
        return keyHeld[keyLShift] || keyHeld[keyRShift];
    case keyControl:
        return keyHeld[keyLControl] || keyHeld[keyRControl];
    case keyAlt:
        return keyHeld[keyLAlt] || keyHeld[keyRAlt];
    default:
        return keyHeld[static_cast<std::size_t>(key)];
    }
}

// A key still physically held then reads as up until a fresh press, since InjectKeyDown ignores
// repeats.
void FlushKeyStates()
{
    keyHits.fill(0);
    keyHeld.fill(false);
}

int MouseHitCount(int button)
{
    PollSystem();
    if (!ValidButton(button))
        return 0;
    const int hits = mouseHits[static_cast<std::size_t>(button)];
    mouseHits[static_cast<std::size_t>(button)] = 0;
    return hits;
}

bool IsMouseDown(int button)
{
    PollSystem();
    return ValidButton(button) && mouseHeld[static_cast<std::size_t>(button)];
}

void FlushMouseStates()
{
    mouseHits.fill(0);
    mouseHeld.fill(false);
}

int MouseX()
{
    return mouseX;
}

int MouseY()
{
    return mouseY;
}

int PointerX()
{
    return mouseX;
}

int PointerY()
{
    return mouseY;
}

// A zero, negative or non-finite factor becomes 1, per axis. The stored position is not rescaled;
// the next mouse input uses the new factors.
void SetMouseMapping(float scaleX, float scaleY)
{
    mouseScaleX = std::isfinite(scaleX) && scaleX > 0.0f ? scaleX : 1.0f;
    mouseScaleY = std::isfinite(scaleY) && scaleY > 0.0f ? scaleY : 1.0f;
}

void HideMousePointer()
{
    pointerHidden = true;
    detail::ApplyPointerVisibility(true);
}

void ShowMousePointer()
{
    pointerHidden = false;
    detail::ApplyPointerVisibility(false);
}

bool MousePointerHidden()
{
    return pointerHidden;
}

bool AppTerminateRequested()
{
    PollSystem();
    return terminateRequested;
}

void RequestAppTerminate()
{
    // Set before emitting, so it holds even when a hook consumes the event.
    terminateRequested = true;
    Event event;
    event.id = eventAppTerminate;
    EmitEvent(std::move(event));
}

void ClearAppTerminateRequest()
{
    terminateRequested = false;
    // Also drops a signal caught but not yet pumped, which would raise the request again.
    terminateSignal = 0;
}

void InstallTerminateSignals()
{
    // PumpSignals calls this on every poll; the guard keeps handlers installed later from being
    // replaced.
    if (signalsInstalled)
        return;
    signalsInstalled = true;
    struct sigaction action
    {
    };
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls such as read resume; nanosleep does not, hence the loop in Delay.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void InjectKeyDown(int key, int mods, bool repeat)
{
    // Auto-repeat is neither a press nor a key-down event.
    if (repeat || !ValidKey(key))
        return;
    keyHeld[static_cast<std::size_t>(key)] = true;
    CountHit(keyHits[static_cast<std::size_t>(key)]);
    // Left Shift counts under both 160 and 16, and reading one count leaves the other.
    if (const int generic = GenericKeyFor(key); generic != 0)
        CountHit(keyHits[static_cast<std::size_t>(generic)]);
    EmitInput(eventKeyDown, key, mods);
}

void InjectKeyUp(int key, int mods)
{
    if (!ValidKey(key))
        return;
    keyHeld[static_cast<std::size_t>(key)] = false;
    EmitInput(eventKeyUp, key, mods);
}

void InjectMouseDown(int button, int x, int y, int mods)
{
    // The position is taken even when the button is out of range and no event follows.
    SetPosition(x, y);
    if (!ValidButton(button))
        return;
    mouseHeld[static_cast<std::size_t>(button)] = true;
    CountHit(mouseHits[static_cast<std::size_t>(button)]);
    EmitInput(eventMouseDown, button, mods);
}

void InjectMouseUp(int button, int x, int y, int mods)
{
    SetPosition(x, y);
    if (!ValidButton(button))
        return;
    mouseHeld[static_cast<std::size_t>(button)] = false;
    EmitInput(eventMouseUp, button, mods);
}

void InjectMouseMove(int x, int y, int mods)
{
    SetPosition(x, y);
    // Hooks see this move even if the queue then merges it with the previous one.
    EmitInput(eventMouseMove, 0, mods);
}

} // namespace lumivane
