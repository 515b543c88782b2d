// Loads with pictures decoded ahead on worker threads: the same pictures in the same order and the same
// log as a load on the show thread alone; the worker count from the CPUs the process may use; decodes
// given up by their own CPU time (or, blocked, by wall-clock time) and cancelled so their threads end;
// one memory budget for the process; Esc, terminate and unplanned paths answered while the display goes
// on; and a stress run of loads, skips and Esc that leaves nothing running.
#include "engine/decode_ahead.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "engine/set.h"
#include "platform/scene/display.h"
#include "platform/scene/sprite.h"
#include "platform/system/cpus.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumivane
{
namespace
{

using settest::LogLines;
using settest::WriteBmp;
namespace fs = std::filesystem;

// Long enough for anything these tests wait for to happen many times over: only a hang reaches it.
constexpr int32_t hangMillisecs = 20000;

// What a load gave: the log's texts and each element's name, texture bytes, aspect and stack child.
struct LoadRecord
{
    std::vector<std::string> log;
    std::vector<std::string> elements;
    std::vector<std::string> ignored;
};

std::string Describe(const TElement& e)
{
    const auto child = e.childElement.lock();
    return EntityName(e.sprite) + " " + std::to_string(e.vramsize) + " " +
           std::to_string(SpriteScaleX(e.sprite)) + "x" + std::to_string(SpriteScaleY(e.sprite)) +
           (child ? " -> " + EntityName(child->sprite) : "");
}

std::vector<std::string> Describe(const std::vector<std::shared_ptr<TElement>>& list)
{
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(Describe(*e));
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    if (fs::path(path).has_parent_path())
        fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A BMP whose header declares width x height over a small body: refused before decoding.
void WriteHugeDeclaringBmp(const std::string& path, uint32_t width, uint32_t height)
{
    WriteBmp(path, 40, 40);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto put32 = [&](std::streamoff at, uint32_t v)
    {
        file.seekp(at);
        for (int i = 0; i < 4; ++i)
            file.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(18, width);
    put32(22, height);
}

bool Has(const std::string& path, const char* word)
{
    return fs::path(path).filename().string().find(word) != std::string::npos;
}

// The thread's own CPU time.
std::chrono::nanoseconds ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Uses CPU until `cancel` is set or `most` of CPU time has gone; true when cancelled.
bool SpinUntilCancelled(const std::stop_token& cancel, std::chrono::nanoseconds most)
{
    const auto start = ThreadCpu();
    while (!cancel.stop_requested())
    {
        if (ThreadCpu() - start >= most)
            return false;
    }
    return true;
}

// Blocks without using CPU until `cancel` is set (a read hung in the kernel that the reader can still
// give up).
void BlockUntilCancelled(const std::stop_token& cancel)
{
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, cancel, [] { return false; });
}

// A pixmap-recording decoder: the real decode, with each pixmap it made remembered (weakly), and a
// delay for pictures whose name says "slow", so workers finish out of order.
struct RecordingDecoder
{
    struct Shared
    {
        std::mutex mutex;
        std::vector<std::weak_ptr<PixmapData>> made;
        std::vector<std::string> asked;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    PictureDecoder Decoder() const
    {
        return [s = shared](const std::string& path, int32_t limit, const DecodeAdmission& admit,
                            const std::stop_token& cancel)
        {
            if (Has(path, "slow"))
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            DecodedPicture decoded = DecodePictureFile(path, limit, admit, cancel);
            std::lock_guard lock(s->mutex);
            s->asked.push_back(path);
            if (decoded.pixmap)
                s->made.push_back(decoded.pixmap);
            return decoded;
        };
    }
    int Alive() const
    {
        std::lock_guard lock(shared->mutex);
        int alive = 0;
        for (const auto& w : shared->made)
            alive += w.expired() ? 0 : 1;
        return alive;
    }
    std::size_t Made() const
    {
        std::lock_guard lock(shared->mutex);
        return shared->made.size();
    }
};

// A decoder that never returns for pictures named "stuck" until the test opens its gate, whatever its
// cancellation says: the one kind of decode that is left to itself.
struct StuckDecoder
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int stuckCalls = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    int64_t statedBytes = 0; // what a stuck decode says it holds before it sticks

    PictureDecoder Decoder() const
    {
        return [g = gate, bytes = statedBytes](const std::string& path, int32_t limit,
                                               const DecodeAdmission& admit, const std::stop_token& cancel)
        {
            if (Has(path, "stuck"))
            {
                if (bytes > 0 && !admit(bytes))
                    return DecodedPicture{};
                std::unique_lock lock(g->mutex);
                ++g->stuckCalls;
                g->opened.wait(lock, [&] { return g->open; });
                return DecodedPicture{};
            }
            return DecodePictureFile(path, limit, admit, cancel);
        };
    }
    void Open() const
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
    }
    int StuckCalls() const
    {
        std::lock_guard lock(gate->mutex);
        return gate->stuckCalls;
    }
};

// Flips counted on the show thread; at flip `actAt` the action runs (an Esc, a terminate request).
int flips = 0;
int actAt = -1;
void (*action)() = nullptr;
bool CountFlip(int32_t)
{
    ++flips;
    if (flips == actAt && action != nullptr)
        action();
    return true;
}

void PressEsc()
{
    InjectKeyDown(27, 0);
    InjectKeyUp(27, 0);
}

void AskToTerminate()
{
    RequestAppTerminate();
}

// Limits short enough for a test: `cpuMs` of CPU time, no growth with the stated bytes, `wallMs` of
// wall-clock time.
DecodeLimits TestLimits(int32_t cpuMs, int32_t wallMs, int32_t perMiB = 0)
{
    DecodeLimits limits;
    limits.cpuMillisecs = cpuMs;
    limits.cpuMillisecsPerMiB = perMiB;
    limits.wallMillisecs = wallMs;
    return limits;
}

class DecodeAheadTest : public settest::SetTest
{
protected:
    void SetUp() override
    {
        SetTest::SetUp();
        savedIgnore_ = ignoreList;
        ignoreList.clear();
        progressShown = 1; // no fade-in: these tests are about loading
        flips = 0;
        actAt = -1;
        action = nullptr;
        SetFlipHook(CountFlip);
    }
    void TearDown() override
    {
        SetFlipHook(nullptr);
        SetPictureDecoder({});
        SetDecodeWorkers(-1);
        SetDecodeLimits({});
        SetProgressPacing(true);
        SetCpuSources(std::nullopt);
        statsOverlay = 0;
        progressShown = 0;
        ClearAppTerminateRequest();
        FlushEvents();
        ignoreList = savedIgnore_;
        EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs)) << "a worker outlived its test";
        EXPECT_EQ(ClaimedDecodeBytes(), 0) << "the budget holds bytes of nothing";
        SetTest::TearDown();
    }

    // The mixed pool "Mixed": good pictures of several sizes and aspects (some slow to decode), broken
    // ones, one declaring too many pixels, one too large to be a picture, a subfolder, and a links file
    // with a missing partner.
    static void MakeMixedPool()
    {
        WriteBmp("Pictures/Mixed/a.bmp", 64, 32);
        WriteBytes("Pictures/Mixed/b broken.jpg", std::string(3000, 'x'));
        WriteBmp("Pictures/Mixed/c slow.bmp", 30, 50);
        WriteHugeDeclaringBmp("Pictures/Mixed/d huge.bmp", 30000, 30000);
        WriteBmp("Pictures/Mixed/e.bmp", 100, 60);
        WriteBytes("Pictures/Mixed/f notes.txt", std::string(4000, 'n'));
        WriteBmp("Pictures/Mixed/sub/g slow.bmp", 33, 33);
        WriteBytes("Pictures/Mixed/sub/h broken.png", std::string(5000, '\x7f'));
        WriteBmp("Pictures/Mixed/sub/i.bmp", 40, 90);
        WriteBmp("Pictures/Mixed/too big.bmp", 32, 32);
        fs::resize_file("Pictures/Mixed/too big.bmp", 10485760);
        for (int n = 0; n < 12; ++n)
            WriteBmp("Pictures/Mixed/z" + std::to_string(10 + n) + (n % 3 == 0 ? " slow" : "") + ".bmp",
                     20 + n * 7, 48, static_cast<uint8_t>(n * 20));
        settest::WriteText("Pictures/Mixed/links.vnl",
                           "a.bmp\ne.bmp\nc slow.bmp\nnobody.bmp\nmissing.bmp\ni.bmp\ni.bmp\nz12.bmp\n");
    }

    LoadRecord LoadPool(int workers)
    {
        SetDecodeWorkers(workers);
        ignoreList.clear();
        LoadRecord record;
        {
            LogLines log;
            const auto pool = GetPool("Mixed", -1, 0, 1);
            record.log = log.Texts();
            record.elements = Describe(pool->elements);
        }
        record.ignored = ignoreList;
        FreeAllPools();
        InitPoolModule();
        return record;
    }

    // A set whose picture sources are `sources` (separated by NUL), loaded once.
    static std::shared_ptr<TImageSet> LoadSetSources(const std::string& sources)
    {
        auto set = std::make_shared<TImageSet>();
        set->name = "Singles";
        set->picturePath = sources;
        set->LoadPools(0);
        return set;
    }

    std::vector<std::string> savedIgnore_;
};

