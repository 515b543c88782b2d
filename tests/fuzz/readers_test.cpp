// Every text file the programs read, read from things that are not text files (a FIFO, a folder, a link
// to /dev/zero, a socket, a file far too large) and from files that start with a UTF-8 byte-order mark.
#include "engine/globals.h"
#include "engine/links.h"
#include "engine/log.h"
#include "engine/menus.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "home/config.h"
#include "home/volumes.h"
#include "kiosk/settings.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/text_file.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fuzz/entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

// A reader that blocked would hang the suite: the alarm ends the test process with a message instead.
class HangGuard
{
public:
    explicit HangGuard(unsigned seconds)
    {
        std::signal(SIGALRM,
                    [](int)
                    {
                        constexpr char message[] = "a text reader blocked: the read did not end in time\n";
                        static_cast<void>(::write(2, message, sizeof message - 1));
                        ::_exit(124);
                    });
        ::alarm(seconds);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
    ~HangGuard()
    {
        ::alarm(0);
        std::signal(SIGALRM, SIG_DFL);
    }
};

enum class Hostile
{
    Fifo,
    Folder,
    LinkToDevZero,
    Socket,
    Oversize,
};

struct HostileKind
{
    Hostile kind;
    const char* why;
};

constexpr HostileKind hostileKinds[] = {
    {Hostile::Fifo, "a FIFO: opening it for reading would wait for a writer for ever"},
    {Hostile::Folder, "a folder named like the file"},
    {Hostile::LinkToDevZero, "a link to /dev/zero: a device that never ends"},
    {Hostile::Socket, "a socket: it cannot be opened at all"},
    {Hostile::Oversize, "a sparse file one byte past the size bound"},
};

void MakeFolderOf(const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
}

void MakeHostile(Hostile kind, const fs::path& path)
{
    MakeFolderOf(path);
    switch (kind)
    {
    case Hostile::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Hostile::Folder:
        fs::create_directory(path);
        break;
    case Hostile::LinkToDevZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Hostile::Socket:
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        ASSERT_LT(text.size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, text.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
    }
    case Hostile::Oversize:
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Line 1 holds something a reader would take, so reading it at all would show.
        ASSERT_EQ(::write(fd, "1\n", 2), 2);
        ASSERT_EQ(::ftruncate(fd, maxTextFileBytes + 1), 0);
        ::close(fd);
        break;
    }
    }
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    MakeFolderOf(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

int exitStatus = -1;
void RecordExit(int status)
{
    exitStatus = status;
}

// One text file a program reads: where it lies (relative to the show folder), what reading it gives,
// and what the reading gives when the file starts with a byte-order mark and a line 1 that matters.
struct Reader
{
    const char* name;
    const char* file;
    std::function<std::string()> outcome;
    const char* withMark; // the file's text after the byte-order mark
    const char* markOutcome;
};

std::string Number(std::int64_t n)
{
    return std::to_string(n);
}

// Every reading starts from empty registries, so one row's sets and pools never show in the next.
void FreshRegistries()
{
    FreeAllSets();
    FreeAllPools();
    // The test process holds more than the default limit: no pool is evicted for it here.
    memoryLimit = 1 << 30;
}

// The lines logged while `run` runs, in a log of their own.
std::vector<std::string> LoggedDuring(const std::function<void()>& run)
{
    CloseLog();
    std::error_code error;
    fs::remove_all("Logs", error);
    fs::create_directories("Logs");
    OpenLog();
    const std::string path = LogFilePath();
    run();
    CloseLog();
    return enginetest::LogTexts(path);
}

const Reader readers[] = {
    {"set file", "Sets/Read.set",
     []
     {
         FreshRegistries();
         const int added = AddSetByName("Read");
         const auto set = FindSet("Read");
         if (!set)
             return "added " + Number(added) + ", not listed";
         set->LoadPools(0);
         return "added " + Number(added) + ", " + Number(static_cast<std::int64_t>(set->sprites.size())) +
                " pictures";
     },
     "Fuzz\n\n1\n5\n\n0\n", "added 1, 4 pictures"},
    {"tool set", "Tools.set",
     []
     {
         FreshRegistries();
         exitStatus = -1;
         std::size_t pictures = 0;
         SetExitHandler(&RecordExit);
         const std::vector<std::string> lines = LoggedDuring(
             [&]
             {
                 toolSet->Init("Tools.set", 1);
                 pictures = toolSet->sprites.size();
                 AddFollowupSets(toolSet);
                 toolSet->SwitchToNextSet();
             });
         SetExitHandler(nullptr);
         const int fatal =
             enginetest::CountText(lines, "Tool set has no target sets. Please give tool set a start point.");
         return Number(static_cast<std::int64_t>(pictures)) + " pictures, exit " + Number(exitStatus) + ", " +
                Number(fatal) + " fatal lines";
     },
     "Fuzz\n\n1\n5\nShow\n0\n", "4 pictures, exit -1, 0 fatal lines"},
    {"triggers", "Menus/Main/Triggers.vnt",
     []
     {
         const auto triggers = LoadTriggers("Menus/Main/Triggers.vnt");
         return triggers.empty() ? std::string("no triggers") : "first " + triggers.front()->imageName;
     },
     "m1.png\nShow\n", "first m1.png"},
    {"links", "Pictures/Fuzz/links.vnl",
     []
     {
         TElementPool pool;
         pool.init("Fuzz", 0, 0);
         int stacked = 0;
         for (const auto& element : pool.elements)
             stacked += element->childElement.expired() ? 0 : 1;
         pool.Free();
         return Number(stacked) + " stacked";
     },
     "a.bmp\nb.bmp\n", "1 stacked"},
    {"kiosk settings", "Settings.txt",
     []
     {
         const KioskSettings s = ReadKioskSettings("Settings.txt");
         return "read " + Number(s.fileRead) + ", level " + Number(s.textureLevel) + ", vram " +
                Number(s.vramScope) + ", pictures " + Number(s.pictureLimit);
     },
     "5\n0\n0\n0\n0\n32\n", "read 1, level 5, vram 33554432, pictures 20000"},
    {"home configuration", "home/.config/Lumivane.cfg",
     []
     {
         ResetHomeGlobals();
         textureLevel = 3;
         LoadConfig();
         const std::string got = "level " + Number(textureLevel) + ", slot " + Number(selectedShapeSlot) +
                                 ", folder " + pictureFolder;
         ResetTuningGlobals();
         return got;
     },
     "5\n0\n0\n0\n128\n/srv/photos\n4\n", "level 5, slot 4, folder /srv/photos"},
    {"home configuration beside the program", "Lumivane.cfg",
     []
     {
         ResetHomeGlobals();
         textureLevel = 3;
         LoadConfig();
         const std::string got = "level " + Number(textureLevel) + ", folder " + pictureFolder;
         ResetTuningGlobals();
         return got;
     },
     "6\n0\n0\n0\n128\n/srv/here\n", "level 6, folder /srv/here"},
    {"user folders", "home/.config/user-dirs.dirs",
     [] { return "pictures " + GetCustomDir(customDirPictures); }, "XDG_PICTURES_DIR=\"/srv/pictures\"\n",
     "pictures /srv/pictures"},
};

// A show folder (the fuzz entries' scratch folder) with a follow-up set "Show" and a menu, on a clock
// that steps.
class TextFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClockSource(&clock_);
        savedLevel_ = logLevel;
        logLevel = 10;
        WriteBytes("Sets/Show.set", "Fuzz\n\n1\n5\n\n0\n");
        fs::create_directories("Menus/Main");
    }
    void TearDown() override
    {
        logLevel = savedLevel_;
        SetClockSource(nullptr);
    }

