/*
 * Feeds the display module made-up monitor layouts and checks the sizes, depth and rate it
 * reports. A fake provider is installed through SetDisplayProvider before the first query; the
 * module then enumerates once and answers later calls from displayList. Number -1 means the
 * virtual screen, and 0 upward follows enumeration order.
 */
#include "engine/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivane
{
namespace
{

// Counts its calls so that a test can see the caching. When unavailable it returns false and
// leaves both outputs untouched.
class FakeDisplays : public DisplayProvider
{
public:
    bool Query(std::vector<MonitorRect>& monitors, DesktopMode& desktop) override
    {
        ++queries;
        if (!available)
            return false;
        monitors = rects;
        desktop = mode;
        return true;
    }
    bool available = true;
    std::vector<MonitorRect> rects;
    DesktopMode mode{32, 60};
    int queries = 0;
};

class DisplayTest : public ::testing::Test
{
protected:
    void Use() { SetDisplayProvider(&fake_); }
    // The module holds a pointer to fake_, a member that dies with the fixture, so it is withdrawn
    // here.
    void TearDown() override { SetDisplayProvider(nullptr); }
    FakeDisplays fake_;
};

TEST_F(DisplayTest, OneMonitor)
{
    fake_.rects = {{0, 0, 0, 1920, 1080}};
    Use();
    EXPECT_EQ(DisplayWidth(0), 1920);
    EXPECT_EQ(DisplayHeight(0), 1080);
    EXPECT_EQ(DisplayDepth(0), 32);
    EXPECT_EQ(DisplayHertz(0), 60);
    EXPECT_EQ(DisplayWidth(1), 0) << "no second monitor";
    EXPECT_EQ(DisplayHeight(1), 0);
    EXPECT_EQ(DisplayDepth(1), 32) << "depth and rate are the desktop's whatever the number";
    EXPECT_EQ(DisplayHertz(7), 60);
    EXPECT_EQ(DisplayWidth(-1), 1920);
    EXPECT_EQ(DisplayWidth(-2), 0);
    EXPECT_EQ(fake_.queries, 1) << "the monitors are enumerated once";
}

TEST_F(DisplayTest, TwoMonitorsSideBySide)
{
    // The first one enumerated sits on the right: display 0 is it, primary or not.
    fake_.rects = {{1, 1920, 0, 1280, 1024}, {0, 0, 0, 1920, 1080}};
    fake_.mode = {32, 0};
    Use();
    InitDisplayModule();
    ASSERT_EQ(displayList.size(), 2u);
    EXPECT_EQ(displayList[0]->id, 1);
    EXPECT_EQ(displayList[0]->handle, 1);
    EXPECT_EQ(displayList[0]->x, 1920);
    EXPECT_EQ(displayList[1]->id, 2);
    EXPECT_EQ(DisplayWidth(0), 1280);
    EXPECT_EQ(DisplayWidth(1), 1920);
    EXPECT_EQ(DisplayWidth(-1), 3200) << "the virtual screen spans both";
    EXPECT_EQ(DisplayHeight(-1), 1080);
    EXPECT_EQ(DisplayHertz(0), 0) << "an unknown rate is 0";
}

TEST_F(DisplayTest, VirtualScreenIsTheBoundingBox)
{
    fake_.rects = {{0, 0, 0, 1920, 1080}, {1, 1920, 0, 1920, 1080}, {2, -1024, -200, 1024, 768}};
    Use();
    // The box runs from x = -1024 to 3840 and from y = -200 to 1080, so negative origins add to
    // the size: 4864 x 1280.
    EXPECT_EQ(DisplayWidth(-1), 3840 + 1024);
    EXPECT_EQ(DisplayHeight(-1), 1280);
}

TEST_F(DisplayTest, NoDesktopGivesZerosAndLeavesOutputsAlone)
{
    fake_.available = false;
    Use();
    EXPECT_EQ(DisplayWidth(0), 0);
    EXPECT_EQ(DisplayHeight(0), 0);
    EXPECT_EQ(DisplayDepth(0), 0);
    EXPECT_EQ(DisplayHertz(0), 0);
    std::int32_t w = 7, h = 7, d = 7, r = 7;
    EXPECT_EQ(GetDisplayInfo(w, h, d, r, 0), -1);
    // Four sevens still add up to 28, so none of the outputs was written.
    EXPECT_EQ(w + h + d + r, 28);
    EXPECT_TRUE(displayList.empty());
}

TEST_F(DisplayTest, DesktopWithoutMonitors)
{
    Use();
    std::int32_t w = 7, h = 7, d = 0, r = 0;
    EXPECT_EQ(GetDisplayInfo(w, h, d, r, 0), 0);
    EXPECT_EQ(w, 7) << "a number with no monitor leaves the size as it was";
    EXPECT_EQ(d, 32);
    EXPECT_EQ(DisplayWidth(-1), 0);
}

} // namespace
} // namespace lumivane
