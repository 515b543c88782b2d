/*
 * Checks how SDL keys become the kit's key codes, and how injected keys, mouse input and signals
 * change the input state. Injecting input updates the held state and hit counts and emits an
 * event, which the hook See copies into `seen`. A hit count is cleared by reading it, while a held
 * key or button lasts until it is released or flushed. All of this state belongs to the process,
 * so the fixtures reset it between tests.
 */
#include "platform/system/events.h"
#include "platform/system/input.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace lumivane
{
namespace
{

// The keycode is what the keyboard layout produces and the scancode is where the key sits. Both
// are needed, as some keys are mapped by one and some by the other.
struct KeyCase
{
    SDL_Keycode keycode;
    SDL_Scancode scancode;
    int want;
    const char* why;
};
// Letters follow the layout, while digits and the key left of 1 follow the position. Keycode a on
// the Q key gives 65, but '&' on the 1 key gives 49. A letter outside the Latin alphabet has no
// code of its own, so on the Q key it gives 81.
const KeyCase keyCases[] = {
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27, "Esc"},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, 32, "Space"},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, 13, "Enter"},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, 37, "Left"},
    {SDLK_UP, SDL_SCANCODE_UP, 38, "Up"},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39, "Right"},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, 40, "Down"},
    {SDLK_0, SDL_SCANCODE_0, 48, "digit 0"},
    {SDLK_1, SDL_SCANCODE_1, 49, "digit 1"},
    {SDLK_9, SDL_SCANCODE_9, 57, "digit 9"},
    {SDLK_AMPERSAND, SDL_SCANCODE_1, 49, "digits by position: AZERTY's 1 key gives '&'"},
    {SDLK_a, SDL_SCANCODE_A, 65, "letter A"},
    {SDLK_n, SDL_SCANCODE_N, 78, "letter N"},
    {SDLK_q, SDL_SCANCODE_Q, 81, "letter Q"},
    {SDLK_z, SDL_SCANCODE_Z, 90, "letter Z"},
    {SDLK_a, SDL_SCANCODE_Q, 65, "letters by layout: AZERTY's A sits where Q is"},
    {0x0439, SDL_SCANCODE_Q, 81, "a non-Latin letter falls back to the key position"},
    {SDLK_F1, SDL_SCANCODE_F1, 112, "F1"},
    {SDLK_F4, SDL_SCANCODE_F4, 115, "F4"},
    {SDLK_F12, SDL_SCANCODE_F12, 123, "F12"},
    {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192, "the key left of 1"},
    {SDLK_CARET, SDL_SCANCODE_GRAVE, 192, "the key left of 1 on a German keyboard"},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 160, "left Shift"},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 161, "right Shift"},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 162, "left Ctrl"},
    {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 163, "right Ctrl"},
    {SDLK_LALT, SDL_SCANCODE_LALT, 164, "left Alt"},
    {SDLK_RALT, SDL_SCANCODE_RALT, 165, "right Alt"},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, 101, "keypad 5"},
    {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "no code"},
};

TEST(VirtualKeys, MapFromSdl)
{
    for (const KeyCase& c : keyCases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(VirtualKeyFromSdl(c.keycode, c.scancode), c.want);
    }
}

// The left and right keys of a pair share one modifier bit; only the key codes tell the sides
// apart.
TEST(VirtualKeys, ModifierBits)
{
    EXPECT_EQ(ModsFromSdl(KMOD_NONE), 0);
    EXPECT_EQ(ModsFromSdl(KMOD_LSHIFT), modShift);
    EXPECT_EQ(ModsFromSdl(KMOD_RSHIFT), modShift);
    EXPECT_EQ(ModsFromSdl(KMOD_RCTRL), modCtrl);
    EXPECT_EQ(ModsFromSdl(KMOD_LALT), modAlt);
    EXPECT_EQ(ModsFromSdl(KMOD_LGUI), modSuper);
    EXPECT_EQ(ModsFromSdl(KMOD_LCTRL | KMOD_RALT | KMOD_NUM | KMOD_CAPS), modCtrl | modAlt)
        << "lock keys are not modifiers";
}

// Filled while an event is emitted, so the tests can inspect events without polling the queue.
std::vector<Event> seen;

bool See(Event& event, void*)
{
    seen.push_back(event);
    return true;
}

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hit counts stay until they are read, so presses that an earlier test did not read would
        // otherwise be counted here.
        seen.clear();
        FlushKeyStates();
        FlushMouseStates();
        FlushEvents();
        AddHookFunction(See);
    }
    void TearDown() override
    {
        RemoveHookFunction(See);
        FlushEvents();
        // The mapping applies to later mouse input in the whole process, so a test that scales it
        // would shift positions in the next one.
        SetMouseMapping(1.0f, 1.0f);
        ClearAppTerminateRequest();
    }
};

TEST_F(InputTest, KeyRepeatIsNeitherAHitNorAnEvent)
{
    InjectKeyDown(keyEscape, 0);
    // The third argument marks a repeat from a held key. Three downs and one up therefore leave
    // one hit and two events.
    InjectKeyDown(keyEscape, 0, true);
    InjectKeyDown(keyEscape, 0, true);
    EXPECT_TRUE(IsKeyDown(keyEscape));
    EXPECT_EQ(KeyHitCount(keyEscape), 1);
    EXPECT_EQ(KeyHitCount(keyEscape), 0) << "reading clears the count";
    InjectKeyUp(keyEscape, 0);
    EXPECT_FALSE(IsKeyDown(keyEscape));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, eventKeyDown);
    EXPECT_EQ(seen[1].id, eventKeyUp);
    EXPECT_EQ(seen[0].data, keyEscape);
}

