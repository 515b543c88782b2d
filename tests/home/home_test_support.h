// Shared by the home tests: a temporary folder made the current directory, environment overrides,
// generated PNG pictures above the picture loader's 2048-byte floor, a one-monitor desktop and clocks
// that move only when told to (or by a step at every reading).
#pragma once

#include "engine/display.h"
#include "engine/shapes.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::hometest
{

namespace fs = std::filesystem;

// An event with the fields a test sets (the rest at their defaults).
inline Event MakeEvent(int id, const void* source = nullptr, int data = 0, int mods = 0, int x = 0, int y = 0)
{
    Event event;
    event.id = id;
    event.source = source;
    event.data = data;
    event.mods = mods;
    event.x = x;
    event.y = y;
    return event;
}

// A w x h PNG of coloured noise (noise does not compress below 2048 bytes); seed varies it.
inline void WritePng(const std::string& path, int width = 48, int height = 32, uint32_t seed = 1)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    ASSERT_NE(bitmap, nullptr);
    uint32_t state = seed * 2654435761u + 7u;
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width * 3; ++x)
        {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<BYTE>(state >> 24);
        }
    }
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    const BOOL saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT);
    FreeImage_Unload(bitmap);
    ASSERT_TRUE(saved) << path;
    ASSERT_GT(fs::file_size(path), 2048u) << path;
}

inline void WriteText(const std::string& path, std::string_view text)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder, the current directory while it lives; removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "lumivane-home-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::current_path(root_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(std::string_view relative = {}) const
    {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

private:
    fs::path previous_;
    fs::path root_;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class EnvOverride
{
public:
    EnvOverride(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvOverride()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// One 1920 x 1080 monitor at 32 bits, 60 Hz.
class OneMonitor : public DisplayProvider
{
public:
    bool Query(std::vector<MonitorRect>& monitors, DesktopMode& desktop) override
    {
        monitors = {MonitorRect{0, 0, 0, 1920, 1080}};
        desktop = DesktopMode{32, 60};
        return true;
    }
};

// A clock that moves on by `step` after every reading (each scan entry reads it once).
class SteppingClock : public ClockSource
{
public:
    explicit SteppingClock(uint32_t stepMs, uint32_t start = 1000) : now(start), step(stepMs) {}
    uint32_t Millisecs() override
    {
        const uint32_t reading = now;
        now += step;
        return reading;
    }
    uint32_t now;
    uint32_t step;
};

// A clock that moves on by 1 ms at every reading, so waits on the clock (the loading display's fades)
// end, and by whatever a test advances it.
class AutoClock : public ClockSource
{
public:
    explicit AutoClock(uint32_t start = 100000) : now(start) {}
    uint32_t Millisecs() override { return ++now; }
    void Advance(uint32_t ms) { now += ms; }
    uint32_t now;
};

// Keeps the shape tables as they are and puts them back afterwards (the window lowers maxPictures).
class ShapeTablesScope
{
public:
    ShapeTablesScope() : saved_((InitShapeModule(), maxPictures)) {}
    ~ShapeTablesScope() { maxPictures = saved_; }
    ShapeTablesScope(const ShapeTablesScope&) = delete;
    ShapeTablesScope& operator=(const ShapeTablesScope&) = delete;

private:
    std::array<int32_t, shapeTableSize> saved_;
};

// Installs a clock for the scope.
class ClockScope
{
public:
    explicit ClockScope(ClockSource& clock) { SetClockSource(&clock); }
    ~ClockScope() { SetClockSource(nullptr); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
};

} // namespace lumivane::hometest
