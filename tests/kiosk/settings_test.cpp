/*
 * Checks how the lines of a settings text become a KioskSettings value, how that value reaches the
 * engine's globals, and which events count as a request to quit. The file tests write a text into
 * a temporary folder, read it back with ReadKioskSettings and compare the fields.
 * ApplyKioskSettings then copies settings into globals shared by the whole process, so its test
 * calls ResetTuningGlobals before each part and at the end. The quit tests need no file: they pass
 * hand-built events to IsQuitKeyEvent, and those that do not quit also to QuitKeyHook.
 */
#include "engine/globals.h"
#include "engine/quit_keys.h"
#include "kiosk/settings.h"
#include "platform/system/events.h"
#include "platform/system/input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lumivane
{
namespace
{

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is part of the folder name, so two tests of this fixture never share a
        // Settings.txt.
        dir_ = std::filesystem::temp_directory_path() /
               ("lumivane-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& text)
    {
        const std::string path = (dir_ / "Settings.txt").string();
        // Binary mode keeps CR LF and the byte order mark exactly as given. The unnamed stream
        // closes at the end of this statement, so the text is on disk before the path is returned.
        // A second call replaces the earlier content.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(SettingsFile, MissingFileKeepsEveryDefault)
{
    // The folder exists but nothing was written into it, so the read fails on the file itself.
    const KioskSettings s = ReadKioskSettings((dir_ / "Settings.txt").string());
    EXPECT_FALSE(s.fileRead);
    EXPECT_EQ(s.textureLevel, 3);
    EXPECT_FALSE(s.hidePointer);
    EXPECT_FALSE(s.Windowed());
    EXPECT_TRUE(s.vramDefaulted);
    // 67108864 bytes are 64 MiB; the memory limit of 2621440 below is 2.5 MiB.
    EXPECT_EQ(s.vramScope, 67108864);
    EXPECT_EQ(s.statsOverlay, 0);
    EXPECT_EQ(s.pictureLimit, 20000);
    EXPECT_EQ(s.memoryLimit, 2621440);
    EXPECT_EQ(s.autoActivateMs, 0);
    EXPECT_EQ(s.dragElements, 0);
}

struct SettingsCase
{
    // A setting is found by its line number alone, so blank lines hold the places of skipped
    // settings. Eight line ends after the 3 put a value on the ninth line, the memory limit: 16
    // there gives 16 * 1048576 = 16777216.
    const char* text;
    const char* why;
    int32_t textureLevel;
    bool windowed;
    // Needs 64 bits: 4096 MiB are 4294967296 bytes, one more than an unsigned 32-bit value can
    // hold.
    int64_t vramScope;
    bool vramDefaulted;
    int32_t memoryLimit;
    // Seconds in the file become whole milliseconds: 2.5 gives 2500, while 0.0004 is 0.4 ms and
    // ends as 0.
    int32_t autoActivateMs;
    uint8_t dragElements;
};

// Lines: level, pointer, width, height, hertz, VRAM MiB, overlay, pictures, memory MiB, auto seconds, drag.
const SettingsCase settingsCases[] = {
    {"\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n", "an empty first line is level 0", 0, false, 67108864, true, 2621440,
     0, 0},
    {"3\n0\n1024\n768\n0\n", "a zero rate means full screen", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n0\n1024\n768\n60\n", "width, height and rate make a window", 3, true, 67108864, true, 2621440, 0, 0},
    {"3\n0\n0\n0\n0\n256\n", "the budget in MiB", 3, false, 268435456, false, 2621440, 0, 0},
    {"3\n0\n0\n0\n0\n4096\n", "large budgets do not overflow", 3, false, 4294967296, false, 2621440, 0, 0},
    {"3\n0\n0\n0\n0\n-5\n", "a negative budget counts as unset", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n\n\n\n\n\n\n\n0.05\n", "a memory limit below 0.1 MiB is ignored", 3, false, 67108864, true, 2621440,
     0, 0},
    {"3\n\n\n\n\n\n\n\n2.5\n", "2.5 MiB", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n\n\n\n\n\n\n\n16\n", "16 MiB", 3, false, 67108864, true, 16777216, 0, 0},
    {"3\n\n\n\n\n\n\n\n99999\n", "a huge memory limit saturates", 3, false, 67108864, true, INT32_MAX, 0, 0},
    {"3\n\n\n\n\n\n\n\n\n2.5\n", "automatic opening in seconds", 3, false, 67108864, true, 2621440, 2500, 0},
    {"3\n\n\n\n\n\n\n\n\n0.0004\n", "below a millisecond is off", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n\n\n\n\n\n\n\n\n-3\n", "a negative time is off", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n\n\n\n\n\n\n\n\n\n256\n", "dragging keeps the low 8 bits", 3, false, 67108864, true, 2621440, 0, 0},
    {"3\n\n\n\n\n\n\n\n\n\n257\n", "257 is 1", 3, false, 67108864, true, 2621440, 0, 1},
    {"3\r\n0\r\n800\r\n600\r\n50\r\n128\r\n", "CR LF reads like LF", 3, true, 134217728, false, 2621440, 0,
     0},
    {"\xEF\xBB\xBF"
     "4\n",
     "a byte order mark is skipped", 4, false, 67108864, true, 2621440, 0, 0},
    {"99\n", "a level beyond the supported range is brought into it", 6, false, 67108864, true, 2621440, 0,
     0},
    {"-2\n", "a negative level is the lowest", 0, false, 67108864, true, 2621440, 0, 0},
};

TEST_F(SettingsFile, ReadsEveryLineByItsRule)
{
    for (const SettingsCase& c : settingsCases)
    {
        SCOPED_TRACE(c.why);
        const KioskSettings s = ReadKioskSettings(Write(c.text));
        EXPECT_TRUE(s.fileRead);
        EXPECT_EQ(s.textureLevel, c.textureLevel);
        EXPECT_EQ(s.Windowed(), c.windowed);
        EXPECT_EQ(s.vramScope, c.vramScope);
        EXPECT_EQ(s.vramDefaulted, c.vramDefaulted);
        EXPECT_EQ(s.memoryLimit, c.memoryLimit);
        EXPECT_EQ(s.autoActivateMs, c.autoActivateMs);
        EXPECT_EQ(s.dragElements, c.dragElements);
    }
}

TEST_F(SettingsFile, AppliesLimitsButKeepsLevelWithoutFile)
{
    ResetTuningGlobals();
    // Starts at a level other than the file's 0, so the check shows that applying the settings
    // really changed it.
    textureLevel = 3;
    // The text ends after the eighth line, the picture limit. The zero on the VRAM line counts as
    // unset, which is why vramScope is expected at its 64 MiB default.
    KioskSettings s = ReadKioskSettings(Write("0\n0\n0\n0\n0\n0\n1\n500\n"));
    ApplyKioskSettings(s);
    EXPECT_EQ(textureLevel, 0);
    EXPECT_EQ(statsOverlay, 1);
    EXPECT_EQ(pictureLimit, 500);
    EXPECT_EQ(vramScope, 67108864);

    ResetTuningGlobals();
    s = ReadKioskSettings((dir_ / "none.txt").string());
    ApplyKioskSettings(s);
    EXPECT_EQ(textureLevel, 3);
    EXPECT_EQ(statsOverlay, 0);
    EXPECT_EQ(pictureLimit, 20000);
    ResetTuningGlobals();
}

struct QuitCase
{
    int id;
    int key;
    int mods;
    // Modifiers are matched by bit and not by equality: modCtrl | modShift still quits with Q, but
    // modCtrl does not quit with F4.
    bool quits;
    const char* why;
};
const QuitCase quitCases[] = {
    {eventKeyDown, keyA + 16, modCtrl, true, "Ctrl+Q"},
    {eventKeyDown, keyF4, modAlt, true, "Alt+F4"},
    {eventKeyDown, keyA + 16, modCtrl | modShift, true, "Ctrl+Shift+Q: other modifiers do not matter"},
    {eventKeyDown, keyA + 16, 0, false, "Q alone forces a shape"},
    {eventKeyUp, keyA + 16, modCtrl, false, "releasing Ctrl+Q"},
    {eventKeyDown, keyF4, modCtrl, false, "Ctrl+F4"},
    {eventMouseDown, keyA + 16, modCtrl, false, "a click carrying the same numbers"},
};

TEST(QuitKeys, OnlyCtrlQAndAltF4Quit)
{
    for (const QuitCase& c : quitCases)
    {
        SCOPED_TRACE(c.why);
        Event e;
        e.id = c.id;
        e.data = c.key;
        e.mods = c.mods;
        EXPECT_EQ(IsQuitKeyEvent(e), c.quits);
        if (!c.quits)
        {
            // The hook gets a copy, so the original remains to compare with. For an event that
            // does not quit, it must return true and leave key and modifiers as they were.
            Event passed = e;
            EXPECT_TRUE(QuitKeyHook(passed, nullptr));
            EXPECT_EQ(passed.data, e.data);
            EXPECT_EQ(passed.mods, e.mods);
        }
    }
}

} // namespace
} // namespace lumivane
