// lumivane-kiosk as a person runs it: the real program in a kiosk folder, on the X display of the test
// run, driven through the X server (xdotool) and read back through its log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const fs::path sampleFolder = LUMIVANE_SAMPLE_KIOSK;
const char* const kioskProgram = LUMIVANE_KIOSK_PROGRAM;
constexpr auto startTimeout = std::chrono::seconds(90);

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

bool HaveXdotool()
{
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

// A kiosk folder in a temporary directory, with pictures taken from the sample folder.
class KioskFolder
{
public:
    KioskFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("lumivane-kiosk-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Logs");
        fs::create_directories(root_ / "Data");
        fs::copy(sampleFolder / "Data", root_ / "Data", fs::copy_options::recursive);
        // A small window keeps the software renderer quick.
        WriteText(root_ / "Settings.txt", "2\n0\n640\n480\n30\n64\n0\n0\n16\n0\n1\n");
    }
    ~KioskFolder() { fs::remove_all(root_); }

    void CopyPool(const std::string& from, const std::string& to)
    {
        fs::create_directories(root_ / "Pictures" / to);
        fs::copy(sampleFolder / "Pictures" / from, root_ / "Pictures" / to, fs::copy_options::recursive);
    }
    void CopyMenu(const std::string& name)
    {
        fs::create_directories(root_ / "Menus" / name);
        fs::copy(sampleFolder / "Menus" / name, root_ / "Menus" / name, fs::copy_options::recursive);
    }
    void Write(const std::string& name, const std::string& text) { WriteText(root_ / name, text); }
    const fs::path& Root() const { return root_; }

    // The text of the one log file the run wrote ("" while there is none).
    std::string Log() const
    {
        for (const auto& entry : fs::directory_iterator(root_ / "Logs"))
            if (entry.path().extension() == ".txt")
                return ReadText(entry.path());
        return "";
    }

private:
    fs::path root_;
};

