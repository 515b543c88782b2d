/*
 * Checks where the user's folders are looked for and what a volume record holds. The folder tests
 * share a fixture that points HOME into a temporary folder and leaves XDG_CONFIG_HOME unset, so a
 * test first writes user-dirs.dirs or creates folders there and then asks for a path. Further
 * environment overrides are nested inside single tests and end with their block. The volume tests
 * need no fixture: they ask for a path that does not exist and for the real root file system.
 */
#include "home/volumes.h"
#include "tests/home/home_test_support.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumivane
{
namespace
{

using hometest::EnvOverride;
using hometest::TempFolder;
using hometest::WriteText;

class UserFolders : public ::testing::Test
{
protected:
    UserFolders() : home_("HOME", folder_.Path("home")), config_("XDG_CONFIG_HOME", std::nullopt)
    {
        std::filesystem::create_directories(folder_.Path("home/.config"));
    }

    void WriteUserDirs(const std::string& text)
    {
        WriteText(folder_.Path("home/.config/user-dirs.dirs"), text);
    }

    // Must stay the first member: home_ is initialised from folder_.Path(), and members are built
    // in the order of their declaration. On the way out the overrides end before the folder goes.
    TempFolder folder_;
    EnvOverride home_;
    EnvOverride config_;
};

TEST_F(UserFolders, CustomFolderKindsComeFromUserDirs)
{
    WriteUserDirs("# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                  "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                  "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n"
                  "XDG_DOCUMENTS_DIR=\"relative/docs\"\n");
    const std::string home = folder_.Path("home");
    struct Case
    {
        int32_t kind;
        std::string want;
        const char* why;
    };
    const Case cases[] = {
        {customDirPictures, home + "/Bilder", "$HOME/ at the start is expanded"},
        {customDirMusic, "/srv/music", "absolute paths are taken, without the trailing slash"},
        {customDirVideos, home + "/My \"Films\"", "quotes are stripped and escapes resolved"},
        {1, "", "kinds other than 2, 3 and 4 are no folder"},
        {5, "", "kinds other than 2, 3 and 4 are no folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GetCustomDir(c.kind), c.want);
    }
    // A relative value is not a folder; Documents then falls back, here to nothing.
    EXPECT_EQ(GetUserDocumentsDir(), "");
}

TEST_F(UserFolders, WithoutUserDirsTheUsualFoldersAreUsedWhenTheyExist)
{
    // Asked once before home/Pictures exists and again after, so a lookup that kept its first
    // answer would fail here.
    EXPECT_EQ(GetCustomDir(customDirPictures), "");
    std::filesystem::create_directories(folder_.Path("home/Pictures"));
    std::filesystem::create_directories(folder_.Path("home/Desktop"));
    EXPECT_EQ(GetCustomDir(customDirPictures), folder_.Path("home/Pictures"));
    EXPECT_EQ(GetUserDesktopDir(), folder_.Path("home/Desktop"));
}

TEST_F(UserFolders, NothingInTheValuesIsExpandedButALeadingHome)
{
    // Neither value starts with "/" or "$HOME/". The fixture has no home/Pictures or home/Music
    // either, so a fallback to the usual folders cannot supply a path.
    WriteUserDirs("XDG_PICTURES_DIR=\"$(touch pwned)/x\"\nXDG_MUSIC_DIR=\"${HOME}/m\"\n");
    EXPECT_EQ(GetCustomDir(customDirPictures), "");
    EXPECT_EQ(GetCustomDir(customDirMusic), "");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(UserFolders, AppDataFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(GetUserAppDir(), folder_.Path("home/.config"));
    EXPECT_EQ(GetUserAppDir(), GetUserAppDir()) << "the same path on every call";
    {
        const EnvOverride config("XDG_CONFIG_HOME", folder_.Path("elsewhere/"));
        // The folder was never created: the path is taken from the variable without its trailing
        // slash, whether or not it exists.
        EXPECT_EQ(GetUserAppDir(), folder_.Path("elsewhere"));
    }
    {
        const EnvOverride config("XDG_CONFIG_HOME", "not/absolute");
        EXPECT_EQ(GetUserAppDir(), folder_.Path("home/.config")) << "a relative value is ignored";
    }
}

TEST_F(UserFolders, HomeFallsBackToThePasswdEntry)
{
    const EnvOverride noHome("HOME", std::nullopt);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied before GetUserHomeDir() runs, since getpwuid() returns static storage that a later
    // call may overwrite.
    std::string want = entry->pw_dir;
    // The size check keeps a home of "/" from becoming empty.
    while (want.size() > 1 && want.back() == '/')
        want.pop_back();
    EXPECT_EQ(GetUserHomeDir(), want);
}

TEST(Volumes, PathWithoutVolumeGivesAnEmptyRecordWhoseRefreshDoesNothing)
{
    const std::shared_ptr<TVolume> info = GetVolumeInfo("/nonexistent/lumivane");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->available, 0);
    EXPECT_EQ(info->volumeName, "");
    EXPECT_EQ(info->volumeType, "");
    EXPECT_EQ(info->volumeSize, 0);
    EXPECT_EQ(info->volumeFree, 0);
    // Refresh() returns 0 here and for the root volume alike, so success is read from available,
    // not from the result.
    EXPECT_EQ(info->Refresh(), 0);
    EXPECT_EQ(info->available, 0);
    EXPECT_EQ(GetVolumeSize("/nonexistent/lumivane"), 0);
}

TEST(Volumes, RootVolumeHasSizeAndFileSystem)
{
    const std::shared_ptr<TVolume> info = GetVolumeInfo("/");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->available, 1);
    EXPECT_GT(info->volumeSize, 0);
    EXPECT_LE(info->volumeFree, info->volumeSize);
    EXPECT_FALSE(info->volumeType.empty());
    EXPECT_EQ(info->Refresh(), 0);
    EXPECT_EQ(info->available, 1);
    // The total size is compared because it stays put between two calls, while the free space may
    // change.
    EXPECT_EQ(GetVolumeSize("/"), info->volumeSize);
}

} // namespace
} // namespace lumivane
