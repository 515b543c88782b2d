// lumivane-kiosk's menu toggles as a visitor meets them: the real program in a kiosk folder whose one set
// follows itself, driven through the X server (xdotool, XTEST input) and read back through its log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{

namespace fs = std::filesystem;

const fs::path sampleFolder = LUMIVANE_SAMPLE_KIOSK;
const char* const kioskProgram = LUMIVANE_KIOSK_PROGRAM;
constexpr auto startTimeout = std::chrono::seconds(90);

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A kiosk folder in a temporary directory: a 640 x 480 window, the sample toggles, pictures and menu.
class MenuKioskFolder
{
public:
    MenuKioskFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("lumivane-kiosk-menus-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Logs");
        Copy("Data", "Data");
        Copy("Pictures/Tiles", "Pictures/Tiles");
        Copy("Pictures/Seaside", "Pictures/Sea");
        Copy("Menus/Galleries", "Menus/Galleries");
        Write("Settings.txt", "2\n0\n640\n480\n30\n64\n0\n0\n16\n0\n1\n");
    }
    ~MenuKioskFolder() { fs::remove_all(root_); }
    MenuKioskFolder(const MenuKioskFolder&) = delete;
    MenuKioskFolder& operator=(const MenuKioskFolder&) = delete;

    void Write(const std::string& name, const std::string& text) { WriteFile(root_ / name, text); }
    // A folder of the sample kiosk, copied to `to` in this one.
    void Copy(const std::string& from, const std::string& to)
    {
        fs::create_directories(root_ / to);
        fs::copy(sampleFolder / from, root_ / to, fs::copy_options::recursive);
    }
    const fs::path& Root() const { return root_; }

    // The text of the run's log file ("" while there is none).
    std::string Log() const
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root_ / "Logs", error))
        {
            if (entry.path().extension() == ".txt")
            {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        }
        return "";
    }

private:
    fs::path root_;
};

