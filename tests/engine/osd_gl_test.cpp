// Buttons and backgrounds on a real display: the button, under the overlay camera, is drawn over the
// background that the main camera shows far behind the show.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/globals.h"
#include "engine/osd.h"
#include "engine/picture.h"
#include "engine/sparks.h"
#include "platform/scene/display.h"
#include "platform/scene/gl.h"
#include "platform/scene/world.h"
#include "tests/engine/element_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

using testing_support::WriteBmp;

std::array<uint8_t, 4> ReadPixel(int32_t x, int32_t y)
{
    std::array<uint8_t, 4> rgba{};
    // GL rows count from the bottom.
    glReadPixels(x, GraphicsHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

TEST(OnScreenButtonsGl, ButtonIsDrawnOverTheBackground)
{
    UseGlBackend();
    ASSERT_TRUE(Graphics3D(320, 240, 0, 2, 0));
    ResetTuningGlobals();
    InitCameras();
    InitSparkModule();
    InitOSDModule();
    InitBackgroundModule();
    LoadSparkTemplate("");
    CreateOSDPivot();

    // A dark red 4:3 background, which fills a 4:3 screen exactly.
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path() / ("lumivane-osd-gl-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    const fs::path picture = dir / "red.bmp";
    WriteBmp(picture, 128, 96, 200, 0, 0);
    const TPixmap pixmap = LoadPicturePixmap(picture.string(), -1.0f);
    ASSERT_TRUE(pixmap);
    auto background = std::make_shared<TElement>();
    ASSERT_EQ(background->init(pixmap, "red.bmp", 1, 0), 1);
    background->PositionForBG();
    std::vector<std::shared_ptr<TElement>> list{background};
    ShowNextBackground(list);
    for (int i = 0; i < 40; ++i)
        UpdateBackgrounds(1.0f);
    ASSERT_EQ(background->alpha, 0.99f);

    // The built-in spark picture as a button: white, opaque in its middle.
    const auto button = CreateOSDItem("Data/spark.png", 1, ButtonPicture::Embedded);
    ASSERT_TRUE(button);
    button->alphaChange = 0.05f;
    for (int i = 0; i < 20; ++i)
        UpdateOSDItems(1.0f);

    RenderWorld();
    const auto corner = ReadPixel(20, 20);
    const auto middle = ReadPixel(160, 120);
    EXPECT_NEAR(corner[0], 198, 4) << "the background at 0.99";
    EXPECT_LE(corner[1], 4);
    EXPECT_LE(corner[2], 4);
    EXPECT_GE(middle[0], 240) << "the button over it";
    EXPECT_GE(middle[1], 240);
    EXPECT_GE(middle[2], 240);
    Flip(0);

    FreeSparkSystem();
    FreeAllOSDItems();
    showingBackgrounds.clear();
    background->Free(0);
    FreeCameras();
    ClearWorld(1, 1, 1);
    EndGraphics();
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace lumivane
