// Shared by the menu, engine, kiosk and home tests: a temporary show folder that is the current directory
// while a test runs, generated PNG pictures, text files written and read back, the log read back line by
// line, a clock that moves on by itself, so the loading display's timed fades end, and the engine started
// and ended around a show.
#pragma once

#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/menus.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "platform/scene/display.h"
#include "platform/scene/world.h"
#include "platform/system/clock.h"
#include "platform/system/text_file.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::enginetest
{

namespace fs = std::filesystem;

// A w x h 24-bit PNG of coloured noise around (red, green, blue), so it does not compress below the
// picture loader's 2048-byte floor. seed varies the noise between pictures.
inline void WritePng(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                     uint32_t seed = 1)
{
    const test::Bytes png = test::EncodePng(test::NoisePicture(width, height, red, green, blue, seed));
    ASSERT_TRUE(test::WriteBytes(path, png)) << path;
    ASSERT_GT(fs::file_size(path), 2048u) << path;
}

inline void WriteText(const std::string& path, std::string_view text)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

// The whole file at `path` as it is on disk; empty when it cannot be read.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder with `subfolders` ("Logs", "Sets", "Pictures" and "Menus" unless told otherwise), made
// the current directory; removed afterwards. `prefix` starts the folder's name in the temporary folder.
class TempShowFolder
{
public:
    explicit TempShowFolder(std::string_view prefix = "lumivane-engine",
                            std::initializer_list<const char*> subfolders = {"Logs", "Sets", "Pictures",
                                                                             "Menus"})
    {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        root_ = mkdtemp(pattern.data());
        for (const char* sub : subfolders)
            fs::create_directories(root_ / sub);
        fs::current_path(root_);
    }
    ~TempShowFolder()
    {
        std::error_code error;
        fs::current_path(previous_, error);
        fs::remove_all(root_, error);
    }
    TempShowFolder(const TempShowFolder&) = delete;
    TempShowFolder& operator=(const TempShowFolder&) = delete;

    // The folder itself, or `relative` inside it.
    std::string Path(std::string_view relative = {}) const
    {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

private:
    fs::path previous_;
    fs::path root_;
};

// Where the last line of the file at `path` starts (0 when it has one line or none). Right after OpenLog
// that is this run's revision line: a log opened again within the same second is appended to.
inline std::size_t LastLineStart(const std::string& path)
{
    const std::string bytes = ReadText(path);
    if (bytes.size() < 2)
        return 0;
    const auto end = bytes.rfind('\n', bytes.size() - 2);
    return end == std::string::npos ? 0 : end + 1;
}

// The text of every line of the log file at `path` from byte `from` on ("<date> <time> <kB>kB ::: <text>"
// gives <text>).
inline std::vector<std::string> LogTexts(const std::string& path, std::size_t from = 0)
{
    std::vector<std::string> texts;
    const std::string bytes = ReadText(path);
    for (std::size_t at = std::min(from, bytes.size()); at < bytes.size();)
    {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        std::erase(line, '\r');
        at = end + 1;
        const auto marker = line.find("::: ");
        if (marker != std::string::npos)
            texts.push_back(line.substr(marker + 4));
    }
    return texts;
}

// How many of `texts` are `text`.
inline int CountText(const std::vector<std::string>& texts, std::string_view text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Opens a log at `level` in "Logs/" of the current folder; Texts() gives the text of every line logged
// since (from its own revision line on), read from the log open at the time of asking.
class LogCapture
{
public:
    explicit LogCapture(int32_t level = 10)
    {
        savedLevel_ = logLevel;
        logLevel = level;
        OpenLog();
        from_ = LastLineStart(LogFilePath());
    }
    ~LogCapture()
    {
        CloseLog();
        logLevel = savedLevel_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Texts() const { return LogTexts(LogFilePath(), from_); }
    int Count(std::string_view text) const { return CountText(Texts(), text); }
    // Where text stands among the lines, or -1.
    int IndexOf(std::string_view text) const
    {
        const auto texts = Texts();
        const auto at = std::find(texts.begin(), texts.end(), text);
        return at == texts.end() ? -1 : static_cast<int>(at - texts.begin());
    }

private:
    int32_t savedLevel_ = 0;
    std::size_t from_ = 0;
};

// A small kiosk show in the current folder: "Tools.set" (background pool "Sky", follow-up "First"),
// "Sets/First.set" (pool "Alpha", background pool "Dusk", shape 1 for viewSeconds, follow-up "Second"),
// "Sets/Second.set" (pool "Beta" with a links file, shape 2 without a time limit, follow-up "First") and
// the menu "Menus/Main" whose second picture switches to "Second".
inline void BuildShowFolder(int viewSeconds = 2)
{
    WriteText("Tools.set", "\nSky\n1\n0\nFirst\n0\n");
    WriteText("Sets/First.set", "Alpha\nDusk\n1\n" + std::to_string(viewSeconds) + "\nSecond\n0\n");
    WriteText("Sets/Second.set", "Beta\n\n2\n0\nFirst\n0\n");
    WritePng("Pictures/Alpha/a1.png", 64, 64, 220, 80, 80, 11);
    WritePng("Pictures/Alpha/a2.png", 64, 48, 80, 220, 80, 12);
    WritePng("Pictures/Alpha/a3.png", 48, 64, 80, 80, 220, 13);
    WritePng("Pictures/Beta/b1.png", 64, 64, 220, 220, 80, 14);
    WritePng("Pictures/Beta/b2.png", 64, 64, 80, 220, 220, 15);
    WritePng("Pictures/Beta/b3.png", 64, 64, 220, 80, 220, 16);
    WriteText("Pictures/Beta/links.vnl", "b1.png\nb2.png\n");
    WritePng("Pictures/Dusk/dusk1.png", 64, 64, 120, 40, 90, 21);
    WritePng("Pictures/Sky/sky1.png", 64, 64, 40, 60, 160, 17);
    WritePng("Pictures/Sky/sky2.png", 64, 64, 160, 60, 40, 18);
    WritePng("Menus/Main/m1.png", 64, 64, 240, 240, 240, 19);
    WritePng("Menus/Main/m2.png", 64, 64, 120, 120, 120, 20);
    WriteText("Menus/Main/Triggers.vnt", "m2.png\nSecond\n");
}

// Moves on by `step` ms at every reading; step 0 stops it.
class StepClock : public ClockSource
{
public:
    explicit StepClock(std::uint32_t stepMs = 10) : step(stepMs) {}
    std::uint32_t Millisecs() override
    {
        now += step;
        return now;
    }
    std::uint32_t now = 1000;
    std::uint32_t step;
};

// The engine as a show test starts it: `clock` drives time, the tuning globals are at their defaults but
// for memoryLimit (the test process itself holds more than the default limit: no pool is evicted for it
// here), no elements are counted and the engine module is initialised. The display is the caller's.
inline void StartTestEngine(ClockSource& clock)
{
    SetClockSource(&clock);
    ResetTuningGlobals();
    memoryLimit = 1 << 30;
    totalElements = 0;
    loadedRam = 0.0;
    InitEngineModule();
}

// Ends the show and the display, and puts the clock and the tuning globals back.
inline void EndTestEngine()
{
    End3D();
    SetClockSource(nullptr);
    ResetTuningGlobals();
}

// The engine headless: its registries empty on a w x h null display, with the cameras made.
inline void StartHeadlessShow(int32_t w, int32_t h)
{
    UseNullBackend(w, h);
    InitPoolModule();
    InitImageSetModule();
    InitBackgroundModule();
    InitSparkModule();
    InitShapeModule();
    InitCameras();
}

// Frees whatever a headless show left: sets, pools, sparks, backgrounds, cameras and the world.
inline void EndHeadlessShow()
{
    FreeAllSets();
    FreeAllPools();
    FreeAllSparks();
    showingBackgrounds.clear();
    FreeCameras();
    ClearWorld(1, 1, 1);
}

// The kiosk's way from the tool set to the show: "Tools.set" at detail 1, its follow-up sets queued and
// the first of them switched to.
inline void SwitchToFirstSet()
{
    toolSet->Init("Tools.set", 1);
    AddFollowupSets(toolSet);
    toolSet->SwitchToNextSet();
    ASSERT_NE(activeSet, nullptr);
}

// What the kiosk does from Start3D to its first frame: a 640 x 480 display, the menu "Menus/Main" and
// the first set of "Tools.set".
inline void StartShowAtFirstSet()
{
    ASSERT_TRUE(Start3D(640, 480, 32, 2, 0, ""));
    LoadMenu("Menus/Main");
    ASSERT_NO_FATAL_FAILURE(SwitchToFirstSet());
}

} // namespace lumivane::enginetest
