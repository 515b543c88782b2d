#pragma once
// The splash screens shown before the main window: "Splash.png" from the current directory (at least
// 256 x 256, shrunk to at most three quarters of the desktop), else the built-in one with the logo
// fading in over a short sound and a button that opens the product page.

#include "platform/system/events.h"

#include <cstdint>
#include <string>

namespace lumivane
{

// The product page the more-info button opens.
constexpr const char* productPageUrl = "https://www.lumivane.com/?from=home1";

// Shows the splash and returns when it is dismissed (a key or a click, or the window closed); a
// terminate request ends the program at once. Returns 0.
int ShowSplash();
int ShowBuiltInSplash();

// The size "Splash.png" is shown at on a desktop of desktopW x desktopH: its own, or shrunk to 75 % of
// the desktop's width, then of its height (the factor a single-precision float, each product formed
// in double and truncated). builtIn when the picture is below 256 pixels either way.
struct SplashSize
{
    int32_t w = 0;
    int32_t h = 0;
    bool builtIn = false;
};
SplashSize SplashDisplaySize(int32_t pictureW, int32_t pictureH, int32_t desktopW, int32_t desktopH);

// The built-in splash's state and what an event asks of it.
struct BuiltInSplashState
{
    float logoFade = -0.2f; // the logo's alpha; it shows once above 0 and the fade ends at 1
    bool timerStarted = false;
};
struct SplashReaction
{
    bool paint = false;      // paint the canvas now
    bool repaint = false;    // ask for a paint (RedrawGadget)
    bool stopTimer = false;  // the fade has ended
    bool openPage = false;   // open productPageUrl
    bool close = false;      // leave the splash
    bool endProgram = false; // the program was told to end
};
// One event of the built-in splash; `canvas` is its canvas (paints and clicks come from it).
SplashReaction BuiltInSplashEvent(BuiltInSplashState& state, const Event& event, const void* canvas);
// Whether the paint just done must start the fade timer and the sound (the first paint only, and only
// while the fade is still to come); marks it started.
bool StartFadeAfterPaint(BuiltInSplashState& state);

} // namespace lumivane