    // 100 ms a reading: the loading display's timed fades end after a few frames.
    enginetest::StepClock clock_{100};
    fuzz::Scratch scratch_;
    std::int32_t savedLevel_ = 0;
};

TEST_F(TextFiles, ANonRegularFileReadsAsAMissingOne)
{
    for (const Reader& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        std::string missing;
        {
            HangGuard guard(20);
            missing = reader.outcome();
        }
        for (const HostileKind& hostile : hostileKinds)
        {
            SCOPED_TRACE(hostile.why);
            MakeHostile(hostile.kind, reader.file);
            {
                HangGuard guard(20);
                EXPECT_EQ(reader.outcome(), missing);
            }
            std::error_code error;
            fs::remove_all(reader.file, error);
        }
    }
}

TEST_F(TextFiles, ToolSetThatIsAFifoEndsTheKioskAsAMissingOneDoes)
{
    const Reader& tools = readers[1];
    ASSERT_STREQ(tools.file, "Tools.set");
    MakeHostile(Hostile::Fifo, tools.file);
    HangGuard guard(20);
    EXPECT_EQ(tools.outcome(), "0 pictures, exit 1, 1 fatal lines");
}

// A listed set whose file turns into something else while the show runs is dropped as a deleted one is.
TEST_F(TextFiles, ASetFileReplacedByANonRegularFileIsDroppedLikeADeletedOne)
{
    const auto dropped = [](const std::function<void()>& replace)
    {
        FreshRegistries();
        WriteBytes("Sets/Shown.set", "Fuzz\n\n1\n5\nShow\n0\n");
        EXPECT_EQ(AddSetByName("Shown"), 1);
        const auto set = FindSet("Shown");
        if (!set)
            return std::string("never listed");
        fs::remove("Sets/Shown.set");
        replace();
        HangGuard guard(20);
        const std::vector<std::string> lines = LoggedDuring([&] { set->LoadSet(); });
        fs::remove_all("Sets/Shown.set");
        return "listed " + Number(FindSet("Shown") != nullptr) + ", " +
               Number(enginetest::CountText(lines, "Deleting Shown set from list")) + " deleting lines";
    };
    const std::string deleted = dropped([] {});
    EXPECT_EQ(deleted, "listed 0, 1 deleting lines");
    for (const HostileKind& hostile : hostileKinds)
    {
        if (hostile.kind == Hostile::Oversize)
            continue; // a regular file: read again when it changes, refused by the reader, kept as it was
        SCOPED_TRACE(hostile.why);
        EXPECT_EQ(dropped([&] { MakeHostile(hostile.kind, "Sets/Shown.set"); }), deleted);
    }
}

TEST_F(TextFiles, AByteOrderMarkNeverChangesWhatLineOneSays)
{
    for (const Reader& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        WriteBytes(reader.file, std::string("\xEF\xBB\xBF") + reader.withMark);
        EXPECT_EQ(reader.outcome(), reader.markOutcome);
        WriteBytes(reader.file, reader.withMark);
        EXPECT_EQ(reader.outcome(), reader.markOutcome) << "the same without the mark";
        fs::remove(reader.file);
    }
}

} // namespace
} // namespace lumivane
