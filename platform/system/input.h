#pragma once

#include <cstdint>

namespace lumivane
{

// Keys are Windows virtual-key codes.
constexpr int keyBackspace = 8;
constexpr int keyTab = 9;
constexpr int keyEnter = 13;
constexpr int keyShift = 16;   // either Shift key (IsKeyDown/KeyHitCount only; events carry 160/161)
constexpr int keyControl = 17; // either Ctrl key
constexpr int keyAlt = 18;     // either Alt key
constexpr int keyEscape = 27;
constexpr int keySpace = 32;
constexpr int keyPageUp = 33;
constexpr int keyPageDown = 34;
constexpr int keyEnd = 35;
constexpr int keyHome = 36;
constexpr int keyLeft = 37;
constexpr int keyUp = 38;
constexpr int keyRight = 39;
constexpr int keyDown = 40;
constexpr int keyInsert = 45;
constexpr int keyDelete = 46;
constexpr int key0 = 48;   // key0 + n for the digit n
constexpr int keyA = 65;   // keyA + n for the n-th letter
constexpr int keyF1 = 112; // keyF1 + n - 1 for Fn, up to F24
constexpr int keyF4 = 115;
constexpr int keyLShift = 160;
constexpr int keyRShift = 161;
constexpr int keyLControl = 162;
constexpr int keyRControl = 163;
constexpr int keyLAlt = 164;
constexpr int keyRAlt = 165;
constexpr int keyTilde = 192; // the key left of 1, whatever it is labelled

// Mouse buttons.
constexpr int mouseLeft = 1;
constexpr int mouseRight = 2;
constexpr int mouseMiddle = 3;

// Presses of the key since the last KeyHitCount of that key or FlushKeyStates; reading clears it.
// Auto-repeat is not a press. Pumps events first (PollSystem). Codes outside 0-255 give 0.
int KeyHitCount(int key);
// Whether the key is held now. Pumps events first.
bool IsKeyDown(int key);
// Forgets every pending key press and every held key.
void FlushKeyStates();

// Clicks of the button since the last MouseHitCount of it or FlushMouseStates; reading clears it.
int MouseHitCount(int button);
bool IsMouseDown(int button);
void FlushMouseStates();
// The pointer position in graphics pixels (window pixels times SetMouseMapping's scale), as of the
// last pump. PointerX/PointerY give the same position.
int MouseX();
int MouseY();
int PointerX();
int PointerY();

// Scale from window pixels to graphics pixels, for a display whose drawable size differs from its
// window size; the display layer sets it when it opens (1, 1 by default).
void SetMouseMapping(float scaleX, float scaleY);

// Hides or shows the pointer over the show window. The choice is sticky: it holds for a window
// opened later too (the pump applies it once SDL video is up).
void HideMousePointer();
void ShowMousePointer();
bool MousePointerHidden();

// True once the program was asked to end: SDL quit, the show window closed, SIGTERM, SIGINT or SIGHUP
// (each also emits eventAppTerminate once). The request stays set. Pumps events first.
bool AppTerminateRequested();
// Sets the request and emits eventAppTerminate (what the signal handlers and SDL quit lead to).
void RequestAppTerminate();
// Clears the request (tests, and a program that decides to carry on).
void ClearAppTerminateRequest();
// Installs the SIGTERM/SIGINT/SIGHUP handlers (the first PollSystem does it too). Idempotent.
void InstallTerminateSignals();

// --- Input without SDL ---
// Feed input exactly as the SDL pump does: the polled state is updated and the event emitted (hooks
// included). Tests use these; so can any other input source.
void InjectKeyDown(int key, int mods, bool repeat = false);
void InjectKeyUp(int key, int mods);
void InjectMouseDown(int button, int x, int y, int mods = 0);
void InjectMouseUp(int button, int x, int y, int mods = 0);
void InjectMouseMove(int x, int y, int mods = 0);

// The virtual-key code of an SDL key (SDL_Keycode, SDL_Scancode values); 0 for keys without one.
// Letters follow the keycode (the layout, as on Windows), falling back to the key position;
// digits, arrows, punctuation and 192 follow the key position.
int VirtualKeyFromSdl(std::int32_t sdlKeycode, int sdlScancode);
// Modifier bits (modShift, modCtrl, modAlt, modSuper) from an SDL_Keymod value.
int ModsFromSdl(unsigned sdlMod);

} // namespace lumivane