// The program, started in the folder; killed at the end of the test if it is still running.
class MenuKioskProcess
{
public:
    explicit MenuKioskProcess(const MenuKioskFolder& folder) : folder_(folder)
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
    ~MenuKioskProcess()
    {
        if (pid_ > 0 && !exited_)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    MenuKioskProcess(const MenuKioskProcess&) = delete;
    MenuKioskProcess& operator=(const MenuKioskProcess&) = delete;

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

    // Waits until done(log) holds, the program ends or the time runs out; `poke` runs between two looks
    // (every 50 ms, or as often as it lets the loop come round).
    template <typename Done, typename Poke> bool WaitFor(Done done, std::chrono::seconds timeout, Poke poke)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            if (done(folder_.Log()))
                return true;
            if (Exited())
                return done(folder_.Log());
            poke();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the log holds `text` `count` times.
    bool WaitForLog(const std::string& text, int count = 1, std::chrono::seconds timeout = startTimeout)
    {
        return WaitFor([&](const std::string& log) { return Occurrences(log, text) >= count; }, timeout,
                       [] {});
    }

    // The exit status once the program has ended, or -1 when it still runs after the timeout.
    int WaitForExit(std::chrono::seconds timeout = startTimeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!Exited() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return exited_ ? exitStatus_ : -1;
    }

    void Signal(int signal) { ::kill(pid_, signal); }

private:
    const MenuKioskFolder& folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
};

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// The output of a shell command (standard error included) and its exit status.
struct ShellResult
{
    int status = -1;
    std::string output;
};

ShellResult Capture(const std::string& command)
{
    ShellResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    result.status = ::pclose(pipe);
    return result;
}

// Moves the pointer to (x, y) of the kiosk's window. Each search is bounded and tried again, so a
// search that stalls on a busy server costs a few seconds, not the test. Fails with what xdotool said.
::testing::AssertionResult PointerOverWindow(int x, int y)
{
    const std::string command =
        "timeout 10 xdotool search --sync --onlyvisible --name '^Lumivane Kiosk$' mousemove --window %1 " +
        std::to_string(x) + " " + std::to_string(y);
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        const ShellResult result = Capture(command);
        if (result.status == 0)
            return ::testing::AssertionSuccess();
        said += "status " + std::to_string(result.status) + ": " + result.output + "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ::testing::AssertionFailure()
           << "the pointer never got over the window:\n"
           << said << Capture("xdotool search --name Lumivane getwindowname %@").output;
}

// Waits until the X server answers. A server started just before the test (xvfb-run on a busy machine)
// may not accept connections yet, and a kiosk started then would come up without a window.
bool DisplayAnswers()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end)
    {
        if (Capture("timeout 5 xdotool getmouselocation").status == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Every set load the log shows as begun has completed.
bool LoadsSettled(const std::string& log)
{
    return Occurrences(log, " - Set Load Complete") == Occurrences(log, "- Loading set display for: ");
}

// The pixel at which the show-menus button and, with the column shown, the first menu's picture stand in a
// 640 x 480 window: both are centred 30 pixels from the left and top edges.
constexpr int togglePixel = 30;

TEST(KioskMenusProgram, TheShowButtonReturnsAfterTheSetFollowsItself)
{
    if (Shell("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(DisplayAnswers()) << "no X server answers";
    MenuKioskFolder k;
    // A follows itself after a second; the menu's first picture switches to B, which only the menu names.
    k.Write("Tools.set", "\n\n\n0\nA\n0\n");
    k.Write("Sets/A.set", "Tiles\n\n1\n1\nA\n0\n");
    k.Write("Sets/B.set", "Sea\n\n2\n0\n\n0\n");
    k.Write("Menus/Galleries/Triggers.vnt", "1-mountains.jpg\nB\n");
    MenuKioskProcess p(k);
    ASSERT_TRUE(p.WaitForLog(" - Set Load Complete")) << k.Log();

    // From its next load on, A keeps its shape for good, so the show waits for the visitor. The time is
    // moved on as well, so the change is seen at any clock resolution.
    k.Write("Sets/A.set", "Tiles\n\n1\n0\nA\n0\n");
    const fs::path setFile = k.Root() / "Sets" / "A.set";
    fs::last_write_time(setFile, fs::last_write_time(setFile) + std::chrono::seconds(10));
    // The load that reads the new file has completed.
    ASSERT_TRUE(p.WaitFor([](const std::string& log)
                          { return Occurrences(log, "Reloading A set data") == 1 && LoadsSettled(log); },
                          startTimeout, [] {}))
        << k.Log();
    ASSERT_GE(Occurrences(k.Log(), "- Loading set display for: A"), 2) << "A followed itself";

    // Put the pointer over the toggle once; the clicks go through XTEST wherever the pointer is.
    ASSERT_TRUE(PointerOverWindow(togglePixel, togglePixel));
    // The show button fades back in; a click on it slides the column in, and once the button has faded
    // away the same spot is the menu picture, whose trigger switches to B. Without the button the
    // column stays out and no click there ever reaches the menu.
    const auto click = [] { Shell("timeout 10 xdotool click 1 > /dev/null 2>&1"); };
    const std::string trigger = "Menu item 1-mountains.jpg triggered switch to B";
    EXPECT_TRUE(p.WaitFor([&](const std::string& log) { return Occurrences(log, trigger) >= 1; },
                          std::chrono::seconds(60),
                          [&]
                          {
                              click();
                              std::this_thread::sleep_for(std::chrono::milliseconds(400));
                          }))
        << k.Log();
    // A terminate request while pictures load ends the program at once: wait for B to be on show.
    EXPECT_TRUE(
        p.WaitFor([](const std::string& log)
                  { return Occurrences(log, "- Loading set display for: B") == 1 && LoadsSettled(log); },
                  startTimeout, [] {}))
        << k.Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Log();
}

} // namespace
