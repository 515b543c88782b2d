/*
 * Shows a splash picture in a centred window and returns once the user dismisses it. ShowSplash
 * uses "Splash.png" from the current directory and hands over to ShowBuiltInSplash when that
 * picture cannot be loaded, is too small or scales down to nothing. In the built-in splash,
 * BuiltInSplashEvent only turns an event and the fade state into a set of requests, and the event
 * loop carries them out. The first paint starts a timer, its ticks raise the logo's alpha and ask
 * for repaints, and once the fade has ended a key or click closes the window.
 */
#include "home/splash.h"

#include "engine/display.h"
#include "platform/draw2d/draw2d.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gui.h"
#include "platform/system/app.h"
#include "platform/system/process.h"
#include "platform/system/sound.h"
#include "platform/system/web.h"

namespace lumivane
{

namespace
{

constexpr int32_t splashStyle = windowClientCoords | windowHidden | windowCenter; // 608: no frame
constexpr int32_t minimumSplashSide = 256;
constexpr int32_t builtInSide = 512;
constexpr float fadeStep = 0.025f;
// With a step of 0.025 from -0.2, the 49 ticks of the fade last about 0.8 seconds.
constexpr double fadeTimerHz = 60.0;
// The button is drawn at this corner and hit-tested with strict comparisons, so clicks count from
// x 95 to 413 and y 408 to 456.
constexpr int32_t moreInfoLeft = 94;
constexpr int32_t moreInfoTop = 407;
constexpr auto moreInfoX = static_cast<float>(moreInfoLeft);
constexpr auto moreInfoY = static_cast<float>(moreInfoTop);
constexpr int32_t moreInfoW = 320;
constexpr int32_t moreInfoH = 50;
constexpr float logoX = 106.0f;
constexpr float logoY = 106.0f;

struct SplashWindow
{
    TGadget window;
    TGadget canvas;
};

// The window is created hidden and shown last, after the canvas fills its client area and a first
// paint has been requested.
SplashWindow OpenSplashWindow(int32_t w, int32_t h)
{
    SplashWindow splash;
    splash.window = CreateWindow(AppTitle(), 0, 0, w, h, nullptr, splashStyle);
    SetGadgetColor(splash.window, 255, 255, 255, true);
    splash.canvas =
        CreateCanvas(0, 0, ClientWidth(splash.window), ClientHeight(splash.window), splash.window, 0);
    RedrawGadget(splash.canvas);
    ShowGadget(splash.window);
    return splash;
}

// Draws nothing when the canvas's graphics cannot be selected. The black clear shows through
// wherever the picture is transparent.
void PaintPicture(const TGadget& canvas, const TImage& picture, int32_t w, int32_t h)
{
    if (!SelectGraphics(CanvasGraphics(canvas)))
        return;
    SetBlend(alphaBlend);
    SetAlpha(1.0f);
    SetClsColor(0, 0, 0);
    Cls();
    SetColor(255, 255, 255);
    DrawImageRect(picture, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    Flip(-1);
}

} // namespace

SplashSize SplashDisplaySize(int32_t pictureW, int32_t pictureH, int32_t desktopW, int32_t desktopH)
{
    SplashSize size{pictureW, pictureH, false};
    // Either side below 256 is enough to refuse the picture: 2000 x 200 is refused, 256 x 256 is
    // accepted.
    if (pictureW < minimumSplashSide || pictureH < minimumSplashSide)
    {
        size.builtIn = true;
        return size;
    }
    // The factor is a Float and the products are formed in double: 3000 x 1000 on 1920 x 1080 gives
    // 1439 x 479, not 1440 x 480.
    if (static_cast<double>(size.w) > 0.75 * desktopW)
    {
        const auto s = static_cast<float>(0.75 * desktopW / size.w);
        size.w = static_cast<int32_t>(static_cast<double>(size.w) * static_cast<double>(s));
        size.h = static_cast<int32_t>(static_cast<double>(size.h) * static_cast<double>(s));
    }
    // This tests the height left by the width step, so both steps can apply: 4000 x 4000 on 1920 x
    // 1080 becomes 1440 x 1440 and then 810 x 810.
    if (static_cast<double>(size.h) > 0.75 * desktopH)
    {
        const auto s = static_cast<float>(0.75 * desktopH / size.h);
        size.w = static_cast<int32_t>(static_cast<double>(size.w) * static_cast<double>(s));
        size.h = static_cast<int32_t>(static_cast<double>(size.h) * static_cast<double>(s));
    }
    return size;
}

// Changes nothing but the fade value and makes no GUI call, so the caller must act on the returned
// requests. An event that asks for nothing returns them all false.
SplashReaction BuiltInSplashEvent(BuiltInSplashState& state, const Event& event, const void* canvas)
{
    SplashReaction reaction;
    // Read before a tick advances the fade, so the tick that completes it still asks for one last
    // repaint at full alpha.
    const bool faded = state.logoFade >= 1.0f;
    switch (event.id)
    {
    case eventTimerTick:
        if (!faded)
        {
            state.logoFade += fadeStep; // a Float sum: it first passes 0 at tick 8 and 1 at tick 49
            if (state.logoFade > 1.0f)
            {
                // Clamping to exactly 1 makes later ticks count as faded, so stopTimer is
                // requested once.
                state.logoFade = 1.0f;
                reaction.stopTimer = true;
            }
            reaction.repaint = true;
        }
        break;
    case eventAppTerminate:
        reaction.endProgram = true;
        break;
    case eventWindowClose:
        reaction.close = true;
        break;
    case eventKeyUp:
        // A key released during the fade is ignored; closing the window works at any time.
        reaction.close = faded;
        break;
    case eventGadgetPaint:
        reaction.paint = event.source == canvas;
        break;
    case eventMouseUp:
        if (event.source != canvas)
            break;
        // The button works during the fade too. After the fade, a click on it opens the page and
        // also closes the splash.
        reaction.openPage = moreInfoLeft < event.x && event.x < moreInfoLeft + moreInfoW &&
                            moreInfoTop < event.y && event.y < moreInfoTop + moreInfoH;
        reaction.close = faded;
        break;
    default:
        break;
    }
    return reaction;
}

// Called after every paint, including the repaints the fade asks for, so the flag keeps a second
// timer from being created.
bool StartFadeAfterPaint(BuiltInSplashState& state)
{
    if (state.timerStarted || state.logoFade >= 1.0f)
        return false;
    state.timerStarted = true;
    return true;
}

int ShowSplash()
{
    TImage picture = LoadImage("Splash.png", -1);
    if (picture == nullptr)
        return ShowBuiltInSplash();
    const SplashSize size =
        SplashDisplaySize(ImageWidth(picture), ImageHeight(picture), DisplayWidth(0), DisplayHeight(0));
    // Truncation can turn the short side of an extremely thin picture into 0, which leaves nothing
    // to show.
    if (size.builtIn || size.w < 1 || size.h < 1)
        return ShowBuiltInSplash();
    if (size.w != ImageWidth(picture) || size.h != ImageHeight(picture))
    {
        // Scaled once, here: a huge picture never reaches a texture, which it might not fit.
        picture = CreateImageFromPixmap(ResizePixmap(ImagePixmap(picture), size.w, size.h), -1);
        if (picture == nullptr)
            return ShowBuiltInSplash();
    }

    const SplashWindow splash = OpenSplashWindow(size.w, size.h);
    while (WaitNextEvent() != 0)
    {
        const Event& event = CurrentEvent();
        if (event.id == eventAppTerminate)
            EndProgram(0);
        // A key closes this splash whatever its source, while a click must come from the canvas.
        // There is no fade to wait for here.
        if (event.id == eventWindowClose || event.id == eventKeyUp ||
            (event.id == eventMouseUp && event.source == splash.canvas.get()))
            break;
        if (event.id == eventGadgetPaint && event.source == splash.canvas.get())
            PaintPicture(splash.canvas, picture, size.w, size.h);
    }
    FreeGadget(splash.window);
    return 0;
}

int ShowBuiltInSplash()
{
    const TImage moreInfo = LoadEmbeddedImage("Bin/Home-More-Info-Button.png", -1);
    // The sound is only cued here; it is resumed after the first paint, so it starts together with
    // the fade.
    const std::shared_ptr<Channel> sound = CueSound(LoadEmbeddedSound("Bin/button20.wav", 0));
    const TImage background = LoadEmbeddedImage("Bin/Home-Splash-Background.png", -1);
    const TImage logo = LoadEmbeddedImage("Bin/Lumivane-Logo.png", -1);

    const SplashWindow splash = OpenSplashWindow(builtInSide, builtInSide);
    BuiltInSplashState state;
    Timer* timer = nullptr;
    while (WaitNextEvent() != 0)
    {
        const SplashReaction reaction = BuiltInSplashEvent(state, CurrentEvent(), splash.canvas.get());
        if (reaction.endProgram)
            EndProgram(0);
        // Handled before the close request, because a single click can ask for both.
        if (reaction.openPage)
            static_cast<void>(OpenURL(productPageUrl));
        if (reaction.stopTimer)
        {
            StopTimer(timer);
            // Cleared so that the clean-up after the loop does not stop the same timer a second
            // time.
            timer = nullptr;
        }
        if (reaction.repaint)
            RedrawGadget(splash.canvas);
        if (reaction.close)
            break;
        if (!reaction.paint)
            continue;
        if (SelectGraphics(CanvasGraphics(splash.canvas)))
        {
            SetBlend(alphaBlend);
            SetAlpha(1.0f);
            SetClsColor(0, 0, 0);
            Cls();
            SetColor(255, 255, 255);
            DrawImage(background, 0.0f, 0.0f);
            DrawImage(moreInfo, moreInfoX, moreInfoY);
            // The fade value starts below 0, so the first paints show the background and button
            // without the logo, and no negative alpha is set.
            if (state.logoFade > 0.0f)
            {
                SetAlpha(state.logoFade);
                DrawImage(logo, logoX, logoY);
            }
            Flip(-1);
        }
        // Outside the drawing block on purpose of order: the fade starts even if the canvas could
        // not be selected, and without it a key or click would never close the splash.
        if (StartFadeAfterPaint(state))
        {
            timer = CreateTimer(fadeTimerHz);
            ResumeChannel(sound);
        }
    }
    // The window can be closed in mid-fade, so the sound and timer may still be running here.
    StopChannel(sound);
    StopTimer(timer);
    FreeGadget(splash.window);
    return 0;
}

} // namespace lumivane