// --- The same pictures, order and log as the show thread alone ---

TEST_F(DecodeAheadTest, APoolLoadsAndLogsTheSameWithAndWithoutWorkers)
{
    MakeMixedPool();
    RecordingDecoder decoder;
    SetPictureDecoder(decoder.Decoder());
    const LoadRecord alone = LoadPool(0);
    EXPECT_EQ(decoder.Made(), 0u) << "no workers: the show thread decodes as it goes";
    ASSERT_EQ(alone.elements.size(), 17u);
    EXPECT_EQ(alone.ignored.size(), 3u);
    EXPECT_EQ(enginetest::CountText(alone.log, "Failed to load FreeImage with file Pictures/Mixed/d huge.bmp "
                                               "added to ignore list"),
              1);
    EXPECT_EQ(alone.elements[0], "a.bmp 8192 1.000000x0.500000 -> e.bmp");
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        const LoadRecord ahead = LoadPool(workers);
        EXPECT_EQ(ahead.log, alone.log);
        EXPECT_EQ(ahead.elements, alone.elements);
        EXPECT_EQ(ahead.ignored, alone.ignored);
    }
    EXPECT_EQ(decoder.Made(), 2 * 17u) << "every picture decoded once per load, on the workers";
    EXPECT_EQ(decoder.Alive(), 0) << "no pixmap outlives its texture upload";
}

