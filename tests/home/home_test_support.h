// Shared by the home tests, over the engine tests' temporary folder, text files and PNG pictures: events,
// environment overrides, a one-monitor desktop and clocks that move only when told to (or by a step at
// every reading).
#pragma once

#include "engine/display.h"
#include "engine/shapes.h"
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::hometest
{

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

using enginetest::ReadText;
using enginetest::WriteText;

// A w x h PNG of grey noise, above the picture loader's 2048-byte floor; seed varies it.
inline void WritePng(const std::string& path, int width = 48, int height = 32, uint32_t seed = 1)
{
    enginetest::WritePng(path, width, height, 128, 128, 128, seed);
}

// A fresh folder, the current directory while it lives; removed afterwards.
class TempFolder : public enginetest::TempShowFolder
{
public:
    TempFolder() : TempShowFolder("lumivane-home", {}) {}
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
class AutoClock : public enginetest::StepClock
{
public:
    explicit AutoClock(uint32_t start = 100000) : StepClock(1) { now = start; }
    void Advance(uint32_t ms) { now += ms; }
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
