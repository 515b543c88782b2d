// Shared by the set tests: a temporary show folder that is the current directory while a test runs,
// generated picture files, the log read back line by line, a recorded program exit, and a fixture that
// sets the engine up headless (null render backend, stepping clock, scripted random numbers).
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

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::settest
{

namespace fs = std::filesystem;

// A w x h 24-bit BMP of one colour. 32 x 32 gives 3126 bytes, above the loader's 2048-byte floor.
inline void WriteBmp(const std::string& path, int width, int height, uint8_t shade = 200)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const auto imageBytes = static_cast<uint32_t>(rowBytes * height);
    const uint32_t fileBytes = 54 + imageBytes;
    std::string bytes(fileBytes, '\0');
    auto put16 = [&](std::size_t at, uint32_t v)
    {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::size_t at, uint32_t v)
    {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, fileBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width * 3; ++x)
            bytes[54 + static_cast<std::size_t>(y * rowBytes + x)] = static_cast<char>(shade);
    }
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void WriteText(const std::string& path, std::string_view text)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

// Moves a file's modification time by `seconds`, so a rewrite is seen as a change at any clock resolution.
inline void ShiftFileTime(const std::string& path, int seconds)
{
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// A fresh folder with "Logs", "Sets" and "Pictures", made the current directory; removed afterwards.
class ShowFolder
{
public:
    ShowFolder()
    {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "lumivane-sets-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directories(root_ / "Logs");
        fs::create_directories(root_ / "Sets");
        fs::create_directories(root_ / "Pictures");
        fs::current_path(root_);
    }
    ~ShowFolder()
    {
        std::error_code error;
        fs::current_path(previous_, error);
        fs::remove_all(root_, error);
    }
    ShowFolder(const ShowFolder&) = delete;
    ShowFolder& operator=(const ShowFolder&) = delete;

private:
    fs::path previous_;
    fs::path root_;
};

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
    }
    ~LogLines()
    {
        CloseLog();
        logLevel = savedLevel_;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        TextReader reader(path_);
        while (!reader.Eof())
        {
            const std::string line = reader.ReadLine();
            const auto marker = line.find("::: ");
            if (marker != std::string::npos)
                texts.push_back(line.substr(marker + 4));
        }
        return texts;
    }
    int Count(std::string_view text) const
    {
        const auto texts = Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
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
};

// A clock that moves on by `step` ms at every reading, so the loading display's timed fades end after a few
// frames; step 0 stops it.
class SteppingClock : public ClockSource
{
public:
    std::uint32_t Millisecs() override
    {
        now += step;
        return now;
    }
    std::uint32_t now = 1000;
    std::uint32_t step = 100;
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
        folder_ = std::make_unique<ShowFolder>();
        SetClockSource(&clock);
        SetRandomSource(&random);
        SetExitHandler(&RecordExit);
        exitCalls = 0;
        exitStatus = -1;
        ResetTuningGlobals();
        totalElements = 0;
        loadedRam = 0.0;
        UseNullBackend(640, 480);
        InitPoolModule();
        InitImageSetModule();
        InitBackgroundModule();
        InitSparkModule();
        InitShapeModule();
        InitCameras();
    }
    void TearDown() override
    {
        FreeAllSets();
        FreeAllPools();
        FreeAllSparks();
        showingBackgrounds.clear();
        FreeCameras();
        ClearWorld(1, 1, 1);
        SetExitHandler(nullptr);
        SetRandomSource(nullptr);
        SetClockSource(nullptr);
        ResetTuningGlobals();
        folder_.reset();
    }

    SteppingClock clock;
    ScriptedRandom random;

private:
    std::unique_ptr<ShowFolder> folder_;
};

} // namespace lumivane::settest
