/*
 * Checks the size a splash picture is shown at and how the built-in splash reacts to events,
 * without opening a window. Events are made by hand and passed to BuiltInSplashEvent, which
 * updates the state's logoFade and returns a set of flags saying what should happen, such as
 * repaint, close or open the page. The fade value links the tests: timer ticks raise it to 1, and
 * keys and clicks close the splash only once it is there.
 */
#include "home/splash.h"
#include "platform/system/events.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>

namespace lumivane
{
namespace
{

using hometest::MakeEvent;

TEST(SplashSize, ShrinksToThreeQuartersOfTheDesktopWithAFloatFactor)
{
    struct Case
    {
        int32_t w;
        int32_t h;
        SplashSize want;
        const char* why;
    };
    // The limits for a 1920 x 1080 desktop are 1440 and 810. A width of 2880 gives the factor 0.5,
    // so 1000 becomes 500. For 3000 the factor is 0.48, which a float holds as about 0.47999999;
    // the product 1439.99997 is cut to 1439, and 479.99999 to 479.
    const Case cases[] = {
        {255, 1000, {255, 1000, true}, "narrower than 256: the built-in splash"},
        {1000, 200, {1000, 200, true}, "lower than 256: the built-in splash"},
        {256, 256, {256, 256, false}, "256 is enough"},
        {400, 300, {400, 300, false}, "small enough: its own size"},
        {2880, 1000, {1440, 500, false}, "width limited to 75 % of 1920, the height follows"},
        {400, 1620, {200, 810, false}, "height limited to 75 % of 1080"},
        {3000, 1000, {1439, 479, false}, "0.48 as a Float times 3000 in double is just below 1440"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        const SplashSize size = SplashDisplaySize(c.w, c.h, 1920, 1080);
        EXPECT_EQ(size.builtIn, c.want.builtIn);
        // For the built-in splash only the flag counts, so the sizes in those rows are not
        // compared.
        if (!c.want.builtIn)
        {
            EXPECT_EQ(size.w, c.want.w);
            EXPECT_EQ(size.h, c.want.h);
        }
    }
}

Event Tick()
{
    return MakeEvent(eventTimerTick);
}

TEST(BuiltInSplash, LogoShowsFromTheEighthTickAndTheFadeEndsAtThe49th)
{
    BuiltInSplashState state;
    int firstVisible = 0;
    int stoppedAt = 0;
    for (int tick = 1; tick <= 60; ++tick)
    {
        const SplashReaction reaction = BuiltInSplashEvent(state, Tick(), nullptr);
        if (firstVisible == 0 && state.logoFade > 0.0f)
            firstVisible = tick;
        // Still below 1 one tick before the end, so the fade does not finish early and wait.
        if (tick == 48)
        {
            EXPECT_LT(state.logoFade, 1.0f);
        }
        // Keeps the last tick that asked for a stop, so 49 below also means that no later tick
        // asked again.
        if (reaction.stopTimer)
            stoppedAt = tick;
        EXPECT_EQ(reaction.repaint, tick <= 49) << "later ticks do nothing";
    }
    EXPECT_EQ(firstVisible, 8);
    EXPECT_EQ(stoppedAt, 49);
    EXPECT_EQ(state.logoFade, 1.0f);
}

TEST(BuiltInSplash, KeysAndClicksCloseOnlyAfterTheFadeButTheButtonOpensThePageAnyTime)
{
    // Only the address is used, as a source that no other event has.
    int canvasTag = 0;
    const void* canvas = &canvasTag;
    const Event keyUp = MakeEvent(eventKeyUp, nullptr, 27);
    const Event buttonClick = MakeEvent(eventMouseUp, canvas, 1, 0, 200, 430);
    // Same height as the button click, but with x on the border, so only the horizontal test can
    // reject it.
    const Event edgeClick =
        MakeEvent(eventMouseUp, canvas, 1, 0, 94, 430); // on the edge: not strictly inside
    const Event otherClick = MakeEvent(eventMouseUp, canvas, 1, 0, 20, 20);
    const Event elsewhereClick = MakeEvent(eventMouseUp, nullptr, 1, 0, 200, 430); // not from the canvas
    struct Case
    {
        float fade;
        Event event;
        bool openPage;
        bool close;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, keyUp, false, false, "a key during the fade"},
        {1.0f, keyUp, false, true, "a key after the fade"},
        {0.5f, buttonClick, true, false, "the button during the fade opens the page, the splash stays"},
        {1.0f, buttonClick, true, true, "the button after the fade opens the page and closes"},
        {1.0f, edgeClick, false, true, "the button's edge is outside it"},
        {1.0f, otherClick, false, true, "a click elsewhere after the fade closes without the page"},
        {1.0f, elsewhereClick, false, false, "a mouse-up from another source"},
        {-0.2f, MakeEvent(eventWindowClose), false, true, "a window close in any state"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A fresh state per case, so no event sees what an earlier one changed.
        BuiltInSplashState state;
        state.logoFade = c.fade;
        const SplashReaction reaction = BuiltInSplashEvent(state, c.event, canvas);
        EXPECT_EQ(reaction.openPage, c.openPage);
        EXPECT_EQ(reaction.close, c.close);
        // None of these events may end the whole program, not even the window close; the terminate
        // event below does that.
        EXPECT_FALSE(reaction.endProgram);
    }
    BuiltInSplashState state;
    EXPECT_TRUE(BuiltInSplashEvent(state, MakeEvent(eventAppTerminate), canvas).endProgram);
    EXPECT_TRUE(BuiltInSplashEvent(state, MakeEvent(eventGadgetPaint, canvas), canvas).paint);
    // A paint event counts only when it comes from the splash's own canvas.
    EXPECT_FALSE(BuiltInSplashEvent(state, MakeEvent(eventGadgetPaint, nullptr), canvas).paint);
}

TEST(BuiltInSplash, FirstPaintStartsTheFadeOnce)
{
    BuiltInSplashState state;
    EXPECT_TRUE(StartFadeAfterPaint(state));
    // A window can be painted many times, but the fade must be started by the first paint alone.
    EXPECT_FALSE(StartFadeAfterPaint(state));
    BuiltInSplashState faded;
    faded.logoFade = 1.0f;
    // A fade that has already reached 1 is not started, even though this state never saw a paint.
    EXPECT_FALSE(StartFadeAfterPaint(faded));
}

TEST(BuiltInSplash, ProductPageIsTheMakersPageFromTheHomeEdition)
{
    const std::string url = productPageUrl;
    EXPECT_TRUE(url.starts_with("https://"));
    EXPECT_TRUE(url.ends_with("/?from=home1"));
}

} // namespace
} // namespace lumivane