TEST_F(DecodeAheadTest, ASetsSinglePictureFilesLoadTheSameWithAndWithoutWorkers)
{
    WriteBmp("one.bmp", 64, 64);
    WriteBytes("broken.gif", std::string(3000, 'g'));
    WriteBmp("two slow.bmp", 50, 20);
    WriteBmp("Pictures/P/p.bmp", 32, 32);
    WriteBmp("Pictures/P/q slow.bmp", 40, 30);
    // The same file twice, a pool between the files, a missing file, the broken file named again
    // (silently skipped once it is on the ignore list).
    const std::string sources = std::string("one.bmp") + '\0' + "broken.gif" + '\0' + "P" + '\0' +
                                "two slow.bmp" + '\0' + '\0' + "one.bmp" + '\0' + "missing.bmp" + '\0' +
                                "broken.gif" + '\0' + "two slow.bmp" + '\0';
    std::vector<std::string> firstLog;
    std::vector<std::string> firstNames;
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        SetDecodeWorkers(workers);
        ignoreList.clear();
        std::vector<std::string> log;
        std::shared_ptr<TImageSet> set;
        {
            LogLines lines;
            set = LoadSetSources(sources);
            log = lines.Texts();
        }
        const std::vector<std::string> names = Describe(set->sprites);
        EXPECT_EQ(names.size(), 6u); // one, p, q, two, one, two
        if (workers == 0)
        {
            firstLog = log;
            firstNames = names;
        }
        else
        {
            EXPECT_EQ(log, firstLog);
            EXPECT_EQ(names, firstNames);
        }
        set->UnloadPools();
        FreeAllPools();
        InitPoolModule();
    }
}

// --- How many workers ---

TEST_F(DecodeAheadTest, WorkersAreTheUsableCpusLessOneAndAtLeastOne)
{
    struct Row
    {
        int32_t affinity;
        const char* quota; // cpu.max of the process's cgroup, or null for none
        int32_t want;
        const char* why;
    };
    const Row rows[] = {
        {15, nullptr, 14, "all 15 cores: one is the show thread's"},
        {1, nullptr, 1, "one core: still a worker, sharing it with the show thread"},
        {2, nullptr, 1, "two cores"},
        {15, "50000 100000", 1, "half a CPU"},
        {15, "250000 100000", 2, "2.5 CPUs round up to 3"},
        {200, nullptr, 64, "a very large machine: a worker count that stays sensible"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.why);
        CpuSources sources;
        sources.affinityCpus = [n = row.affinity] { return n; };
        sources.readFile = [quota = row.quota](const std::string& path) -> std::optional<std::string>
        {
            if (path == "/proc/self/cgroup")
                return std::string("0::/kiosk.service\n");
            if (path == "/sys/fs/cgroup/kiosk.service/cpu.max" && quota != nullptr)
                return std::string(quota);
            return std::nullopt;
        };
        SetCpuSources(sources);
        EXPECT_EQ(DecodeWorkers(), row.want);
    }
    SetDecodeWorkers(3);
    EXPECT_EQ(DecodeWorkers(), 3) << "a count set by hand wins";
}

// --- Giving up, by CPU time and by wall-clock time ---

// Pictures by name: "sleep" sleeps past the CPU bound without using CPU, then decodes; "spin N" says it
// holds N MiB at its peak and then uses CPU until it is cancelled.
PictureDecoder SleepOrSpinDecoder(std::shared_ptr<std::atomic<int>> cancelled)
{
    return [cancelled](const std::string& path, int32_t limit, const DecodeAdmission& admit,
                       const std::stop_token& cancel)
    {
        if (Has(path, "spin"))
        {
            const std::string name = fs::path(path).stem().string();
            const int64_t mib = std::stoll(name.substr(name.rfind(' ') + 1));
            if (!admit(mib << 20))
                return DecodedPicture{};
            if (SpinUntilCancelled(cancel, std::chrono::seconds(60)))
                ++*cancelled;
            return DecodedPicture{};
        }
        if (Has(path, "sleep"))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return DecodePictureFile(path, limit, admit, cancel);
    };
}

TEST_F(DecodeAheadTest, ADecodeIsGivenUpByItsOwnCpuTimeWithABoundThatGrowsWithItsPeak)
{
    WriteBmp("Pictures/C/a sleep.bmp", 32, 32);
    WriteBmp("Pictures/C/b spin 0.bmp", 32, 32);
    WriteBmp("Pictures/C/c spin 10.bmp", 32, 32);
    WriteBmp("Pictures/C/d.bmp", 32, 32);
    auto cancelled = std::make_shared<std::atomic<int>>(0);
    SetPictureDecoder(SleepOrSpinDecoder(cancelled));
    SetDecodeLimits(TestLimits(50, 60000, 20));
    SetDecodeWorkers(2);
    LogLines log;
    const auto list = LoadFolderElements("Pictures/C", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a sleep.bmp", "d.bmp"}))
        << "sleeping past the CPU bound is not using it";
    const std::vector<std::string> want = {
        "Rev Num: 1.00000000",
        "Gave up decoding file Pictures/C/b spin 0.bmp after 50 ms of CPU time, added to ignore list",
        "Gave up decoding file Pictures/C/c spin 10.bmp after 250 ms of CPU time, added to ignore list",
    };
    EXPECT_EQ(log.Texts(), want) << "50 ms, and 20 ms more for each MiB it said it holds";
    EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs)) << "the cancelled decodes' threads end";
    EXPECT_EQ(cancelled->load(), 2);
    EXPECT_EQ(ignoreList, (std::vector<std::string>{"Pictures/C/b spin 0.bmp", "Pictures/C/c spin 10.bmp"}));
}

