// lumivane-kiosk as a person runs it: the real program in a kiosk folder, on a virtual X server of the
// test's own, driven through XTEST (xdotool) and read back through its exit status and its log.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros (None, Bool) would rename its types.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const fs::path sampleFolder = LUMIVANE_SAMPLE_KIOSK;
const char* const kioskProgram = LUMIVANE_KIOSK_PROGRAM;
// Generous bounds: they only decide how long a broken build takes to fail, on a busy machine.
constexpr seconds startTimeout{90};
constexpr seconds windowTimeout{30};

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

bool Installed(const char* tool)
{
    return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
}

// Polls `done` every 50 ms until it holds or `timeout` has passed; whether it held.
bool PollUntil(const std::function<bool()>& done, Clock::duration timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done())
    {
        if (Clock::now() >= end)
            return done();
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

// A virtual X server of the test's own: the program's only client neighbour is the test, and a test
// can end the server under the program. Xvfb picks a free display number and reports it.
class XServer
{
public:
    XServer()
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
        {
            // A test run that is itself killed leaves no server behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(report[0]);
            const std::string fd = std::to_string(report[1]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                ::dup2(quiet, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(report[1]);
        std::string number;
        pollfd in{report[0], POLLIN, 0};
        const auto end = Clock::now() + seconds(30);
        while (Clock::now() < end && number.find('\n') == std::string::npos)
        {
            if (::poll(&in, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t n = ::read(report[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<size_t>(n));
        }
        ::close(report[0]);
        if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer() { End(SIGTERM); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Up() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

    // Ends the server (as a logout or a display-manager restart does) and waits for it to go.
    void End(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        if (!PollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds(10)))
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A kiosk folder in a temporary directory, with pictures taken from the sample folder.
class KioskFolder
{
public:
    KioskFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
        {
            if (c == '/')
                c = '-';
        }
        root_ = fs::temp_directory_path() / ("lumivane-kiosk-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Logs");
        fs::create_directories(root_ / "Data");
        fs::copy(sampleFolder / "Data", root_ / "Data", fs::copy_options::recursive);
        // A small window keeps the software renderer quick.
        WriteText(root_ / "Settings.txt", "2\n0\n640\n480\n30\n64\n0\n0\n16\n0\n1\n");
    }
    ~KioskFolder()
    {
        // A test may have left the folders read-only for the program.
        std::error_code error;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::permissions(root_ / "Logs", fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(root_, error);
    }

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
    // What the program printed (its console copy of the log, and anything on standard error).
    std::string Console() const { return ReadText(root_ / "console.txt"); }

private:
    fs::path root_;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How the program runs: as the test's user, or as an unprivileged one, for whom file modes hold as
// they do for a kiosk run by a normal account (a test run as root reads and writes anything).
enum class As
{
    TestUser,
    Unprivileged,
};

// The user and group "nobody" on Debian.
constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;

// Leaves the modes of `path` so that anyone may read and enter it, and write it when `writable`.
void OpenTo(const fs::path& path, bool writable)
{
    const fs::perms read = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(path, writable ? read | write : read);
}

// The program, started in a kiosk folder on one X display (or none: "" leaves every display unset).
class KioskProcess
{
public:
    KioskProcess(const KioskFolder& folder, std::string display, As as = As::TestUser)
        : folder_(folder), display_(std::move(display))
    {
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // nor a program
            if (::chdir(folder.Root().c_str()) != 0)
                ::_exit(127);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::unsetenv("SDL_VIDEODRIVER");
            if (display_.empty())
            {
                ::unsetenv("DISPLAY");
                ::unsetenv("WAYLAND_DISPLAY");
                ::unsetenv("XDG_RUNTIME_DIR"); // no default Wayland socket either
            }
            else
            {
                ::setenv("DISPLAY", display_.c_str(), 1);
            }
            const std::string out = (folder.Root() / "console.txt").string();
            if (std::freopen(out.c_str(), "w", stdout) == nullptr || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
                ::_exit(127);
            // Root gives up every privilege for good (the group first: afterwards it could not).
            if (as == As::Unprivileged && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedGroup) != 0 ||
                 ::setuid(unprivilegedUser) != 0))
            {
                std::fputs("could not become an unprivileged user\n", stdout);
                ::_exit(126);
            }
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
    KioskProcess(const KioskProcess&) = delete;
    KioskProcess& operator=(const KioskProcess&) = delete;

    // Waits until `done` holds for the log; false when the program ends first or the time runs out.
    bool WaitForLogWhere(const std::function<bool(const std::string&)>& done,
                         Clock::duration timeout = startTimeout)
    {
        PollUntil([&] { return done(folder_.Log()) || Exited(); }, timeout);
        return done(folder_.Log());
    }
    // Waits until what the program printed holds `text`; false when the program ends first or the time
    // runs out.
    bool WaitForConsole(const std::string& text, Clock::duration timeout = startTimeout)
    {
        PollUntil([&] { return CountOf(folder_.Console(), text) >= 1 || Exited(); }, timeout);
        return CountOf(folder_.Console(), text) >= 1;
    }
    // Waits until the log holds `text` `count` times.
    bool WaitForLog(const std::string& text, int count = 1, Clock::duration timeout = startTimeout)
    {
        return WaitForLogWhere([&](const std::string& log) { return CountOf(log, text) >= count; }, timeout);
    }

    bool Exited()
    {
        if (exited_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
        {
            exited_ = true;
            signalled_ = WIFSIGNALED(status);
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    // The exit status once the program has ended (128 + the signal when one ended it), or -1 when it
    // is still running after the timeout.
    int WaitForExit(Clock::duration timeout = startTimeout)
    {
        PollUntil([&] { return Exited(); }, timeout);
        return exited_ ? exitStatus_ : -1;
    }
    bool EndedBySignal() const { return signalled_; }

    void Signal(int signal) { ::kill(pid_, signal); }

    // The program's show window once it is mapped, found by its title (the only client on the test's
    // own server); nullopt after the time runs out.
    std::optional<Rect> WaitForWindow()
    {
        std::optional<Rect> found;
        PollUntil(
            [&]
            {
                found = VisibleWindow();
                return found.has_value() || Exited();
            },
            windowTimeout);
        return found;
    }

    // Puts the pointer over (x, y) of the window, so that XTEST input without a target window goes to
    // the program (without a window manager the keyboard follows the pointer). Waits until the server
    // reports the pointer there.
    bool PointAt(const Rect& window, int x, int y)
    {
        const int screenX = window.x + x;
        const int screenY = window.y + y;
        return PollUntil(
            [&]
            {
                Xdotool("mousemove " + std::to_string(screenX) + " " + std::to_string(screenY));
                const std::string where = Xdotool("getmouselocation --shell");
                return where.find("X=" + std::to_string(screenX) + "\n") != std::string::npos &&
                       where.find("Y=" + std::to_string(screenY) + "\n") != std::string::npos;
            },
            windowTimeout);
    }

    // XTEST input (key, click) to whatever is under the pointer. Its exit status is not asked: the
    // program may react and close its window before xdotool has finished.
    void Send(const std::string& actions) { Xdotool(actions); }
    // Sends `actions` every `interval` until the log holds `text`: for a target that only comes in
    // reach after a while. False when the program ends first or the time runs out.
    bool SendUntilLog(const std::string& actions, const std::string& text, Clock::duration interval,
                      Clock::duration timeout)
    {
        auto next = Clock::now();
        return WaitForLogWhere(
            [&](const std::string& log)
            {
                if (CountOf(log, text) >= 1)
                    return true;
                if (Clock::now() >= next)
                {
                    Send(actions);
                    next = Clock::now() + interval;
                }
                return false;
            },
            timeout);
    }

    // Waits until the screen around (x, y) of the window shows something other than black and has stood
    // still for a second: a picture that has arrived at its place.
    bool WaitForStillPicture(const Rect& window, int x, int y)
    {
        // The server may refuse a connection made right after another closed: a few tries.
        Display* server = nullptr;
        if (!PollUntil([&] { return (server = XOpenDisplay(display_.c_str())) != nullptr; }, seconds(5)))
            return false;
        std::vector<unsigned long> last;
        int stillSamples = 0;
        const bool still = PollUntil(
            [&]
            {
                std::vector<unsigned long> now = Patch(server, window.x + x, window.y + y);
                bool lit = false;
                for (const unsigned long pixel : now)
                    lit = lit || (pixel & 0xFFFFFFu) != 0;
                stillSamples = lit && now == last ? stillSamples + 1 : 0;
                last = std::move(now);
                std::this_thread::sleep_for(milliseconds(200)); // samples 250 ms apart
                return stillSamples >= 4 || Exited();
            },
            startTimeout);
        XCloseDisplay(server);
        return still && stillSamples >= 4;
    }

private:
    // Runs xdotool on the test's display; its output.
    std::string Xdotool(const std::string& arguments) const
    {
        const std::string command =
            "DISPLAY=" + display_ + " timeout 10 xdotool " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r"))
        {
            std::array<char, 256> buffer{};
            size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                out.append(buffer.data(), n);
            ::pclose(pipe);
        }
        return out;
    }

    std::optional<Rect> VisibleWindow()
    {
        const std::string ids = Xdotool("search --onlyvisible --name '^Lumivane Kiosk$'");
        if (ids.empty())
            return std::nullopt;
        windowId_ = std::stol(ids);
        const std::string shell = Xdotool("getwindowgeometry --shell " + std::to_string(windowId_));
        Rect r;
        const auto field = [&](const char* name, int& value)
        {
            const size_t at = shell.find(std::string(name) + "=");
            if (at == std::string::npos)
                return false;
            value = std::atoi(shell.c_str() + at + std::string(name).size() + 1);
            return true;
        };
        if (!field("X", r.x) || !field("Y", r.y) || !field("WIDTH", r.width) || !field("HEIGHT", r.height) ||
            r.width <= 0 || r.height <= 0)
            return std::nullopt;
        return r;
    }

    // A 5 x 5 patch of the screen, centred on (x, y).
    static std::vector<unsigned long> Patch(Display* server, int x, int y)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(server, DefaultRootWindow(server), x - 2, y - 2, 5, 5, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int py = 0; py < 5; ++py)
        {
            for (int px = 0; px < 5; ++px)
                pixels.push_back(XGetPixel(image, px, py));
        }
        XDestroyImage(image);
        return pixels;
    }

    const KioskFolder& folder_;
    std::string display_;
    pid_t pid_ = -1;
    long windowId_ = 0;
    bool exited_ = false;
    bool signalled_ = false;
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

std::string LastLine(const std::string& log)
{
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Each test has a virtual X server of its own.
class KioskProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Installed("Xvfb") || !Installed("xdotool"))
            GTEST_SKIP() << "needs Xvfb and xdotool (tools/install-deps)";
        ASSERT_TRUE(x.Up()) << "Xvfb did not report a display";
    }

    XServer x;
};

TEST_F(KioskProgram, StartsInOrderSwitchesSetsAndEndsOnTerminate)
{
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog("- Loading set display for: Second")) << k.Log() << k.Console();
    // A terminate request while a folder loads ends the program at once; wait for the show instead.
    ASSERT_TRUE(p.WaitForLog(" - Set Load Complete", 2)) << k.Log() << k.Console();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();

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

TEST_F(KioskProgram, MissingToolSetEndsWithTheFatalLineAndFailure)
{
    KioskFolder k;
    KioskProcess p(k, x.Name());
    EXPECT_EQ(p.WaitForExit(), 1) << k.Console();
    EXPECT_NE(k.Log().find("Tool set has no target sets. Please give tool set a start point."),
              std::string::npos)
        << k.Log();
}

TEST_F(KioskProgram, PreviewRunShowsThePreviewSetOnceAndDeletesIt)
{
    KioskFolder k;
    MakeShowFolder(k);
    k.Write("preview.set", "Tiles\n\n8\n0\n\n0\n");
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    EXPECT_FALSE(fs::exists(k.Root() / "preview.set"));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();
    const std::string log = k.Log();
    EXPECT_NE(log.find("************* Preview Set *************"), std::string::npos);
    EXPECT_NE(log.find("- Loading set display for: preview"), std::string::npos) << log;
    // No menus and no tool set in a preview run.
    EXPECT_EQ(log.find("Loading Menus"), std::string::npos);
    EXPECT_EQ(log.find("Loading Tools..."), std::string::npos);
}

// The kiosk run by a normal account, with a preview file it may not read: the normal run, and a line.
TEST_F(KioskProgram, AnUnreadablePreviewGivesTheNormalRunAndSaysSo)
{
    KioskFolder k;
    MakeShowFolder(k);
    k.Write("preview.set", "Tiles\n\n8\n0\n\n0\n");
    fs::permissions(k.Root() / "preview.set", fs::perms::none);
    OpenTo(k.Root() / "Logs", true);
    KioskProcess p(k, x.Name(), As::Unprivileged);
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();
    const std::string log = k.Log();
    EXPECT_EQ(CountOf(log, "kB ::: Preview set preview.set cannot be read; starting the normal run\r\n"), 1)
        << log;
    EXPECT_EQ(log.find("************* Preview Set *************"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading Tools..."), std::string::npos) << log;
    EXPECT_NE(log.find("- Loading set display for: First"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(k.Root() / "preview.set"));
}

// A read-only kiosk folder: the preview runs, stays for the next start, and the log says why.
TEST_F(KioskProgram, APreviewThatCannotBeDeletedRunsAndSaysWhy)
{
    KioskFolder k;
    MakeShowFolder(k);
    k.Write("preview.set", "Tiles\n\n8\n0\n\n0\n");
    k.Write("console.txt", ""); // made while the folder can still be written
    OpenTo(k.Root() / "console.txt", true);
    OpenTo(k.Root() / "Logs", true);
    OpenTo(k.Root(), false);
    KioskProcess p(k, x.Name(), As::Unprivileged);
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();
    const std::string log = k.Log();
    EXPECT_NE(log.find("- Loading set display for: preview"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "kB ::: Preview set preview.set cannot be deleted (Permission denied); the next "
                           "start shows it again\r\n"),
              1)
        << log;
    EXPECT_TRUE(fs::exists(k.Root() / "preview.set"));
}

// A log folder the kiosk may not write: the show runs, and the console says once where the log is not.
TEST_F(KioskProgram, ALogFolderThatCannotBeWrittenIsSaidOnceOnTheConsole)
{
    KioskFolder k;
    MakeShowFolder(k);
    OpenTo(k.Root() / "Logs", false);
    KioskProcess p(k, x.Name(), As::Unprivileged);
    ASSERT_TRUE(p.WaitForConsole("kB ::: Starting run...")) << k.Console();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();
    const std::string console = k.Console();
    EXPECT_EQ(CountOf(console, "Cannot open the log file \"Logs/"), 1) << console;
    EXPECT_EQ(CountOf(console, "\" (Permission denied); logging to the console only\n"), 1) << console;
    EXPECT_EQ(k.Log(), "") << "no log file";
}

TEST_F(KioskProgram, CtrlQThroughTheDisplayEndsAtOnceWithTheLogComplete)
{
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    const std::optional<Rect> window = p.WaitForWindow();
    ASSERT_TRUE(window) << "the show window never appeared\n" << k.Console();
    ASSERT_TRUE(p.PointAt(*window, window->width / 2, window->height / 2))
        << "the pointer did not get over the show window";
    p.Send("key ctrl+q");
    EXPECT_EQ(p.WaitForExit(seconds(30)), 0) << "Ctrl+Q did not end the program\n" << k.Console();
    const std::string log = k.Log();
    EXPECT_NE(log.find("Starting run...\r\n"), std::string::npos) << log;
    // Ended at once: no teardown.
    EXPECT_EQ(log.find("killing cameras"), std::string::npos) << log;
}

TEST_F(KioskProgram, AClickOnAPictureIsHandledOnce)
{
    KioskFolder k;
    // One square picture that the kiosk opens by itself and keeps open: an open picture stands left of
    // the centre, at a known place in front of the camera (its centre 0.35 half-widths left of the middle).
    k.Write("Settings.txt", "2\n0\n640\n480\n30\n64\n0\n0\n16\n600\n1\n");
    k.CopyPool("Tiles", "Tiles");
    k.Write("Tools.set", "\n\n\n0\nOne\n0\n");
    k.Write("Sets/One.set", "Pictures/Tiles/tiles-1.jpg\n\n1\n0\n\n0\n");
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    const std::optional<Rect> window = p.WaitForWindow();
    ASSERT_TRUE(window) << "the show window never appeared\n" << k.Console();
    const int pictureX = window->width * 208 / 640;
    const int pictureY = window->height / 2;
    ASSERT_TRUE(p.WaitForStillPicture(*window, pictureX, pictureY))
        << "the opened picture never came to rest at its place\n"
        << k.Log();
    ASSERT_TRUE(p.PointAt(*window, pictureX, pictureY)) << "the pointer did not get over the picture";
    p.Send("click 1");
    ASSERT_TRUE(p.WaitForLog("Touched Pictures/Tiles/tiles-1.jpg", 1, seconds(30))) << k.Log();
    // A second handling of the same touch would come within a frame or two. This pause can only make
    // the check weaker on a slow machine, never fail it.
    std::this_thread::sleep_for(milliseconds(500));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Console();
    EXPECT_EQ(CountOf(k.Log(), "Touched Pictures/Tiles/tiles-1.jpg"), 1) << k.Log();
}

// Every set load the log shows as begun has completed.
bool LoadsSettled(const std::string& log)
{
    return CountOf(log, " - Set Load Complete") == CountOf(log, "- Loading set display for: ");
}

TEST_F(KioskProgram, TheShowButtonReturnsAfterTheSetFollowsItself)
{
    KioskFolder k;
    k.CopyPool("Tiles", "Tiles");
    k.CopyPool("Seaside", "Sea");
    k.CopyMenu("Galleries");
    // A follows itself after a second; the menu's first picture switches to B, which only the menu names.
    k.Write("Tools.set", "\n\n\n0\nA\n0\n");
    k.Write("Sets/A.set", "Tiles\n\n1\n1\nA\n0\n");
    k.Write("Sets/B.set", "Sea\n\n2\n0\n\n0\n");
    k.Write("Menus/Galleries/Triggers.vnt", "1-mountains.jpg\nB\n");
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog(" - Set Load Complete")) << k.Log() << k.Console();

    // From its next load on, A keeps its shape for good, so the show waits for the visitor. The time is
    // moved on as well, so the change is seen at any clock resolution.
    k.Write("Sets/A.set", "Tiles\n\n1\n0\nA\n0\n");
    const fs::path setFile = k.Root() / "Sets" / "A.set";
    fs::last_write_time(setFile, fs::last_write_time(setFile) + seconds(10));
    // The load that reads the new file has completed.
    ASSERT_TRUE(p.WaitForLogWhere([](const std::string& log)
                                  { return CountOf(log, "Reloading A set data") == 1 && LoadsSettled(log); }))
        << k.Log();
    ASSERT_GE(CountOf(k.Log(), "- Loading set display for: A"), 2) << "A followed itself";

    // The show-menus button and, with the column shown, the first menu's picture are both centred 30
    // pixels from the window's left and top edges.
    const std::optional<Rect> window = p.WaitForWindow();
    ASSERT_TRUE(window) << "the show window never appeared\n" << k.Console();
    ASSERT_TRUE(p.PointAt(*window, 30, 30)) << "the pointer did not get over the show button";
    // The show button fades back in; a click on it slides the column in, and once the button has faded
    // away the same spot is the menu picture, whose trigger switches to B. Without the button the
    // column stays out and no click there ever reaches the menu. The clicks are spaced so that each
    // one meets what the one before brought.
    EXPECT_TRUE(p.SendUntilLog("click 1", "Menu item 1-mountains.jpg triggered switch to B",
                               milliseconds(400), seconds(60)))
        << k.Log();
    // A terminate request while pictures load ends the program at once: wait for B to be on show.
    EXPECT_TRUE(
        p.WaitForLogWhere([](const std::string& log)
                          { return CountOf(log, "- Loading set display for: B") == 1 && LoadsSettled(log); }))
        << k.Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(), 0) << k.Log() << k.Console();
}

// The X server ends under a running show (a logout, a display-manager restart), politely or not.
class KioskLostDisplay : public KioskProgram, public ::testing::WithParamInterface<int>
{
};

TEST_P(KioskLostDisplay, EndsWithFailureAndTheLineAtOnce)
{
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k, x.Name());
    ASSERT_TRUE(p.WaitForLog("Starting run...")) << k.Log() << k.Console();
    ASSERT_TRUE(p.WaitForWindow()) << "the show window never appeared\n" << k.Console();
    x.End(GetParam());
    const int status = p.WaitForExit(seconds(2));
    ASSERT_NE(status, -1) << "still running 2 s after the display went\n" << k.Log();
    EXPECT_FALSE(p.EndedBySignal()) << "ended by signal " << status - 128 << "\n" << k.Console();
    EXPECT_EQ(status, 1) << k.Console();
    EXPECT_TRUE(LastLine(k.Log()).ends_with("kB ::: Lost the display")) << k.Log();
    EXPECT_EQ(CountOf(k.Log(), "Lost the display"), 1) << k.Log();
}

INSTANTIATE_TEST_SUITE_P(ServerEnds, KioskLostDisplay, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == SIGTERM ? std::string("Terminated")
                                                           : std::string("Killed");
                         });

TEST_F(KioskProgram, WithoutADisplayEndsWithFailureAndTheLine)
{
    KioskFolder k;
    MakeShowFolder(k);
    KioskProcess p(k, "");
    EXPECT_EQ(p.WaitForExit(), 1) << "the kiosk ran without a display\n" << k.Log() << k.Console();
    EXPECT_FALSE(p.EndedBySignal());
    EXPECT_EQ(CountOf(k.Log(), "Could not open a 3D display (OpenGL 3.3 is needed)"), 1) << k.Log();
    // Nothing was shown, so no set was loaded.
    EXPECT_EQ(k.Log().find("Starting run..."), std::string::npos) << k.Log();
}

} // namespace
