/*
 * Checks how the program's settings travel between process-wide globals and an eight-line text
 * file. Each test sets globals or writes a file by hand, calls SaveConfig or LoadConfig, then
 * compares the raw file text or the globals. The fixture points HOME and XDG_CONFIG_HOME into a
 * temporary folder that is also the current directory, so both places where the file may lie are
 * under the test's control. As the globals outlive a test, they are reset before and after each
 * one.
 */
#include "engine/globals.h"
#include "home/config.h"
#include "home/volumes.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <optional>
#include <string>

namespace lumivane
{
namespace
{

using hometest::EnvOverride;
using hometest::ReadText;
using hometest::TempFolder;
using hometest::WriteText;

// A config folder and home inside the test's folder; every global at its initial value.
class ConfigTest : public ::testing::Test
{
protected:
    // Only names the paths: neither home nor home/.config exists yet, which the test for a missing
    // folder relies on.
    ConfigTest()
        : home_("HOME", folder_.Path("home")), config_("XDG_CONFIG_HOME", folder_.Path("home/.config"))
    {
        ResetHomeGlobals();
        textureLevel = 3;
        vramScope = 67108864; // anything but the home value, so LoadConfig is seen setting it
    }
    ~ConfigTest() override { ResetTuningGlobals(); }

    std::string AppFile() const { return folder_.Path("home/.config/Lumivane.cfg"); }