TEST_F(DecodeAheadTest, ADecodeBlockedWithoutCpuIsGivenUpByWallClockTimeAndItsThreadEnds)
{
    WriteBmp("Pictures/W/a.bmp", 32, 32);
    WriteBmp("Pictures/W/b blocked.bmp", 32, 32);
    WriteBmp("Pictures/W/c.bmp", 32, 32);
    SetPictureDecoder(
        [](const std::string& path, int32_t limit, const DecodeAdmission& admit,
           const std::stop_token& cancel)
        {
            if (Has(path, "blocked"))
            {
                BlockUntilCancelled(cancel); // before its header is read: that time counts too
                return DecodedPicture{};
            }
            return DecodePictureFile(path, limit, admit, cancel);
        });
    SetDecodeLimits(TestLimits(30000, 100));
    SetDecodeWorkers(2);
    LogLines log;
    const auto list = LoadFolderElements("Pictures/W", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "c.bmp"}));
    EXPECT_EQ(
        log.Count("Gave up decoding file Pictures/W/b blocked.bmp after 100 ms of wall-clock time, added "
                  "to ignore list"),
        1);
    EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs));
}

TEST_F(DecodeAheadTest, TheWaitForBudgetRoomIsNotPartOfADecodesTime)
{
    // a holds most of the budget for a while, using CPU; b must wait for room far longer than the wall
    // bound, and is not given up for it.
    WriteBmp("Pictures/R/a busy.bmp", 32, 32);
    WriteBmp("Pictures/R/b.bmp", 32, 32);
    SetPictureDecoder(
        [](const std::string& path, int32_t limit, const DecodeAdmission& admit,
           const std::stop_token& cancel)
        {
            if (!admit(int64_t{6} << 20))
                return DecodedPicture{};
            if (Has(path, "busy"))
                SpinUntilCancelled(cancel, std::chrono::milliseconds(300));
            return DecodePictureFile(path, limit, {}, cancel);
        });
    DecodeLimits limits = TestLimits(20000, 100);
    limits.budgetBytes = int64_t{10} << 20;
    SetDecodeLimits(limits);
    SetDecodeWorkers(2);
    LogLines log;
    const auto list = LoadFolderElements("Pictures/R", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a busy.bmp", "b.bmp"}));
    EXPECT_EQ(log.CountStarting("Gave up"), 0);
}

TEST_F(DecodeAheadTest, ADecodeThatIgnoresItsCancellationIsLeftToItselfAndTheLoadGoesOn)
{
    WriteBmp("Pictures/G/a.bmp", 32, 32);
    WriteBmp("Pictures/G/b stuck.bmp", 32, 32);
    WriteBytes("Pictures/G/c broken.jpg", std::string(3000, 'c'));
    WriteBmp("Pictures/G/d.bmp", 32, 32);
    WriteBmp("Pictures/G/e stuck.bmp", 32, 32);
    WriteBmp("Pictures/G/f.bmp", 32, 32);
    StuckDecoder decoder;
    decoder.statedBytes = int64_t{3} << 20;
    SetPictureDecoder(decoder.Decoder());
    SetDecodeLimits(TestLimits(30000, 50));
    SetDecodeWorkers(2);
    {
        LogLines log;
        const auto list = LoadFolderElements("Pictures/G", 0, -1);
        EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "d.bmp", "f.bmp"}));
        const std::vector<std::string> want = {
            "Rev Num: 1.00000000",
            "Gave up decoding file Pictures/G/b stuck.bmp after 50 ms of wall-clock time, added to ignore "
            "list",
            "Failed to load FreeImage with file Pictures/G/c broken.jpg added to ignore list",
            "Gave up decoding file Pictures/G/e stuck.bmp after 50 ms of wall-clock time, added to ignore "
            "list",
        };
        EXPECT_EQ(log.Texts(), want) << "each at its picture's turn";
    }
    EXPECT_EQ(LiveDecodeWorkers(), 2) << "the stuck workers are left to themselves";
    EXPECT_EQ(decoder.StuckCalls(), 2);
    EXPECT_EQ(ClaimedDecodeBytes(), int64_t{6} << 20)
        << "a decode given up keeps its claim while it holds on";
    EXPECT_FALSE(AwaitDecodeWorkers(10)) << "so the program would leave without the libraries' teardown";

    // Given-up pictures are on the ignore list: a second load does not try them again.
    const auto again = LoadFolderElements("Pictures/G", 0, -1);
    EXPECT_EQ(again.size(), 3u);
    EXPECT_EQ(decoder.StuckCalls(), 2);

    decoder.Open();
    EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs))
        << "a stuck worker ends on its own once its decoder returns";
    EXPECT_EQ(ClaimedDecodeBytes(), 0);
}

TEST_F(DecodeAheadTest, AStuckDecodeAfterEscIsGivenUpWithoutHoldingTheLoad)
{
    WriteBmp("Pictures/H/a.bmp", 32, 32);
    WriteBmp("Pictures/H/sub/b.bmp", 32, 32);
    WriteBmp("Pictures/H/sub/c stuck.bmp", 32, 32);
    WriteBmp("Pictures/H/z.bmp", 32, 32);
    const StuckDecoder decoder;
    SetPictureDecoder(decoder.Decoder());
    SetDecodeLimits(TestLimits(30000, 50));
    SetDecodeWorkers(3);
    actAt = 2; // before b.bmp: the subfolder stops after it, c's decode may already be stuck
    action = PressEsc;
    const auto list = LoadFolderElements("Pictures/H", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "b.bmp", "z.bmp"}));
    EXPECT_LE(LiveDecodeWorkers(), 1);
    decoder.Open();
}

