// Under the test X server: display 0 is the X screen.
#include "engine/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumivane
{
namespace
{

// The screen size and depth as the X server itself reports them.
bool XScreen(int& width, int& height, int& depth)
{
    // If xdpyinfo is missing, the shell's message is dropped and the pipe is empty, so both flags
    // stay false and the caller's assertion names the needed package.
    std::FILE* pipe = popen("xdpyinfo 2>/dev/null", "r");
    if (pipe == nullptr)
        return false;
    char line[512];
    bool haveSize = false, haveDepth = false;
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        // The leading blank in the format skips the indentation. Once a value is found its flag
        // stops further matches, so with several screens the first one reported counts.
        if (!haveSize && std::sscanf(line, " dimensions: %dx%d", &width, &height) == 2)
            haveSize = true;
        if (!haveDepth && std::sscanf(line, " depth of root window: %d", &depth) == 1)
            haveDepth = true;
    }
    pclose(pipe);
    return haveSize && haveDepth;
}

TEST(DisplayOnX, FirstDisplayIsTheXScreen)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    int width = 0, height = 0, depth = 0;
    ASSERT_TRUE(XScreen(width, height, depth)) << "xdpyinfo (x11-utils) is needed";
    SetDisplayProvider(nullptr);
    EXPECT_EQ(DisplayWidth(0), width);
    EXPECT_EQ(DisplayHeight(0), height);
    EXPECT_EQ(DisplayWidth(-1), width);
    if (depth == 24)
    {
        EXPECT_EQ(DisplayDepth(0), 32) << "24-bit colour in 32-bit pixels";
    }
    // Zero is allowed because it stands for an unknown refresh rate.
    EXPECT_GE(DisplayHertz(0), 0);
}

} // namespace
} // namespace lumivane
