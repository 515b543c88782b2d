// The kiosk's settings file, "Settings.txt" in the kiosk folder: eleven lines, one value each.
//   1 texture detail level      2 hide the pointer (non-zero)   3 width   4 height   5 refresh rate
//   6 texture budget in MiB     7 statistics overlay            8 picture limit
//   9 allocated-memory limit in MiB (real)   10 automatic opening time in seconds (real)   11 drag pictures
// A missing file leaves every value at its default; an empty or missing line reads as 0.
#pragma once

#include <cstdint>
#include <string>

namespace lumivane
{

// Milliseconds each picture the kiosk opens by itself stays open; 0 turns automatic opening off.
extern std::int32_t autoActivateMs;
// Non-zero: holding the mouse button on a picture drags its stack.
extern std::uint8_t dragElements;

// The settings as read, before anything is applied.
struct KioskSettings
{
    bool fileRead = false;         // "Settings.txt" could be opened
    std::int32_t textureLevel = 3; // brought into the range the picture loader supports
    bool hidePointer = false;
    std::int32_t width = 0; // lines 3-5 all non-zero: a window of this size and rate
    std::int32_t height = 0;
    std::int32_t hertz = 0;
    bool vramDefaulted = true; // line 6 was 0 or less
    std::int64_t vramScope = 67108864;
    std::int32_t statsOverlay = 0;
    std::int32_t pictureLimit = 20000;
    std::int32_t memoryLimit = 2621440;
    std::int32_t autoActivateMs = 0;
    std::uint8_t dragElements = 0;

    [[nodiscard]] bool Windowed() const { return width != 0 && height != 0 && hertz != 0; }
};

// Reads the settings file at `path` (no side effects).
KioskSettings ReadKioskSettings(const std::string& path);

// Writes the settings into the engine and kiosk globals and logs the texture budget ("VRAM Scope
// loaded to: " or "VRAM Scope defaulted to: ", level 4). Hides the pointer when asked, before any
// display exists.
void ApplyKioskSettings(const KioskSettings& settings);

// Reads "Settings.txt", applies it, opens the 3D display (a window, or full screen in the first
// display's desktop mode) and logs the limits in force. False when no display could be opened.
[[nodiscard]] bool LoadSettings();

} // namespace lumivane