// --- Esc, terminate and paths no load planned ---

TEST_F(DecodeAheadTest, EscInASubfolderDropsWhatWasDecodedAheadThereAndTheFolderGoesOn)
{
    WriteBmp("Pictures/E/a.bmp", 32, 32);
    WriteBmp("Pictures/E/b.bmp", 32, 32);
    for (const char* name : {"c", "d", "e", "f", "g", "h"})
        WriteBmp(std::string("Pictures/E/sub/") + name + ".bmp", 32, 32);
    WriteBmp("Pictures/E/z.bmp", 32, 32);
    RecordingDecoder decoder;
    SetPictureDecoder(decoder.Decoder());
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        SetDecodeWorkers(workers);
        flips = 0;
        actAt = 3; // the frame drawn before c.bmp loads: sub stops after c
        action = PressEsc;
        const auto list = LoadFolderElements("Pictures/E", 0, -1);
        EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "z.bmp"}));
        EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs));
    }
    EXPECT_EQ(decoder.Alive(), 0) << "pixmaps decoded ahead for the skipped pictures were dropped";
}

// Pictures named "long" take 9 s of CPU unless cancelled; the others decode at once.
std::atomic<int> longStarted{0};
std::atomic<int> longCancelled{0};
std::atomic<int> longFinished{0};
DecodedPicture LongDecode(const std::string& path, int32_t limit, const DecodeAdmission& admit,
                          const std::stop_token& cancel)
{
    if (!Has(path, "long"))
        return DecodePictureFile(path, limit, admit, cancel);
    ++longStarted;
    if (SpinUntilCancelled(cancel, std::chrono::seconds(9)))
        ++longCancelled;
    else
        ++longFinished;
    return DecodedPicture{};
}

// Esc is pressed at the third frame after the long decode began: with one worker, the show thread is
// then waiting for it (the frame before its picture and one frame of the wait come first).
int flipsSinceLong = 0;
int flipsAtEsc = -1;
bool FlipThenEscDuringTheLongWait(int32_t)
{
    ++flips;
    if (longStarted.load() > 0 && ++flipsSinceLong == 3)
    {
        flipsAtEsc = flips;
        PressEsc();
    }
    return true;
}

TEST_F(DecodeAheadTest, EscWhileALongDecodeIsAwaitedReturnsAtOnceAndCancelsIt)
{
    WriteBmp("Pictures/L/a.bmp", 32, 32);
    WriteBmp("Pictures/L/b long.bmp", 32, 32);
    WriteBmp("Pictures/L/c long.bmp", 32, 32);
    WriteBmp("Pictures/L/d.bmp", 32, 32);
    WriteBmp("one.bmp", 32, 32);
    WriteBmp("two long.bmp", 32, 32);
    WriteBmp("three.bmp", 32, 32);
    SetPictureDecoder(LongDecode);
    SetFlipHook(FlipThenEscDuringTheLongWait);
    SetDecodeWorkers(1);
    struct Load
    {
        const char* what;
        std::vector<std::string> (*run)();
        std::vector<std::string> want;
    };
    const Load loads[] = {
        {"a folder", [] { return settest::Names(LoadFolderElements("Pictures/L", 0, -1)); }, {"a.bmp"}},
        {"a set's single picture files",
         []
         {
             const auto set =
                 LoadSetSources(std::string("one.bmp") + '\0' + "two long.bmp" + '\0' + "three.bmp");
             return settest::Names(set->sprites);
         },
         {"one.bmp"}},
    };
    for (const Load& load : loads)
    {
        SCOPED_TRACE(load.what);
        longStarted = 0;
        longCancelled = 0;
        longFinished = 0;
        flips = 0;
        flipsSinceLong = 0;
        flipsAtEsc = -1;
        EXPECT_EQ(load.run(), load.want);
        ASSERT_GE(flipsAtEsc, 0) << "frames came while the long decode was awaited";
        EXPECT_LE(flips - flipsAtEsc, 2) << "back within a frame or two of Esc";
        EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs));
        EXPECT_GE(longCancelled.load(), 1) << "the awaited decode was cancelled, not waited for";
        EXPECT_EQ(longFinished.load(), 0);
        FlushKeyStates();
    }
}

TEST_F(DecodeAheadTest, ATerminateRequestMidLoadLeavesNoThreadAndNoPixmap)
{
    for (int n = 0; n < 40; ++n)
        WriteBmp("Pictures/T/p" + std::to_string(100 + n) + (n % 5 == 0 ? " slow" : "") + ".bmp", 64, 48);
    RecordingDecoder decoder;
    SetPictureDecoder(decoder.Decoder());
    SetDecodeWorkers(4);
    actAt = 5;
    action = AskToTerminate;
    std::vector<std::shared_ptr<TElement>> list;
    LoadFolderElements("Pictures/T", 0, list, -1);
    EXPECT_EQ(settest::exitCalls, 1);
    EXPECT_EQ(settest::exitStatus, 0);
    EXPECT_LE(list.size(), 5u) << "nothing loads after the request";
    EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs));
    EXPECT_GE(decoder.Made(), list.size());
    EXPECT_EQ(decoder.Alive(), 0);
}

// At the first frame a picture appears in a subfolder the load has not listed yet (after the load
// planned its pictures); five frames after its decode stuck, the program is asked to end.
const StuckDecoder* unplannedDecoder = nullptr;
int flipsSinceStuck = 0;
bool FlipForTheUnplannedPicture(int32_t)
{
    ++flips;
    if (flips == 1)
        WriteBmp("Pictures/U/sub/new stuck.bmp", 32, 32);
    if (unplannedDecoder->StuckCalls() > 0 && ++flipsSinceStuck == 5)
        RequestAppTerminate();
    return true;
}

