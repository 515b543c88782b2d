// Shared by the set tests, over the engine tests' show folder, text files, log reader and clock: BMP
// pictures, the log read back from the file open at construction, a recorded program exit, and a
// fixture that sets the engine up headless (null render backend, stepping clock, scripted random numbers).
#pragma once

#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "platform/scene/display.h"
#include "platform/scene/pixmap.h"
#include "platform/scene/world.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/random.h"
#include "platform/system/text_file.h"
#include "tests/engine/element_test_support.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::settest
{

namespace fs = std::filesystem;

// A w x h 24-bit BMP of one grey. 32 x 32 gives 3126 bytes, above the loader's 2048-byte floor.
inline void WriteBmp(const std::string& path, int width, int height, uint8_t shade = 200)
{
    testing_support::WriteBmp(path, width, height, shade, shade, shade);
}

using enginetest::WriteText;

// Moves a file's modification time by `seconds`, so a rewrite is seen as a change at any clock resolution.
inline void ShiftFileTime(const std::string& path, int seconds)
{
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// The texts of the lines logged since construction ("<date> <time> <kB>kB ::: <text>" gives <text>).
class LogLines
{
public:
    explicit LogLines(int32_t level = 10)
    {
        savedLevel_ = logLevel;
        logLevel = level;
        OpenLog();
        path_ = LogFilePath(); // kept: a recorded program exit closes the log
        from_ = enginetest::LastLineStart(path_);
    }
    ~LogLines()
    {
        CloseLog();
        logLevel = savedLevel_;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> Texts() const { return enginetest::LogTexts(path_, from_); }
    int Count(std::string_view text) const { return enginetest::CountText(Texts(), text); }
    // Lines that start with `prefix`.
    int CountStarting(std::string_view prefix) const
    {
        int n = 0;
        for (const auto& text : Texts())
            n += text.starts_with(prefix) ? 1 : 0;
        return n;
    }

private:
    int32_t savedLevel_ = 0;
    std::string path_;
    std::size_t from_ = 0;
};

inline int exitCalls = 0;
inline int exitStatus = -1;
inline void RecordExit(int status)
{
    ++exitCalls;
    exitStatus = status;
}

// An element from an in-memory pixmap of w x h (texture bytes w * h * 4 for power-of-two sides).
inline std::shared_ptr<TElement> MakeElement(const std::string& name, int w, int h, int background = 0)
{
    const TPixmap pixmap = CreatePixmap(w, h, PF_RGBA8888);
    ClearPixels(pixmap, 0xFFC0C0C0u);
    auto element = std::make_shared<TElement>();
    if (element->init(pixmap, name, background, 0) == 0)
        ADD_FAILURE() << "no element for " << name;
    return element;
}

inline std::vector<std::string> Names(const std::vector<std::shared_ptr<TElement>>& list)
{
    std::vector<std::string> names;
    for (const auto& element : list)
        names.push_back(EntityName(element->sprite));
    return names;
}

// The engine as a show would have it, headless: a 640 x 480 null display, the cameras, empty registries,
// a stepping clock, scripted random numbers (all draws give their lower bound unless scripted) and a
// recorded program exit. The current directory is a fresh show folder.
class SetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<enginetest::TempShowFolder>(
            "lumivane-sets", std::initializer_list<const char*>{"Logs", "Sets", "Pictures"});
        SetClockSource(&clock);
        SetRandomSource(&random);
        SetExitHandler(&RecordExit);
        exitCalls = 0;
        exitStatus = -1;
        ResetTuningGlobals();
        totalElements = 0;
        loadedRam = 0.0;
        enginetest::StartHeadlessShow(640, 480);
    }
    void TearDown() override
    {
        enginetest::EndHeadlessShow();
        SetExitHandler(nullptr);
        SetRandomSource(nullptr);
        SetClockSource(nullptr);
        ResetTuningGlobals();
        folder_.reset();
    }

    // 100 ms a reading: the loading display's timed fades end after a few frames.
    enginetest::StepClock clock{100};
    ScriptedRandom random;

private:
    std::unique_ptr<enginetest::TempShowFolder> folder_;
};

} // namespace lumivane::settest
