// Decoding pictures ahead of the show thread on a few worker threads.
//
// The show thread owns the load; workers only run the decoder on a path of their own copy and hand a
// pixmap back through the shared state. Every list, global and log line stays on the show thread. The
// state is shared by the show thread and every worker, so a worker that has been given up (left
// detached in a decoder that does not return) still owns everything it touches.
#include "engine/decode_ahead.h"

#include "engine/log.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <thread>

namespace lumivane
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int32_t defaultGiveUpMillisecs = 10000;
constexpr int32_t mostWorkers = 64;
// Finished pixmaps waiting for the show thread and decodes in flight together stay within this many
// pixmap bytes (and within twice the worker count): memory stays within a few pixmaps of a plain load.
constexpr int64_t windowBytes = int64_t{256} << 20;
// Decodes in flight hold at most this much at their peak (full-size bitmaps of pictures that cannot be
// decoded reduced); a larger one runs alone.
constexpr int64_t decodeBytes = int64_t{256} << 20;
constexpr std::size_t idle = std::numeric_limits<std::size_t>::max();

int32_t workerSetting = -1;
int32_t giveUpMillisecs = defaultGiveUpMillisecs;
std::atomic<int32_t> liveWorkers{0};

// Never destroyed: a given-up worker may still be inside a copy of it at exit.
PictureDecoder& InstalledDecoder()
{
    static auto* decoder = new PictureDecoder;
    return *decoder;
}

int32_t DefaultWorkers()
{
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads <= 1)
        return 1;
    return static_cast<int32_t>(std::min<unsigned>(threads - 1, mostWorkers));
}

} // namespace

namespace detail
{

enum class Phase
{
    Waiting, // not started
    Running, // a worker decodes it
    Done,    // the result waits for the show thread
    GaveUp,  // ran past the give-up time; its worker was left to itself
    Dropped, // skipped by the load, or stopped; nothing kept
    Taken,   // handed to the show thread
};

struct DecodeItem
{
    std::string path;
    Phase phase = Phase::Waiting;
    bool skipped = false; // the load went past it: a result that comes in is dropped
    DecodedPicture result;
    Clock::time_point started{};
    bool waitingForRoom = false; // its decode waits for room in the budget: not yet decoding
    int64_t admitted = 0;        // bytes of the decode budget it holds
};

struct DecodeState
{
    std::mutex mutex;
    std::condition_variable work;     // workers: an item may start, decode room, or stop
    std::condition_variable finished; // show thread: a decode ended
    std::vector<DecodeItem> items;    // fixed once the workers start
    PictureDecoder decode;
    int32_t limit = 0;
    Clock::duration giveUp{};
    std::size_t window = 1;
    std::size_t next = 0;   // the next item a worker starts
    std::size_t cursor = 0; // the next item the show thread may take; the ones before are settled
    int64_t admittedBytes = 0;
    bool stopping = false;
    // By worker number.
    std::vector<std::thread> threads;
    std::vector<uint8_t> retired;       // given up (detached) or never started
    std::vector<std::size_t> runningOf; // the item it decodes, or idle
    std::size_t working = 0;            // workers that are neither retired nor gone
};

} // namespace detail