    // Must stay the first member: the two overrides take their paths from it while being
    // constructed. Destruction runs the other way, so the environment is restored before the
    // folder goes.
    TempFolder folder_;
    EnvOverride home_;
    EnvOverride config_;
};

TEST_F(ConfigTest, SavesEightCrLfLinesAndReadsThemBack)
{
    // Beyond Latin-1 on purpose: the path's bytes go out and come back unchanged.
    const std::string folder = "/srv/photos/Été \xe5\x86\x99\xe7\x9c\x9f";
    pictureFolder = folder;
    vramScope = homeVramScope;
    selectedShapeSlot = 4;
    timeOptionIndex = 6;
    SaveConfig();
    EXPECT_EQ(ReadText(AppFile()), "3\r\n0\r\n0\r\n0\r\n128\r\n" + folder + "\r\n4\r\n6\r\n");
    // No temporary file may stay behind beside the saved one.
    EXPECT_FALSE(std::filesystem::exists(AppFile() + ".tmp"));

    // Without this reset the checks below would pass on the values still in memory, even if
    // nothing was read.
    ResetHomeGlobals();
    LoadConfig();
    EXPECT_EQ(pictureFolder, folder);
    EXPECT_EQ(selectedShapeSlot, 4);
    EXPECT_EQ(timeOptionIndex, 6);
    EXPECT_EQ(textureLevel, 3);
}

TEST_F(ConfigTest, BudgetIsAlwaysTheHomeOneAndIsWrittenBackAs128)
{
    WriteText(AppFile(), "3\r\n0\r\n0\r\n0\r\n512\r\n/pics\r\n0\r\n0\r\n");
    LoadConfig();
    EXPECT_EQ(vramScope, 134217728);
    SaveConfig();
    EXPECT_EQ(ReadText(AppFile()), "3\r\n0\r\n0\r\n0\r\n128\r\n/pics\r\n0\r\n0\r\n");
}

// One file text and the globals expected after loading it.
struct FileCase
{
    std::optional<std::string> content; // nullopt: no file
    int32_t level;
    int32_t width;
    int32_t height;
    int32_t hertz;
    std::string folder;
    int32_t slot;
    int32_t time;
    const char* why;
};

TEST_F(ConfigTest, ShortAndMissingFilesReadAsZeroOrKeepTheirValues)
{
    // Made in the current directory, so the default folder is the relative name "Pictures" and not
    // a path that differs per run.
    std::filesystem::create_directories("Pictures");
    const FileCase cases[] = {
        {std::nullopt, 3, 0, 0, 0, "Pictures", 0, 0, "no file: the initial values and the default folder"},
        {"", 0, 0, 0, 0, "Pictures", 0, 0, "an empty file sets the level to 0"},
        {"4\n800\n600\n75\n", 4, 800, 600, 75, "Pictures", 0, 0, "four lines: folder, slot and time default"},
        {"2\r\n1024\r\n768\r\n60\r\n128\r\n/a b\r\n5\r\n3\r\n", 2, 1024, 768, 60, "/a b", 5, 3, "CR LF"},
        {"2\n1024\n768\n60\n128\n/a b\n5\n3\n", 2, 1024, 768, 60, "/a b", 5, 3, "LF alone reads the same"},
        {"2\n1024\n768\n60\n128\n/a b\n5\n3\n9\nrest\n", 2, 1024, 768, 60, "/a b", 5, 3,
         "after line 8: ignored"},
    };
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Clears the file of the case before. Removing a file that does not exist is no error,
        // which the first case needs.
        std::filesystem::remove(AppFile());
        if (c.content)
            WriteText(AppFile(), *c.content);
        ResetHomeGlobals();
        // A value other than 0 tells the first two cases apart: with no file the 3 is kept, with
        // an empty file it becomes 0.
        textureLevel = 3;
        LoadConfig();
        EXPECT_EQ(textureLevel, c.level);
        EXPECT_EQ(screenWidth, c.width);
        EXPECT_EQ(screenHeight, c.height);
        EXPECT_EQ(screenHertz, c.hertz);
        EXPECT_EQ(pictureFolder, c.folder);
        EXPECT_EQ(selectedShapeSlot, c.slot);
        EXPECT_EQ(timeOptionIndex, c.time);
        // Expected in each case, whether or not the text has a fifth line.
        EXPECT_EQ(vramScope, homeVramScope);
    }
}

struct NumberCase
{
    const char* line;
    int32_t want;
    const char* why;
};

TEST_F(ConfigTest, NumberLinesFollowTheIntegerRule)
{
    // Line 7 (the shape slot) is stored as read, so it shows the rule itself.
    const NumberCase cases[] = {
        {" 7 ", 7, "white space around the number"},
        {"7a", 7, "reading stops at a letter"},
        {"a7", 0, "a letter first: no number"},
        {"$10", 16, "a dollar sign starts hex"},
        {"%101", 5, "a percent sign starts binary"},
        {"-3", -3, "a sign"},
        {"+4", 4, "a plus sign"},
        {"", 0, "an empty line"},
        {"99999999999999999999", INT32_MAX, "too many digits saturate"},
        {"-$10", -16, "a sign before the dollar sign applies to the hex value"},
    };
    for (const NumberCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The globals are not reset between cases, so "a7" giving 0 right after a case that gave 7
        // shows that a line without a number overwrites the old value instead of keeping it.
        WriteText(AppFile(), std::string("3\n0\n0\n0\n128\n/p\n") + c.line + "\n0\n");
        LoadConfig();
        EXPECT_EQ(selectedShapeSlot, c.want);
    }
}

// The two values are treated differently when too large: a level of 40 is clamped to the nearest
// bound, 6, while a time index of 9 falls back to 0 and not to 7.
struct RangeCase
{
    const char* level;
    const char* time;
    int32_t wantLevel;
    int32_t wantTime;
    const char* why;
};

TEST_F(ConfigTest, OutOfRangeValuesAreBroughtIntoRange)
{
    const RangeCase cases[] = {
        {"6", "7", 6, 7, "the largest valid values stay"},
        {"40", "9", 6, 0, "a level above 6 is the largest; a time index past the table is automatic"},
        {"-2", "-1", 0, 0, "a negative level is the smallest; a negative time index is automatic"},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        WriteText(AppFile(), std::string(c.level) + "\n0\n0\n0\n128\n/p\n0\n" + c.time + "\n");
        LoadConfig();
        EXPECT_EQ(textureLevel, c.wantLevel);
        EXPECT_EQ(timeOptionIndex, c.wantTime);
    }
}

TEST_F(ConfigTest, FileInTheCurrentFolderWinsAndIsChosenAfreshAtEverySave)
{
    EXPECT_EQ(ConfigPath(), AppFile());
    // It has to be removed again below, or the file of the same name could not be written there.
    std::filesystem::create_directory("Lumivane.cfg");
    EXPECT_EQ(ConfigPath(), AppFile()) << "a folder of that name is no configuration file";
    std::filesystem::remove("Lumivane.cfg");

    WriteText(AppFile(), "3\n0\n0\n0\n128\n/from-app-data\n0\n0\n");
    LoadConfig();
    EXPECT_EQ(pictureFolder, "/from-app-data");

    // Created while the program runs: the save at the end goes there, the app-data file stays.
    WriteText("Lumivane.cfg", "5\n0\n0\n0\n128\n/here\n0\n0\n");
    EXPECT_EQ(ConfigPath(), "Lumivane.cfg");
    SaveConfig();
    // The level 3 and the folder come from memory, that is from the earlier load. The 5 and /here
    // of the file found at save time are overwritten unread.
    EXPECT_EQ(ReadText("Lumivane.cfg"), "3\r\n0\r\n0\r\n0\r\n128\r\n/from-app-data\r\n0\r\n0\r\n");
    // The bare LF line ends prove that this file was not rewritten, since a save would have
    // produced CR LF.
    EXPECT_EQ(ReadText(AppFile()), "3\n0\n0\n0\n128\n/from-app-data\n0\n0\n");
}

TEST_F(ConfigTest, MissingAppDataFolderIsMadeForTheUserOnly)
{
    ASSERT_FALSE(std::filesystem::exists(folder_.Path("home")));
    SaveConfig();
    ASSERT_TRUE(std::filesystem::exists(AppFile()));
    struct stat info
    {
    };
    ASSERT_EQ(stat(folder_.Path("home/.config").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: 0700 gives access
    // to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ConfigTest, SaveKeepsThePermissionsOfTheFileItReplaces)
{
    WriteText(AppFile(), "3\n");
    // Narrower than the 0644 that a file created with 0666 gets under the common umask of 022, so
    // a replacement that lost the old mode would show.
    chmod(AppFile().c_str(), 0600);
    SaveConfig();
    struct stat info
    {
    };
    ASSERT_EQ(stat(AppFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, FolderNameWithALineBreakIsNotWrittenIntoTheLines)
{
    pictureFolder = "/odd\nname";
    selectedShapeSlot = 2;
    timeOptionIndex = 5;
    SaveConfig();
    // An empty line 6 instead: the default folder at the next start, and lines 7 and 8 stay in place.
    EXPECT_EQ(ReadText(AppFile()), "3\r\n0\r\n0\r\n0\r\n64\r\n\r\n2\r\n5\r\n");
    ResetHomeGlobals();
    LoadConfig();
    EXPECT_EQ(selectedShapeSlot, 2);
    EXPECT_EQ(timeOptionIndex, 5);
}

TEST_F(ConfigTest, DefaultFolderIsPicturesHereElseTheUsersPicturesFolder)
{
    // No "Pictures" here and no user-dirs.dirs: $HOME/Pictures, when it exists.
    std::filesystem::create_directories(folder_.Path("home/Pictures"));
    // There is no file yet, so this load only works out the default folder.
    LoadConfig();
    EXPECT_EQ(pictureFolder, folder_.Path("home/Pictures"));
    SaveConfig();
    EXPECT_EQ(ReadText(AppFile()),
              "3\r\n0\r\n0\r\n0\r\n128\r\n" + folder_.Path("home/Pictures") + "\r\n0\r\n0\r\n");

    std::filesystem::create_directory("Pictures");
    WriteText(AppFile(), "3\n0\n0\n0\n128\n\n0\n0\n");
    LoadConfig();
    EXPECT_EQ(pictureFolder, "Pictures");
}

// A service without an application-data folder.
class NoAppDir : public TXdgVolume
{
public:
    // The empty string stands for "no such folder", and ConfigPath passes it on as an empty path.
    std::string GetUserAppDir() override { return {}; }
};

TEST_F(ConfigTest, WithoutAnAppDataFolderNothingIsReadOrWritten)
{
    // Kept so that the shared driver can be put back below. The checks in between are EXPECTs,
    // which do not leave the test, so a failed one does not skip that step.
    const std::shared_ptr<TVolume> real = volumeDriver;
    volumeDriver = std::make_shared<NoAppDir>();
    EXPECT_EQ(ConfigPath(), "");
    pictureFolder = "/kept";
    selectedShapeSlot = 3;
    LoadConfig();
    EXPECT_EQ(pictureFolder, "/kept");
    EXPECT_EQ(selectedShapeSlot, 3);
    SaveConfig();
    volumeDriver = real;
    // The name that would result from joining an empty folder with the file name: a file in the
    // root folder.
    EXPECT_FALSE(std::filesystem::exists("/Lumivane.cfg.tmp"));
    EXPECT_FALSE(std::filesystem::exists(AppFile()));
}

} // namespace
} // namespace lumivane