TEST_F(InputTest, EveryPressCountsUntilRead)
{
    for (int i = 0; i < 3; ++i)
    {
        InjectKeyDown(keySpace, 0);
        InjectKeyUp(keySpace, 0);
    }
    EXPECT_EQ(KeyHitCount(keySpace), 3);
    // The key is left down on purpose, so the flush has both a hit and a held state to clear.
    InjectKeyDown(keyRight, 0);
    FlushKeyStates();
    EXPECT_EQ(KeyHitCount(keyRight), 0);
    EXPECT_FALSE(IsKeyDown(keyRight)) << "flushing also forgets held keys";
    // Codes below and above the table read as "no hits" instead of indexing outside it.
    EXPECT_EQ(KeyHitCount(-1), 0);
    EXPECT_EQ(KeyHitCount(4000), 0);
}

TEST_F(InputTest, QuitKeysReachTheHooksWithCodeAndMods)
{
    InjectKeyDown(keyLControl, modCtrl);
    // Letter codes follow the alphabet, so Q is 16 after A: 65 + 16 = 81.
    InjectKeyDown(keyA + ('Q' - 'A'), modCtrl);
    InjectKeyDown(keyF4, modAlt | modShift);
    ASSERT_EQ(seen.size(), 3u);
    // The plain numbers pin the values themselves; a comparison with the named constants would
    // still pass if a constant changed.
    EXPECT_EQ(seen[1].id, 0x201);
    EXPECT_EQ(seen[1].data, 81);
    EXPECT_EQ(seen[1].mods, 2);
    EXPECT_EQ(seen[2].data, 115);
    EXPECT_EQ(seen[2].mods, 5);
}

TEST_F(InputTest, EitherShiftCountsAsShift)
{
    InjectKeyDown(keyRShift, modShift);
    EXPECT_TRUE(IsKeyDown(keyRShift));
    EXPECT_FALSE(IsKeyDown(keyLShift));
    // keyShift is not injected anywhere here. Its held state is true while either side is down,
    // and its hit count adds up both sides, one press each, giving 2.
    EXPECT_TRUE(IsKeyDown(keyShift));
    InjectKeyDown(keyLShift, modShift);
    InjectKeyUp(keyRShift, modShift);
    EXPECT_TRUE(IsKeyDown(keyShift)) << "still held on the other side";
    InjectKeyUp(keyLShift, 0);
    EXPECT_FALSE(IsKeyDown(keyShift));
    EXPECT_EQ(KeyHitCount(keyShift), 2);
}

TEST_F(InputTest, MouseButtonsAndPosition)
{
    InjectMouseMove(10, 20);
    EXPECT_EQ(MouseX(), 10);
    EXPECT_EQ(MouseY(), 20);
    InjectMouseDown(mouseLeft, 30, 40);
    EXPECT_TRUE(IsMouseDown(1));
    EXPECT_FALSE(IsMouseDown(2));
    InjectMouseUp(mouseLeft, 31, 41);
    // The right button is not released, so only the flush below can clear it. Button events also
    // update the pointer, which is why it ends at 31, 41 without a further move.
    InjectMouseDown(mouseRight, 31, 41);
    EXPECT_EQ(MouseHitCount(1), 1);
    EXPECT_EQ(MouseHitCount(1), 0);
    EXPECT_EQ(MouseHitCount(2), 1);
    EXPECT_EQ(PointerX(), 31);
    EXPECT_EQ(PointerY(), 41);
    FlushMouseStates();
    EXPECT_FALSE(IsMouseDown(2));
    // The move comes first in `seen`, so index 1 is the left press at 30, 40.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[1].id, eventMouseDown);
    EXPECT_EQ(seen[1].data, 1);
    EXPECT_EQ(seen[1].x, 30);
    EXPECT_EQ(seen[1].y, 40);
}

TEST_F(InputTest, MouseMappingScalesWindowPixels)
{
    // Window pixels are multiplied by the factor of their axis: 100 * 2 = 200 across and 100 * 0.5
    // = 50 down.
    SetMouseMapping(2.0f, 0.5f);
    InjectMouseMove(100, 100);
    EXPECT_EQ(MouseX(), 200);
    EXPECT_EQ(MouseY(), 50);
    SetMouseMapping(0.0f, -1.0f);
    InjectMouseMove(100, 100);
    EXPECT_EQ(MouseX(), 100) << "a nonsense scale falls back to 1";
}

// Runs once per signal number. The request stays set until it is cleared, so it is taken back
// after each run.
class TerminateSignal : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        ClearAppTerminateRequest();
        FlushEvents();
    }
};

TEST_P(TerminateSignal, RequestsTermination)
{
    FlushEvents();
    ClearAppTerminateRequest();
    // The handlers must be in place before the raise, because the default action of these signals
    // ends the process.
    InstallTerminateSignals();
    EXPECT_FALSE(AppTerminateRequested());
    // raise returns only after the handler has run, so the request can be checked at once without
    // waiting.
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_TRUE(AppTerminateRequested());
    EXPECT_TRUE(AppTerminateRequested()) << "the request stays";
    EXPECT_EQ(PollNextEvent(), eventAppTerminate);
    EXPECT_EQ(PollNextEvent(), 0) << "one event per signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(PointerVisibility, ChoiceIsKeptWithoutAWindow)
{
    // The choice has to be remembered by itself, as there is no window here to apply it to.
    HideMousePointer();
    EXPECT_TRUE(MousePointerHidden());
    ShowMousePointer();
    EXPECT_FALSE(MousePointerHidden());
}

} // namespace
} // namespace lumivane