namespace
{

using detail::DecodeItem;
using detail::DecodeState;
using detail::Phase;

bool Admit(DecodeState& s, std::size_t index, std::size_t id, int64_t bytes)
{
    std::unique_lock lock(s.mutex);
    DecodeItem& item = s.items[index];
    item.waitingForRoom = true;
    s.work.wait(lock,
                [&]
                {
                    return s.stopping || s.retired[id] != 0 || item.skipped || s.admittedBytes == 0 ||
                           s.admittedBytes + bytes <= decodeBytes;
                });
    item.waitingForRoom = false;
    if (s.stopping || s.retired[id] != 0 || item.skipped)
        return false;
    s.admittedBytes += bytes;
    item.admitted = bytes;
    item.started = Clock::now(); // the wait for room is not the decode's time
    return true;
}

void ReleaseAdmission(DecodeState& s, DecodeItem& item)
{
    s.admittedBytes -= item.admitted;
    item.admitted = 0;
}

void Work(const std::shared_ptr<DecodeState> state, const std::size_t id)
{
    DecodeState& s = *state;
    {
        std::unique_lock lock(s.mutex);
        for (;;)
        {
            s.work.wait(lock,
                        [&] {
                            return s.stopping || s.retired[id] != 0 ||
                                   (s.next < s.items.size() && s.next < s.cursor + s.window);
                        });
            if (s.stopping || s.retired[id] != 0)
                break;
            const std::size_t index = s.next++;
            DecodeItem& item = s.items[index];
            if (item.phase != Phase::Waiting)
                continue;
            item.phase = Phase::Running;
            item.started = Clock::now();
            s.runningOf[id] = index;
            const std::string path = item.path; // a worker given up still owns what it reads
            lock.unlock();

            DecodedPicture result;
            try
            {
                result = s.decode(path, s.limit,
                                  [&s, index, id](int64_t bytes) { return Admit(s, index, id, bytes); });
            }
            catch (...)
            {
                result = DecodedPicture{}; // out of memory in the decoder: the picture did not load
            }

            lock.lock();
            if (s.retired[id] != 0)
            {
                // Given up while decoding: the show thread has moved on without this picture.
                lock.unlock();
                result = DecodedPicture{};
                lock.lock();
                break;
            }
            s.runningOf[id] = idle;
            ReleaseAdmission(s, item);
            if (item.skipped)
            {
                item.phase = Phase::Dropped;
                lock.unlock();
                result = DecodedPicture{};
                lock.lock();
            }
            else
            {
                item.result = std::move(result);
                item.phase = Phase::Done;
            }
            s.finished.notify_all();
            s.work.notify_all(); // decode room came free
        }
        if (s.retired[id] == 0)
            --s.working;
        s.finished.notify_all();
    }
    liveWorkers.fetch_sub(1);
}

// Starts one more worker; the lock is held. When no thread can be had, the pictures it would have
// decoded are decoded on the show thread when they are taken.
void Spawn(const std::shared_ptr<DecodeState>& state)
{
    DecodeState& s = *state;
    const std::size_t id = s.threads.size();
    try
    {
        s.retired.push_back(1);
        s.runningOf.push_back(idle);
        s.threads.emplace_back();
    }
    catch (...)
    {
        const std::size_t kept = std::min({s.threads.size(), s.retired.size(), s.runningOf.size()});
        s.threads.resize(kept);
        s.retired.resize(kept);
        s.runningOf.resize(kept);
        return;
    }
    liveWorkers.fetch_add(1);
    try
    {
        s.threads[id] = std::thread(Work, state, id);
        s.retired[id] = 0; // the worker reads it only once the lock is free
        ++s.working;
    }
    catch (...)
    {
        liveWorkers.fetch_sub(1);
    }
}

// Gives up every decode that has run past the give-up time: the worker is detached with its share
// of the state and replaced (unless the load is stopping). Paths of given-up decodes the load has
// already gone past are added to `late`. The lock is held.
void GiveUpOverdue(const std::shared_ptr<DecodeState>& state, std::vector<std::string>& late)
{
    DecodeState& s = *state;
    const Clock::time_point now = Clock::now();
    const std::size_t workers = s.threads.size();
    for (std::size_t id = 0; id < workers; ++id)
    {
        const std::size_t index = s.runningOf[id];
        if (s.retired[id] != 0 || index == idle)
            continue;
        DecodeItem& item = s.items[index];
        if (item.waitingForRoom || now - item.started < s.giveUp)
            continue;
        item.phase = Phase::GaveUp;
        ReleaseAdmission(s, item);
        if (item.skipped)
            late.push_back(item.path);
        s.retired[id] = 1;
        s.runningOf[id] = idle;
        --s.working;
        s.threads[id].detach();
        if (!s.stopping)
            Spawn(state);
        s.work.notify_all();
    }
}

// The earliest moment a running decode passes the give-up time; the lock is held.
Clock::time_point NextGiveUp(const DecodeState& s)
{
    Clock::time_point earliest = Clock::time_point::max();
    for (std::size_t id = 0; id < s.threads.size(); ++id)
    {
        if (s.retired[id] == 0 && s.runningOf[id] != idle && !s.items[s.runningOf[id]].waitingForRoom)
            earliest = std::min(earliest, s.items[s.runningOf[id]].started + s.giveUp);
    }
    return earliest;
}

// The load went past the item: nothing of it is kept; the lock is held.
void Skip(DecodeItem& item, std::vector<DecodedPicture>& dropped, std::vector<std::string>& late)
{
    switch (item.phase)
    {
    case Phase::Waiting:
        item.phase = Phase::Dropped;
        break;
    case Phase::Running:
        item.skipped = true;
        break;
    case Phase::Done:
        dropped.push_back(std::move(item.result));
        item.phase = Phase::Dropped;
        break;
    case Phase::GaveUp:
        late.push_back(item.path);
        item.phase = Phase::Dropped;
        break;
    case Phase::Dropped:
    case Phase::Taken:
        break;
    }
    item.skipped = true;
}

void Wait(DecodeState& s, std::unique_lock<std::mutex>& lock, std::condition_variable& cv)
{
    const Clock::time_point deadline = NextGiveUp(s);
    if (deadline == Clock::time_point::max())
        cv.wait(lock);
    else
        cv.wait_until(lock, deadline);
}

// A picture whose decode was given up joins the ignore list, so it is never tried again.
void ReportGivenUp(const std::string& path)
{
    LogMessage("Gave up decoding file " + path + " after " + std::to_string(giveUpMillisecs) +
                   " ms, added to ignore list",
               1);
    if (!IsIgnoredPicture(path))
        ignoreList.push_back(path);
}

enum class Taken
{
    NotPlanned, // decode it here
    Decoded,
    GaveUp,
};

Taken TakeDecoded(const std::shared_ptr<DecodeState>& state, const std::string& path, DecodedPicture& out,
                  std::vector<std::string>& late, std::vector<DecodedPicture>& dropped)
{
    DecodeState& s = *state;
    std::unique_lock lock(s.mutex);
    std::size_t at = s.cursor;
    while (at < s.items.size() && s.items[at].path != path)
        ++at;
    if (at == s.items.size())
        return Taken::NotPlanned;
    for (std::size_t k = s.cursor; k < at; ++k)
        Skip(s.items[k], dropped, late);
    s.cursor = at;
    s.next = std::max(s.next, at);
    s.work.notify_all();

    DecodeItem& item = s.items[at];
    for (;;)
    {
        GiveUpOverdue(state, late);
        if (item.phase == Phase::Done || item.phase == Phase::GaveUp || item.phase == Phase::Dropped ||
            (item.phase == Phase::Waiting && s.working == 0))
            break;
        Wait(s, lock, s.finished);
    }
    Taken taken = Taken::NotPlanned;
    if (item.phase == Phase::Done)
    {
        out = std::move(item.result);
        taken = Taken::Decoded;
    }
    else if (item.phase == Phase::GaveUp)
    {
        taken = Taken::GaveUp;
    }
    item.phase = Phase::Taken;
    s.cursor = at + 1;
    s.next = std::max(s.next, s.cursor);
    s.work.notify_all();
    return taken;
}

} // namespace

