#include "kiosk/settings.h"

#include "engine/display.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "platform/system/input.h"
#include "platform/system/numbers.h"
#include "platform/system/text_file.h"

#include <algorithm>

namespace lumivane
{

std::int32_t autoActivateMs = 0;
std::uint8_t dragElements = 0;

namespace
{

constexpr std::int64_t bytesPerMiB = 1048576;
constexpr std::int64_t defaultVramScope = 64 * bytesPerMiB;
// Level 6 gives 4096-pixel textures; anything above asks for more than the picture loader and most
// GL drivers can take, and a huge value would overflow the 64 << level edge.
constexpr std::int32_t highestTextureLevel = 6;

} // namespace

KioskSettings ReadKioskSettings(const std::string& path)
{
    KioskSettings s;
    TextReader file(path);
    if (!file.IsOpen())
        return s;
    s.fileRead = true;

    s.textureLevel = std::clamp(ParseInteger(file.ReadLine()), 0, highestTextureLevel);
    s.hidePointer = ParseInteger(file.ReadLine()) != 0;
    s.width = ParseInteger(file.ReadLine());
    s.height = ParseInteger(file.ReadLine());
    s.hertz = ParseInteger(file.ReadLine());

    // The budget is formed in 64 bits: a 32-bit product overflows from 2048 MiB on. A negative budget
    // would starve every set, so it counts as unset, like 0.
    const std::int64_t vramMiB = ParseInteger(file.ReadLine());
    s.vramDefaulted = vramMiB <= 0;
    s.vramScope = s.vramDefaulted ? defaultVramScope : vramMiB * bytesPerMiB;

    s.statsOverlay = ParseInteger(file.ReadLine());
    const std::int32_t pictures = ParseInteger(file.ReadLine());
    if (pictures != 0)
        s.pictureLimit = pictures;

    const double memoryMiB = ParseReal(file.ReadLine());
    if (memoryMiB >= 0.1)
        s.memoryLimit = TruncToInt(memoryMiB * static_cast<double>(bytesPerMiB));

    // A negative time would leave the first opened picture open for good: it counts as off.
    const double autoSeconds = ParseReal(file.ReadLine());
    s.autoActivateMs = autoSeconds > 0 ? TruncToInt(autoSeconds * 1000.0) : 0;

    s.dragElements = static_cast<std::uint8_t>(ParseInteger(file.ReadLine()) & 0xFF);
    return s;
}

void ApplyKioskSettings(const KioskSettings& settings)
{
    if (settings.fileRead)
    {
        textureLevel = settings.textureLevel;
        statsOverlay = settings.statsOverlay;
    }
    if (settings.hidePointer)
        HideMousePointer();
    pictureLimit = settings.pictureLimit;
    memoryLimit = settings.memoryLimit;
    vramScope = settings.vramScope;
    autoActivateMs = settings.autoActivateMs;
    dragElements = settings.dragElements;
    if (settings.vramDefaulted)
        LogMessage("VRAM Scope defaulted to: " + std::to_string(vramScope), 4);
    else
        LogMessage("VRAM Scope loaded to: " + std::to_string(vramScope), 4);
}

bool LoadSettings()
{
    const KioskSettings settings = ReadKioskSettings("Settings.txt");
    ApplyKioskSettings(settings);
    bool opened = false;
    if (settings.Windowed())
        opened = Start3D(settings.width, settings.height, 32, 2, settings.hertz, "Data/spark.png");
    else
        opened =
            Start3D(DisplayWidth(0), DisplayHeight(0), DisplayDepth(0), 1, DisplayHertz(0), "Data/spark.png");
    LogMessage("Pic Limit: " + std::to_string(pictureLimit), 5);
    LogMessage("Mem Limit: " + std::to_string(memoryLimit), 5);
    return opened;
}

} // namespace lumivane