TEST_F(DecodeAheadTest, APathTheLoadDidNotPlanIsDecodedOnAWorkerWhileTheDisplayGoesOnAndTerminateIsAnswered)
{
    WriteBmp("Pictures/U/a.bmp", 32, 32);
    WriteBmp("Pictures/U/sub/b.bmp", 32, 32);
    const StuckDecoder decoder; // never returns for the new picture, whatever its cancellation says
    unplannedDecoder = &decoder;
    flipsSinceStuck = 0;
    SetPictureDecoder(decoder.Decoder());
    SetFlipHook(FlipForTheUnplannedPicture);
    SetDecodeWorkers(2);
    std::vector<std::shared_ptr<TElement>> list;
    LoadFolderElements("Pictures/U", 0, list, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    EXPECT_EQ(decoder.StuckCalls(), 1) << "the new picture went to a worker, not the show thread";
    EXPECT_GE(flipsSinceStuck, 5) << "frames kept coming while it was awaited";
    EXPECT_EQ(settest::exitCalls, 1) << "and the terminate request was answered";
    EXPECT_EQ(LiveDecodeWorkers(), 1) << "only the stuck decode is left";
    decoder.Open();
}

TEST_F(DecodeAheadTest, APathNotPlannedRunsUnderTheSameBoundsAndJoinsTheIgnoreList)
{
    WriteBmp("late stuck.bmp", 32, 32);
    const StuckDecoder decoder;
    SetPictureDecoder(decoder.Decoder());
    SetDecodeLimits(TestLimits(30000, 60));
    SetDecodeWorkers(2);
    LogLines log;
    {
        DecodeAhead ahead({}, -1);
        EXPECT_FALSE(ahead.LoadPicturePixmap("late stuck.bmp"));
    }
    EXPECT_EQ(
        log.Count("Gave up decoding file late stuck.bmp after 60 ms of wall-clock time, added to ignore "
                  "list"),
        1);
    EXPECT_TRUE(IsIgnoredPicture("late stuck.bmp"));
    decoder.Open();
}

// --- One budget for the process ---

// Counts decodes running at once; each says it holds `bytes` at its peak.
struct Overlap
{
    std::mutex mutex;
    int now = 0;
    int most = 0;
    int mostThreads = 0;
};

PictureDecoder OverlapDecoder(std::shared_ptr<Overlap> overlap, int64_t bytes)
{
    return [overlap, bytes](const std::string& path, int32_t limit, const DecodeAdmission& admit,
                            const std::stop_token& cancel)
    {
        const int32_t threads = LiveDecodeWorkers();
        if (!admit(bytes))
            return DecodedPicture{};
        {
            std::lock_guard lock(overlap->mutex);
            overlap->most = std::max(overlap->most, ++overlap->now);
            overlap->mostThreads = std::max(overlap->mostThreads, threads);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard lock(overlap->mutex);
            --overlap->now;
        }
        return DecodePictureFile(path, limit, {}, cancel);
    };
}

TEST_F(DecodeAheadTest, DecodesTooLargeToShareTheBudgetRunOneAtATime)
{
    for (int n = 0; n < 8; ++n)
        WriteBmp("Pictures/B/big" + std::to_string(n) + ".bmp", 32, 32);
    auto overlap = std::make_shared<Overlap>();
    SetPictureDecoder(OverlapDecoder(overlap, int64_t{1} << 30)); // a gigabyte each
    SetDecodeWorkers(4);
    const auto list = LoadFolderElements("Pictures/B", 0, -1);
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(overlap->most, 1);
}

TEST_F(DecodeAheadTest, ASetWithSingleFilesAndAPoolRunsOneDecodeAheadWithOneBudget)
{
    WriteBmp("one.bmp", 32, 32);
    WriteBmp("two.bmp", 32, 32);
    WriteBmp("three.bmp", 32, 32);
    for (int n = 0; n < 6; ++n)
        WriteBmp("Pictures/P/p" + std::to_string(n) + ".bmp", 32, 32);
    auto overlap = std::make_shared<Overlap>();
    // Each holds 60 % of the budget: two budgets would let a single file and a pool picture overlap.
    DecodeLimits limits;
    limits.budgetBytes = int64_t{100} << 20;
    SetDecodeLimits(limits);
    SetPictureDecoder(OverlapDecoder(overlap, int64_t{60} << 20));
    SetDecodeWorkers(3);
    const auto set =
        LoadSetSources(std::string("one.bmp") + '\0' + "two.bmp" + '\0' + "P" + '\0' + "three.bmp");
    EXPECT_EQ(settest::Names(set->sprites),
              (std::vector<std::string>{"one.bmp", "two.bmp", "p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp",
                                        "p4.bmp", "p5.bmp", "three.bmp"}));
    EXPECT_EQ(overlap->most, 1);
    EXPECT_LE(overlap->mostThreads, 3) << "the pool's load joined the set's: its workers, no more";
    set->UnloadPools();
    FreeAllPools();
    InitPoolModule();
}

TEST_F(DecodeAheadTest, FinishedPicturesWaitingForTheShowThreadHoldTheirPixmapsInTheBudget)
{
    // Level 0: 64 x 64 pixmaps of 16 KiB, and each decode says it holds that much. The budget holds the
    // first decode (held until the others have filled the budget) and four more, decoding or finished
    // and waiting, but not a fifth.
    constexpr int64_t pixmap = 64 * 64 * 4;
    for (int n = 0; n < 20; ++n)
        WriteBmp("Pictures/Q/p" + std::to_string(10 + n) + ".bmp", 64, 64);
    struct Seen
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool firstIn = false; // the first picture's decode holds its room
        int finished = 0;
        int finishedAhead = -1; // when the first picture's decode went on
        int64_t mostClaimed = 0;
    };
    auto seen = std::make_shared<Seen>();
    SetPictureDecoder(
        [seen](const std::string& path, int32_t limit, const DecodeAdmission& admit,
               const std::stop_token& cancel)
        {
            if (Has(path, "p10"))
            {
                if (!admit(pixmap))
                    return DecodedPicture{};
                // Held until the others fill the budget, then for a while: none may go on past it.
                std::unique_lock lock(seen->mutex);
                seen->firstIn = true;
                seen->changed.notify_all();
                seen->changed.wait_for(lock, std::chrono::milliseconds(hangMillisecs),
                                       [&] { return seen->finished >= 4; });
                seen->changed.wait_for(lock, std::chrono::milliseconds(200),
                                       [&] { return seen->finished > 4; });
                seen->finishedAhead = seen->finished;
                lock.unlock();
                return DecodePictureFile(path, limit, {}, cancel);
            }
            {
                std::unique_lock lock(seen->mutex);
                seen->changed.wait_for(lock, std::chrono::milliseconds(hangMillisecs),
                                       [&] { return seen->firstIn; });
            }
            if (!admit(pixmap))
                return DecodedPicture{};
            DecodedPicture decoded = DecodePictureFile(path, limit, {}, cancel);
            std::lock_guard lock(seen->mutex);
            ++seen->finished;
            seen->mostClaimed = std::max(seen->mostClaimed, ClaimedDecodeBytes());
            seen->changed.notify_all();
            return decoded;
        });
    DecodeLimits limits;
    limits.budgetBytes = 5 * pixmap + pixmap / 2;
    SetDecodeLimits(limits);
    SetDecodeWorkers(3);
    const auto list = LoadFolderElements("Pictures/Q", 0, 0);
    EXPECT_EQ(list.size(), 20u);
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->finishedAhead, 4) << "four pixmaps wait beside the first decode, and no more";
    EXPECT_LE(seen->mostClaimed, limits.budgetBytes + pixmap)
        << "passed only by the decode the show thread needs";
}

