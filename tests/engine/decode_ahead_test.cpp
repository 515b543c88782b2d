// Loads with pictures decoded ahead on worker threads: the same pictures in the same order and the same
// log as a load on the show thread alone; Esc, terminate and a decoder that never returns leave nothing
// running; progress frames are paced by the display.
#include "engine/decode_ahead.h"
#include "engine/globals.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "engine/set.h"
#include "platform/scene/display.h"
#include "platform/scene/sprite.h"
#include "platform/system/events.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "tests/engine/set_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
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
        return [s = shared](const std::string& path, int32_t limit, const DecodeAdmission& admit)
        {
            if (path.find("slow") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            DecodedPicture decoded = DecodePictureFile(path, limit, admit);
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

// Waits (bounded) until every worker thread has ended.
bool WorkersEnd()
{
    for (int i = 0; i < 1000 && LiveDecodeWorkers() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return LiveDecodeWorkers() == 0;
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
        SetDecodeGiveUpMillisecs(0);
        statsOverlay = 0;
        progressShown = 0;
        ClearAppTerminateRequest();
        FlushEvents();
        ignoreList = savedIgnore_;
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

    std::vector<std::string> savedIgnore_;
};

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
    EXPECT_EQ(LiveDecodeWorkers(), 0);
}

TEST_F(DecodeAheadTest, ASetsSinglePictureFilesLoadTheSameWithAndWithoutWorkers)
{
    WriteBmp("one.bmp", 64, 64);
    WriteBytes("broken.gif", std::string(3000, 'g'));
    WriteBmp("two slow.bmp", 50, 20);
    WriteBmp("Pictures/P/p.bmp", 32, 32);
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
        auto set = std::make_shared<TImageSet>();
        set->name = "Singles";
        set->picturePath = sources;
        std::vector<std::string> log;
        {
            LogLines lines;
            set->LoadPools(0);
            log = lines.Texts();
        }
        const std::vector<std::string> names = Describe(set->sprites);
        EXPECT_EQ(names.size(), 5u); // one, p, two, one, two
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
    EXPECT_EQ(LiveDecodeWorkers(), 0);
}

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
        EXPECT_EQ(LiveDecodeWorkers(), 0);
    }
    EXPECT_EQ(decoder.Alive(), 0) << "pixmaps decoded ahead for the skipped pictures were dropped";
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
    EXPECT_EQ(list.size(), 5u) << "nothing loads after the request";
    EXPECT_EQ(LiveDecodeWorkers(), 0);
    EXPECT_GE(decoder.Made(), 5u);
    EXPECT_EQ(decoder.Alive(), 0);
}

// A decoder that never returns for pictures named "stuck" until the test opens its gate.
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

    PictureDecoder Decoder() const
    {
        return [g = gate](const std::string& path, int32_t limit, const DecodeAdmission& admit)
        {
            if (path.find("stuck") != std::string::npos)
            {
                std::unique_lock lock(g->mutex);
                ++g->stuckCalls;
                g->opened.wait(lock, [&] { return g->open; });
            }
            return DecodePictureFile(path, limit, admit);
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

// The stuck decoder in force, with a give-up time short enough for a test.
void UseStuckDecoder(const StuckDecoder& decoder, int32_t workers)
{
    SetPictureDecoder(decoder.Decoder());
    SetDecodeGiveUpMillisecs(50);
    SetDecodeWorkers(workers);
}

TEST_F(DecodeAheadTest, ADecodeThatNeverEndsIsGivenUpAndTheLoadGoesOn)
{
    WriteBmp("Pictures/G/a.bmp", 32, 32);
    WriteBmp("Pictures/G/b stuck.bmp", 32, 32);
    WriteBytes("Pictures/G/c broken.jpg", std::string(3000, 'c'));
    WriteBmp("Pictures/G/d.bmp", 32, 32);
    WriteBmp("Pictures/G/e stuck.bmp", 32, 32);
    WriteBmp("Pictures/G/f.bmp", 32, 32);
    const StuckDecoder decoder;
    UseStuckDecoder(decoder, 2);
    {
        LogLines log;
        const auto list = LoadFolderElements("Pictures/G", 0, -1);
        EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "d.bmp", "f.bmp"}));
        const std::vector<std::string> want = {
            "Rev Num: 1.00000000",
            "Gave up decoding file Pictures/G/b stuck.bmp after 50 ms, added to ignore list",
            "Failed to load FreeImage with file Pictures/G/c broken.jpg added to ignore list",
            "Gave up decoding file Pictures/G/e stuck.bmp after 50 ms, added to ignore list",
        };
        EXPECT_EQ(log.Texts(), want) << "each at its picture's turn";
    }
    EXPECT_EQ(LiveDecodeWorkers(), 2) << "the stuck workers are left to themselves";
    EXPECT_EQ(decoder.StuckCalls(), 2);

    // Given-up pictures are on the ignore list: a second load does not try them again.
    const auto again = LoadFolderElements("Pictures/G", 0, -1);
    EXPECT_EQ(again.size(), 3u);
    EXPECT_EQ(decoder.StuckCalls(), 2);

    decoder.Open();
    EXPECT_TRUE(WorkersEnd()) << "a stuck worker ends on its own once its decoder returns";
}

TEST_F(DecodeAheadTest, AStuckDecodeAfterEscIsGivenUpWithoutHoldingTheLoad)
{
    WriteBmp("Pictures/H/a.bmp", 32, 32);
    WriteBmp("Pictures/H/sub/b.bmp", 32, 32);
    WriteBmp("Pictures/H/sub/c stuck.bmp", 32, 32);
    WriteBmp("Pictures/H/z.bmp", 32, 32);
    const StuckDecoder decoder;
    UseStuckDecoder(decoder, 3);
    actAt = 2; // before b.bmp: the subfolder stops after it, c's decode may already be stuck
    action = PressEsc;
    const auto list = LoadFolderElements("Pictures/H", 0, -1);
    EXPECT_EQ(settest::Names(list), (std::vector<std::string>{"a.bmp", "b.bmp", "z.bmp"}));
    EXPECT_LE(LiveDecodeWorkers(), 1);
    decoder.Open();
    EXPECT_TRUE(WorkersEnd());
}

TEST_F(DecodeAheadTest, DecodesTooLargeToShareTheBudgetRunOneAtATime)
{
    for (int n = 0; n < 8; ++n)
        WriteBmp("Pictures/B/big" + std::to_string(n) + ".bmp", 32, 32);
    struct Count
    {
        std::mutex mutex;
        int now = 0;
        int most = 0;
    };
    auto count = std::make_shared<Count>();
    SetPictureDecoder(
        [count](const std::string& path, int32_t limit, const DecodeAdmission& admit)
        {
            // Each says it will hold a gigabyte at its peak.
            if (!admit(int64_t{1} << 30))
                return DecodedPicture{};
            {
                std::lock_guard lock(count->mutex);
                count->most = std::max(count->most, ++count->now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                std::lock_guard lock(count->mutex);
                --count->now;
            }
            return DecodePictureFile(path, limit);
        });
    SetDecodeWorkers(4);
    const auto list = LoadFolderElements("Pictures/B", 0, -1);
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(count->most, 1);
    EXPECT_EQ(LiveDecodeWorkers(), 0);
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
