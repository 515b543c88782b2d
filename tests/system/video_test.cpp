// SDL video takes only drivers that show something, and a broken X connection ends the program
// through its immediate exit: status 1, the lost-display line, no signal.
#include "platform/system/process.h"
#include "platform/system/video.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

// After the test framework: Xlib's macros (None, Bool) would rename its types.
#include <X11/Xlib.h>

namespace lumivane
{
namespace
{

bool ShowsSomething(const char* driver)
{
    const std::string_view name = driver != nullptr ? driver : "";
    return !name.empty() && name != "offscreen" && name != "dummy" && name != "evdev";
}

// Each case in a child process: SDL's choice of driver is made once per process.
TEST(VideoDeathTest, WithoutADisplayNoInvisibleDriverIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            // Either nothing opens, or what opened is a real display (a console with KMS).
            const bool opened = InitVideo();
            _exit(!opened || ShowsSomething(SDL_GetCurrentVideoDriver()) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VideoDeathTest, ADriverNamedInTheEnvironmentIsTaken)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            if (!InitVideo())
                _exit(2);
            const std::string_view driver = SDL_GetCurrentVideoDriver();
            QuitVideo();
            _exit(driver == "offscreen" ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

void WriteLostLine()
{
    write(2, "Lost the display\n", 17);
}

// An X server may refuse a connection made right after another of this process closed: a few tries.
Display* OpenTestDisplay()
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (Display* x = XOpenDisplay(nullptr))
            return x;
        usleep(10000);
    }
    return nullptr;
}

TEST(VideoDeathTest, ABrokenXConnectionEndsThroughTheImmediateExit)
{
    // Opened before the death test, which (run in a fresh process) finds it open there too.
    Display* x = OpenTestDisplay();
    if (x == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetLostDisplayCallback(WriteLostLine);
            AddBeforeExit([] { write(2, DisplayLost() ? "callbacks see it\n" : "callbacks miss it\n", 17); });
            CatchLostDisplay();
            // The connection breaks as when the server ends: the next request meets a closed socket
            // (a write that raises SIGPIPE unless it is caught), and Xlib's I/O error follows.
            shutdown(ConnectionNumber(x), SHUT_WR);
            XNoOp(x);
            XSync(x, False);
            _exit(3); // not reached: the I/O error handler never returns
        },
        ::testing::ExitedWithCode(1), "Lost the display\ncallbacks see it\n");
    XCloseDisplay(x);
}

} // namespace
} // namespace lumivane
