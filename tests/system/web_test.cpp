/*
 * Tests that opening a URL reaches the installed opener, and that the default route starts
 * xdg-open with the URL as a single untouched argument. The second test puts a script of that name
 * first on PATH and polls until its output appears.
 */
#include "platform/system/clock.h"
#include "platform/system/events.h"
#include "platform/system/text_file.h"
#include "platform/system/web.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace lumivane
{
namespace
{

std::string opened;

bool Record(const std::string& url)
{
    opened = url;
    return true;
}

TEST(OpenUrl, GoesThroughTheInstalledOpener)
{
    SetUrlOpener(Record);
    EXPECT_TRUE(OpenURL("https://example.org/lumivane"));
    EXPECT_EQ(opened, "https://example.org/lumivane");
    EXPECT_FALSE(OpenURL("")) << "nothing to open";
    // Restores the default opener, which the next test relies on.
    SetUrlOpener(nullptr);
}

TEST(OpenUrl, PassesTheUrlAsOneArgumentWithoutAShell)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("lumivane-web-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path out = folder / "args.txt";
    const fs::path marker = folder / "pwned";
    {
        std::ofstream script(folder / "xdg-open");
        // Records the argument count and the first argument. Writing to a .tmp name and renaming
        // it means the polling loop cannot find a half-written file.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    // The old PATH stays behind the folder because the script itself needs mv.
    const std::string path = folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    // A shell would split this at the space and the &, and run the touch command, which would
    // create the marker file.
    const std::string url = "https://example.org/a b?x=1&y=$(touch " + marker.string() + ");'q'";
    ASSERT_TRUE(OpenURL(url));
    // Wait for the stand-in browser to write what it was given (a wait, not a timing check).
    for (int i = 0; i < 1000 && !fs::exists(out); ++i)
    {
        Delay(10);
        PollSystem(); // also collects the finished child
    }
    std::string args;
    ASSERT_TRUE(ReadFileBytes(out.string(), args));
    EXPECT_EQ(args, "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(marker)) << "no shell ever saw the URL";
    fs::remove_all(folder);
}

} // namespace
} // namespace lumivane