// --- The display while a picture is awaited ---

TEST_F(DecodeAheadTest, FramesKeepComingWhileThePictureInTurnIsAwaited)
{
    WriteBmp("Pictures/F/a.bmp", 32, 32);
    WriteBmp("Pictures/F/b gated.bmp", 32, 32);
    WriteBmp("Pictures/F/c.bmp", 32, 32);
    // b is ready only once five frames have been shown after its decode began.
    static std::atomic<int> shown{0};
    static std::atomic<int> gateAt{-1};
    shown = 0;
    gateAt = -1;
    auto openedByFrames = std::make_shared<std::atomic<bool>>(false);
    SetPictureDecoder(
        [openedByFrames](const std::string& path, int32_t limit, const DecodeAdmission& admit,
                         const std::stop_token& cancel)
        {
            if (Has(path, "gated"))
            {
                gateAt = shown.load() + 5;
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(hangMillisecs);
                while (shown.load() < gateAt.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                *openedByFrames = shown.load() >= gateAt.load();
            }
            return DecodePictureFile(path, limit, admit, cancel);
        });
    SetFlipHook(
        [](int32_t)
        {
            ++shown;
            return true;
        });
    SetDecodeWorkers(1);
    const auto list = LoadFolderElements("Pictures/F", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "b gated.bmp", "c.bmp"}));
    EXPECT_TRUE(openedByFrames->load());
}

TEST_F(DecodeAheadTest, ProgressFramesOfAFolderLoadWaitForTheDisplay)
{
    for (int n = 0; n < 12; ++n)
        WriteBmp("Pictures/F/p" + std::to_string(10 + n) + ".bmp", 32, 32);
    // Far from every other clock reading of the run, so the last frame shown is long past.
    ManualClock still(1u << 30);
    SetClockSource(&still);
    for (int overlay : {0, 1})
    {
        SCOPED_TRACE(overlay);
        statsOverlay = overlay;
        flips = 0;
        still.Advance(1000);
        const auto list = LoadFolderElements("Pictures/F", 0, -1);
        EXPECT_EQ(list.size(), 12u);
        EXPECT_EQ(flips, 1) << "the clock did not move: one frame for the whole folder";
    }
    SetClockSource(&clock);
}

// --- Stress ---

// Pictures by name: "fast" decode at once, "slow" after a moment, "stuck" use CPU until cancelled
// (past the CPU bound, so they are given up), "throws" throw, "unreadable" give nothing, "large" say
// they hold more than the whole budget. The readable ones give a small pixmap of their own, so that no
// readable decode comes near the CPU bound, however slow the machine.
constexpr int64_t stressBudget = int64_t{1} << 20;