void SetDecodeWorkers(int32_t workers)
{
    workerSetting = workers < 0 ? -1 : std::min(workers, mostWorkers);
}

int32_t DecodeWorkers()
{
    return workerSetting < 0 ? DefaultWorkers() : workerSetting;
}

void SetDecodeGiveUpMillisecs(int32_t ms)
{
    giveUpMillisecs = ms < 1 ? defaultGiveUpMillisecs : ms;
}

void SetPictureDecoder(PictureDecoder decoder)
{
    InstalledDecoder() = std::move(decoder);
}

int32_t LiveDecodeWorkers()
{
    return liveWorkers.load();
}

DecodeAhead::DecodeAhead(std::vector<std::string> paths, int32_t level) : level_(level)
{
    const int32_t workers = DecodeWorkers();
    if (workers <= 0 || paths.empty())
        return;
    // The state is bookkeeping of the load, not one of the show's objects: it stays out of the
    // allocated-memory figure, so the figure reads as with a plain load.
    const UncountedAllocations bookkeeping;
    auto state = std::make_shared<DecodeState>();
    state->items.reserve(paths.size());
    for (std::string& path : paths)
    {
        if (IsIgnoredPicture(path))
            continue;
        state->items.emplace_back();
        state->items.back().path = std::move(path);
    }
    if (state->items.empty())
        return;
    const PictureDecoder& installed = InstalledDecoder();
    if (installed)
        state->decode = installed;
    else
        state->decode = [](const std::string& path, int32_t limit, const DecodeAdmission& admit)
        { return DecodePictureFile(path, limit, admit); };
    state->limit = TextureSizeForDetail(DetailToLevel(static_cast<float>(level)));
    state->giveUp = std::chrono::milliseconds(giveUpMillisecs);
    const auto count = static_cast<std::size_t>(std::min<int64_t>(workers, std::ssize(state->items)));
    const int64_t pixmapBytes = int64_t{state->limit} * state->limit * 4;
    state->window = static_cast<std::size_t>(
        std::clamp<int64_t>(windowBytes / pixmapBytes, 1, 2 * static_cast<int64_t>(count)));
    std::lock_guard lock(state->mutex);
    for (std::size_t i = 0; i < count; ++i)
        Spawn(state);
    state_ = std::move(state);
}