class KioskProcess
{
public:
    explicit KioskProcess(const KioskFolder& folder) : folder_(folder)
    {
        pid_ = ::fork();
        if (pid_ == 0)
        {
            if (::chdir(folder.Root().c_str()) != 0)
                ::_exit(127);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string out = (folder.Root() / "console.txt").string();
            if (std::freopen(out.c_str(), "w", stdout) == nullptr)
                ::_exit(127);
            ::execl(kioskProgram, kioskProgram, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~KioskProcess()
    {
        if (pid_ > 0 && !exited_)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until the log holds `text` `count` times, or the program ends, or the time runs out.
    bool WaitForLog(const std::string& text, int count = 1, std::chrono::seconds timeout = startTimeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            if (CountOf(folder_.Log(), text) >= count)
                return true;
            if (Exited())
                return CountOf(folder_.Log(), text) >= count;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Exited()
    {
        if (exited_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
        {
            exited_ = true;
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    // The exit status once the program has ended, or -1 when it is still running after the timeout.
    int WaitForExit(std::chrono::seconds timeout = startTimeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!Exited() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return exited_ ? exitStatus_ : -1;
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    // Runs an xdotool command on this program's window (its first argument is the window, "%1").
    int OnWindow(const std::string& actions)
    {
        // A bounded wait: a window that never shows must fail the test, not hang it. The second search
        // does without the process id, for window managers or servers that leave it unset (the
        // program tests run one at a time, so the title alone is unambiguous).
        const std::string command =
            "timeout 30 xdotool search --sync --pid " + std::to_string(pid_) + " --name 'Lumivane Kiosk' " +
            actions + " > /dev/null || timeout 30 xdotool search --sync --name 'Lumivane Kiosk' " + actions +
            " > /dev/null";
        return std::system(command.c_str());
    }

private:
    const KioskFolder& folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
};

// Two sets that hand over to each other after a second each, a background pool and a menu.
void MakeShowFolder(KioskFolder& k, const std::string& firstShapes = "1")
{
    k.CopyPool("Seaside", "Sea");
    k.CopyPool("Tiles", "Tiles");
    k.CopyPool("Backgrounds", "Backgrounds");
    k.CopyMenu("Galleries");
    k.Write("Tools.set", "\nBackgrounds\n\n0\nFirst\n0\n");
    k.Write("Sets/First.set", "Sea\nBackgrounds\n" + firstShapes + "\n1\nSecond\n0\n");
    k.Write("Sets/Second.set", "Tiles\n\n2\n1\nFirst\n0\n");
    k.Write("Menus/Galleries/Triggers.vnt", "1-mountains.jpg\nSecond\n");
}

TEST(KioskProgram, StartsInOrderSwitchesSetsAndEndsOnTerminate)
{
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k);
    ASSERT_TRUE(p.WaitForLog("- Loading set display for: Second")) << k.Log();
    // A terminate request while a folder loads ends the program at once; wait for the show instead.
    ASSERT_TRUE(p.WaitForLog(" - Set Load Complete", 2)) << k.Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0);

    const std::string log = k.Log();
    const char* const order[] = {"Rev Num: 1.00000000", "VRAM Scope loaded to: 67108864",
                                 "- Starting 3D",       "Pic Limit: 20000",
                                 "Mem Limit: 16777216", "Loading Menus",
                                 "Loading Tools...",    "Starting run...",
                                 "- 3D Ended Cleanly"};
    size_t at = 0;
    for (const char* line : order)
    {
        SCOPED_TRACE(line);
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found;
    }
    // Every line is dated and carries the memory figure, and ends with CR LF.
    EXPECT_NE(log.find("kB ::: Rev Num: 1.00000000\r\n"), std::string::npos);
}

TEST(KioskProgram, MissingToolSetEndsWithTheFatalLineAndFailure)
{
    KioskFolder k;
    KioskProcess p(k);
    EXPECT_EQ(p.WaitForExit(), 1);
    EXPECT_NE(k.Log().find("Tool set has no target sets. Please give tool set a start point."),
              std::string::npos)
        << k.Log();
}

TEST(KioskProgram, PreviewRunShowsThePreviewSetOnceAndDeletesIt)
{
    KioskFolder k;
    MakeShowFolder(k);
    k.Write("preview.set", "Tiles\n\n8\n0\n\n0\n");
    KioskProcess p(k);
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log();
    EXPECT_FALSE(fs::exists(k.Root() / "preview.set"));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0);
    const std::string log = k.Log();
    EXPECT_NE(log.find("************* Preview Set *************"), std::string::npos);
    EXPECT_NE(log.find("- Loading set display for: preview"), std::string::npos) << log;
    // No menus and no tool set in a preview run.
    EXPECT_EQ(log.find("Loading Menus"), std::string::npos);
    EXPECT_EQ(log.find("Loading Tools..."), std::string::npos);
}

TEST(KioskProgram, CtrlQThroughTheDisplayEndsAtOnceWithTheLogComplete)
{
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k);
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log();
    // Without a window manager the keyboard follows the pointer: put it over the show first.
    ASSERT_EQ(p.OnWindow("mousemove --window %1 320 240 key ctrl+q"), 0);
    EXPECT_EQ(p.WaitForExit(std::chrono::seconds(30)), 0);
    const std::string log = k.Log();
    EXPECT_NE(log.find("Starting run...\r\n"), std::string::npos) << log;
    // Ended at once: no teardown.
    EXPECT_EQ(log.find("killing cameras"), std::string::npos) << log;
}

TEST(KioskProgram, AClickOnAPictureIsHandledOnce)
{
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    KioskFolder k;
    // One square picture that the kiosk opens by itself and keeps open: an open picture stands left of
    // the centre, at a known place in front of the camera (its centre 0.35 half-widths left of the middle).
    k.Write("Settings.txt", "2\n0\n640\n480\n30\n64\n0\n0\n16\n600\n1\n");
    k.CopyPool("Tiles", "Tiles");
    k.Write("Tools.set", "\n\n\n0\nOne\n0\n");
    k.Write("Sets/One.set", "Pictures/Tiles/tiles-1.jpg\n\n1\n0\n\n0\n");
    KioskProcess p(k);
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log();
    // Time for the picture to fly to its open place.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ASSERT_EQ(p.OnWindow("mousemove --window %1 208 240 click 1"), 0);
    ASSERT_TRUE(p.WaitForLog("Touched Pictures/Tiles/tiles-1.jpg", 1, std::chrono::seconds(30))) << k.Log();
    // A second handling of the same touch would show within a frame or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0);
    EXPECT_EQ(CountOf(k.Log(), "Touched Pictures/Tiles/tiles-1.jpg"), 1) << k.Log();
}

} // namespace