DecodedPicture StressDecode(const std::string& path, int32_t, const DecodeAdmission& admit,
                            const std::stop_token& cancel)
{
    if (Has(path, "stuck"))
    {
        SpinUntilCancelled(cancel, std::chrono::seconds(60));
        return {};
    }
    if (Has(path, "throws"))
    {
        if (admit(4096))
            throw std::runtime_error("out of memory");
        return {};
    }
    if (!admit(Has(path, "large") ? stressBudget * 2 : 64 * 1024))
        return {};
    if (Has(path, "unreadable"))
        return {};
    if (Has(path, "slow"))
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    DecodedPicture decoded;
    decoded.pixmap = CreatePixmap(16, 16, PF_RGBA8888);
    ClearPixels(decoded.pixmap, 0xFF808080u);
    decoded.width = 16;
    decoded.height = 16;
    decoded.unreadable = false;
    return decoded;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    auto at = whole.begin();
    for (const std::string& name : part)
    {
        at = std::find(at, whole.end(), name);
        if (at == whole.end())
            return false;
        ++at;
    }
    return true;
}

TEST_F(DecodeAheadTest, ThousandsOfLoadsSkipsAndEscsEndWithNothingRunning)
{
    const std::vector<std::string> pool = {"a fast",       "b slow",     "c stuck",     "d throws",
                                           "e unreadable", "f large",    "g fast",      "sub/h fast",
                                           "sub/i stuck",  "sub/j slow", "sub/k large", "z fast"};
    for (const std::string& name : pool)
        WriteBmp("Pictures/S/" + name + ".bmp", 32, 32);
    for (const char* name : {"single fast.bmp", "single stuck.bmp", "single large.bmp", "single slow.bmp"})
        WriteBmp(name, 32, 32);
    const std::vector<std::string> poolLoads = {"a fast.bmp", "b slow.bmp", "f large.bmp", "g fast.bmp",
                                                "h fast.bmp", "j slow.bmp", "k large.bmp", "z fast.bmp"};
    std::vector<std::string> setLoads = {"single fast.bmp"};
    setLoads.insert(setLoads.end(), poolLoads.begin(), poolLoads.end());
    setLoads.insert(setLoads.end(), {"single large.bmp", "single slow.bmp"});
    const std::string setSources = std::string("single fast.bmp") + '\0' + "single stuck.bmp" + '\0' + "S" +
                                   '\0' + "single large.bmp" + '\0' + "single slow.bmp";

    SetPictureDecoder(StressDecode);
    DecodeLimits limits = TestLimits(5, 60000);
    limits.budgetBytes = stressBudget;
    SetDecodeLimits(limits);
    SetProgressPacing(false); // a frame per picture: the flip that presses Esc falls anywhere in a load
    const int32_t savedLogLevel = logLevel;
    logLevel = 0;

    // Ends the test run if the loop stops moving: a hang must fail, not wait for the test's time-out.
    struct Watchdog
    {
        std::mutex mutex;
        std::condition_variable moved;
        int cycle = 0;
        bool done = false;
    };
    auto watchdog = std::make_shared<Watchdog>();
    std::thread watching(
        [watchdog]
        {
            std::unique_lock lock(watchdog->mutex);
            while (!watchdog->done)
            {
                const int seen = watchdog->cycle;
                if (!watchdog->moved.wait_for(lock, std::chrono::milliseconds(hangMillisecs),
                                              [&] { return watchdog->done || watchdog->cycle != seen; }))
                {
                    std::fprintf(stderr, "decode stress: no progress past cycle %d\n", seen);
                    std::abort();
                }
            }
        });

    constexpr int cycles = 2000;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE(cycle);
        if (cycle % 8 == 0)
            ignoreList.clear(); // the given-up and unreadable pictures are tried again now and then
        SetDecodeWorkers(1 + cycle % 4);
        flips = 0;
        const bool esc = cycle % 3 == 0;
        actAt = esc ? 1 + cycle % 11 : -1;
        action = PressEsc;
        std::vector<std::string> names;
        const bool set = cycle % 5 == 4;
        if (set)
        {
            const auto loaded = LoadSetSources(setSources);
            names = settest::Names(loaded->sprites);
            loaded->UnloadPools();
            FreeAllPools();
            InitPoolModule();
        }
        else
        {
            names = settest::Names(LoadFolderElements("Pictures/S", 0, 0));
        }
        FlushKeyStates();
        const std::vector<std::string>& all = set ? setLoads : poolLoads;
        if (esc)
            EXPECT_TRUE(IsSubsequence(names, all));
        else
            EXPECT_EQ(names, all);
        std::lock_guard lock(watchdog->mutex);
        watchdog->cycle = cycle + 1;
        watchdog->moved.notify_all();
        if (HasFailure())
            break;
    }
    {
        std::lock_guard lock(watchdog->mutex);
        watchdog->done = true;
        watchdog->moved.notify_all();
    }
    watching.join();
    logLevel = savedLogLevel;
    EXPECT_TRUE(AwaitDecodeWorkers(hangMillisecs));
    EXPECT_EQ(ClaimedDecodeBytes(), 0);
}

TEST(DecodeAheadFigure, BlocksCrossingThreadsKeepTheFigureExact)
{
    const std::int64_t before = AllocatedBytes();
    // Made on the show thread, released on a worker: its counted bytes go.
    auto* mine = new std::vector<char>(100000);
    EXPECT_GT(AllocatedBytes(), before);
    std::thread([mine] { delete mine; }).join();
    EXPECT_EQ(AllocatedBytes(), before);
    // Made on a worker (never counted), released on the show thread: nothing is taken off.
    std::vector<char>* theirs = nullptr;
    std::thread([&theirs] { theirs = new std::vector<char>(100000); }).join();
    EXPECT_EQ(AllocatedBytes(), before);
    delete theirs;
    EXPECT_EQ(AllocatedBytes(), before);
}

} // namespace
} // namespace lumivane