DecodeAhead::~DecodeAhead()
{
    Stop();
}

TPixmap DecodeAhead::LoadPicturePixmap(const std::string& path)
{
    if (IsIgnoredPicture(path))
        return nullptr;
    Taken taken = Taken::NotPlanned;
    DecodedPicture decoded;
    std::vector<std::string> late;
    if (state_)
    {
        const UncountedAllocations bookkeeping;
        std::vector<DecodedPicture> dropped; // released after the lock
        taken = TakeDecoded(state_, path, decoded, late, dropped);
    }
    for (const std::string& skipped : late)
        ReportGivenUp(skipped);
    switch (taken)
    {
    case Taken::Decoded:
        return AcceptDecodedPicture(path, std::move(decoded));
    case Taken::GaveUp:
        ReportGivenUp(path);
        return nullptr;
    case Taken::NotPlanned:
        break;
    }
    return lumivane::LoadPicturePixmap(path, static_cast<float>(level_));
}

void DecodeAhead::Stop()
{
    if (!state_)
        return;
    std::vector<std::string> late;
    {
        const UncountedAllocations bookkeeping;
        const std::shared_ptr<DecodeState> state = std::move(state_);
        DecodeState& s = *state;
        std::vector<DecodedPicture> dropped;
        std::vector<std::thread> joining;
        {
            std::unique_lock lock(s.mutex);
            s.stopping = true;
            for (DecodeItem& item : s.items)
            {
                if (item.phase == Phase::Done)
                {
                    dropped.push_back(std::move(item.result));
                    item.phase = Phase::Dropped;
                }
                else if (item.phase == Phase::GaveUp)
                {
                    late.push_back(item.path); // its turn never came
                    item.phase = Phase::Dropped;
                }
                item.skipped = true;
            }
            s.work.notify_all();
            // The decodes in flight end (their results are dropped) or run past the give-up time.
            for (;;)
            {
                GiveUpOverdue(state, late);
                bool running = false;
                for (std::size_t id = 0; id < s.threads.size(); ++id)
                    running = running || (s.retired[id] == 0 && s.runningOf[id] != idle);
                if (!running)
                    break;
                Wait(s, lock, s.finished);
            }
            for (std::size_t id = 0; id < s.threads.size(); ++id)
            {
                if (s.retired[id] == 0 && s.threads[id].joinable())
                    joining.push_back(std::move(s.threads[id]));
            }
        }
        for (std::thread& thread : joining)
            thread.join();
    }
    for (const std::string& path : late)
        ReportGivenUp(path);
}

} // namespace lumivane
