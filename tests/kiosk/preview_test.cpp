// The kiosk's preview run at start-up: a preview set is shown once and its file deleted; one that cannot
// be read gives way to the normal run, and one that cannot be deleted says so, each with a log line.
#include "engine/set.h"
#include "kiosk/kiosk.h"
#include "tests/engine/engine_test_support.h"
#include "tests/system/file_failures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;
using enginetest::LogCapture;
using enginetest::TempShowFolder;
using enginetest::WriteText;

const char* const banner = "************* Preview Set *************";
const char* const unreadableLine = "Preview set preview.set cannot be read; starting the normal run";
const char* const undeletableLine =
    "Preview set preview.set cannot be deleted (Permission denied); the next start shows it again";

enum class Fault
{
    None,
    Unreadable,  // the file's mode lets the kiosk's user read nothing
    Undeletable, // the kiosk folder is read-only
};

struct PreviewCase
{
    Fault fault;
    bool previewRun;
    const char* line; // the one failure line the log holds, or none
    bool fileStays;
    const char* why;
};

TEST(PreviewRun, ShowsThePreviewOnceOrSaysWhyNot)
{
    const PreviewCase cases[] = {
        {Fault::None, true, nullptr, false, "read, listed and deleted: the next start is a normal run"},
        {Fault::Unreadable, false, unreadableLine, true, "the normal run, as if there were no preview"},
        {Fault::Undeletable, true, undeletableLine, true, "previewed, and the reason it will be again"},
    };
    TempShowFolder folder("lumivane-preview", {"Logs"});
    for (const PreviewCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        InitImageSetModule();
        WriteText("preview.set", "Tiles\n\n8\n0\n\n0\n");
        if (c.fault == Fault::Unreadable)
            fs::permissions("preview.set", fs::perms::none);
        // Readable by anyone; read-only for the undeletable preview.
        fs::permissions(folder.Path(),
                        c.fault == Fault::Undeletable
                            ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec
                            : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        {
            const LogCapture log;
            bool previewRun = false;
            {
                // The modes must hold for a fault to show, which they do not for root.
                std::optional<testing::AsUnprivilegedUser> user;
                if (c.fault != Fault::None)
                {
                    ASSERT_TRUE(user.emplace().Active()) << "could not act as an unprivileged user";
                }
                previewRun = StartPreviewRun();
            }
            EXPECT_EQ(previewRun, c.previewRun);
            EXPECT_EQ(log.Count(banner), c.previewRun ? 1 : 0);
            for (const char* line : {unreadableLine, undeletableLine})
                EXPECT_EQ(log.Count(line), c.line == line ? 1 : 0) << line;
        }
        EXPECT_EQ(toolSet->nextSet, c.previewRun ? "preview" : "") << "the tool set's follow-up";
        EXPECT_EQ(allSets.size(), c.previewRun ? 1u : 0u);
        EXPECT_EQ(fs::exists("preview.set"), c.fileStays);

        fs::permissions(folder.Path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove("preview.set");
        FreeAllSets();
    }
}

} // namespace
} // namespace lumivane
