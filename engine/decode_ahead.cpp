// Decoding pictures ahead of the show thread on worker threads.
//
// The show thread owns the load; workers only run the decoder on a path of their own copy and hand a
// pixmap back through the load's state. Every list, global and log line stays on the show thread. One
// mutex guards the bookkeeping of every load, the budget and the workers: a worker changes its item and
// the budget in the same steps, and there is only ever one load in progress.
#include "engine/decode_ahead.h"

#include "engine/log.h"
#include "platform/system/cpus.h"
#include "platform/system/memory.h"

#include <malloc.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace lumivane
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int32_t mostWorkers = 64;
// How often the show thread reads the decodes' clocks and runs its wait while a picture is not ready:
// well within a display refresh.
constexpr auto pollInterval = std::chrono::milliseconds(4);
// A decode of a path the load did not plan goes ahead of every planned one in the queue for budget
// room: the show thread is waiting for it.
constexpr int64_t plannedTickets = int64_t{1} << 62;

int32_t workerSetting = -1;
DecodeLimits limits; // the show thread's; each load copies the bounds when it starts
PictureDecoder installedDecoder;

int64_t ThreadCpuNanos(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0;
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t Millisecs(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

namespace detail
{

enum class DecodePhase
{
    Waiting, // no worker has started it
    Running, // a worker decodes it
    Done,    // its pixmap waits for the show thread
    GaveUp,  // ran past its bound: cancelled, its worker left to return on its own
    Dropped, // the load went past it, or stopped; nothing kept
    Settled, // the show thread has dealt with it
};

struct DecodeWorker;

struct DecodeItem
{
    std::string path;
    int32_t limit = 0;
    uint64_t batch = 0; // the load that planned it; 0 for a path no load planned
    DecodePhase phase = DecodePhase::Waiting;
    bool unwanted = false; // the load went past it or stopped: a result that comes in is thrown away
    bool due = false;      // the show thread waits for it: it goes first for budget room
    std::stop_source cancel;
    DecodedPicture result;
    // The worker that decodes it, or the worker started for it alone.
    DecodeWorker* worker = nullptr;
    // From its start on a worker:
    Clock::time_point started{};
    Clock::duration roomWait{}; // spent waiting for budget room: not the decode's time
    bool waitingForRoom = false;
    int64_t ticket = 0;    // its place in the order of admission: the order the decodes started
    int64_t cpuStart = 0;  // its worker's CPU clock at the start, in ns
    int64_t peakBytes = 0; // what it said it holds at its peak
    bool decoding = false; // admitted, not returned and not given up (counted in Shared::decoding)
    // Budget bytes it holds: its peak while it decodes, then its pixmap until taken or dropped.
    int64_t claim = 0;
    std::string bound; // what it was given up after, in the words of the log line
};

struct DecodeWorker
{
    std::thread thread;
    DecodeItem* item = nullptr; // the item it decodes (or will: a worker started for one item)
    bool single = false;        // decodes the one item it was started for, then ends
    bool retired = false;       // given up on: ends as soon as its decoder returns
    bool awaited = false;       // the show thread joins it (and gives the memory back itself)
    bool clockKnown = false;
    clockid_t cpuClock{};
};

struct DecodeState
{
    std::list<DecodeItem> items;            // planned pictures, in the order the load reaches them
    std::list<DecodeItem>::iterator cursor; // the first the show thread has not settled
    std::list<DecodeItem>::iterator next;   // no item before it is left for a worker to start
    std::list<DecodeItem> unplanned;        // paths asked for that no load named first
    std::deque<DecodeWorker> workers;       // each thread keeps its entry to the end (a deque never moves it)
    PictureDecoder decode;                  // fixed before the first worker starts
    DecodeLimits limits;
    int32_t workerCap = 0;
    int32_t running = 0;         // its threads alive and not given up on
    Clock::time_point checked{}; // when the decodes' clocks were last read
    uint64_t batches = 0;
    bool stopping = false;
};

} // namespace detail

namespace
{

using detail::DecodeItem;
using detail::DecodePhase;
using detail::DecodeState;
using detail::DecodeWorker;

struct Shared
{
    std::mutex mutex;
    std::condition_variable work;     // idle workers: an item to start, or the stop
    std::condition_variable room;     // decodes waiting for budget room: room, a cancellation, their turn
    std::condition_variable finished; // show thread: a decode ended; AwaitDecodeWorkers: a thread ended
    int64_t budget = DecodeLimits{}.budgetBytes;
    int64_t claimed = 0;
    int32_t decoding = 0; // admitted decodes that have not returned, given-up and unwanted ones left out
    int64_t tickets = 0;
    std::vector<DecodeItem*> roomQueue; // decodes waiting for budget room
    int32_t threads = 0;
};

// Never destroyed: a decode that ignores its cancellation may still be blocked in it when the process
// ends.
Shared& TheShared()
{
    static auto* shared = new Shared;
    return *shared;
}

// The outermost load in progress; a load that starts meanwhile joins it (show thread only).
std::weak_ptr<DecodeState> inProgress;

int64_t PixmapBytes(const DecodedPicture& picture)
{
    return picture.pixmap ? int64_t{picture.pixmap->Pitch()} * picture.pixmap->Height() : 0;
}

// The decode no longer counts as one in flight (it returned, was given up or is no longer wanted).
void StopCounting(Shared& g, DecodeItem& item)
{
    if (item.decoding)
    {
        item.decoding = false;
        --g.decoding;
    }
}

void ReleaseClaim(Shared& g, DecodeItem& item)
{
    g.claimed -= item.claim;
    item.claim = 0;
    StopCounting(g, item);
}

// Whether `item` may take `bytes` of the budget now. The decode the show thread waits for goes first,
// and when it does not fit it runs once nothing else decodes (so a decode larger than the whole budget
// runs alone, and neither room held by decodes left to themselves nor pixmaps decoded ahead of it can
// stop the load: the budget is then passed by that one decode). Every other decode takes only room the
// budget has, and waits behind those that started before it and wait too, so a large decode is not
// passed over by a stream of small ones.
bool MayEnter(const Shared& g, const DecodeItem& item, int64_t bytes)
{
    const bool fits = g.claimed + bytes <= g.budget;
    if (item.due)
        return fits || g.decoding == 0;
    for (const DecodeItem* other : g.roomQueue)
    {
        if (other != &item && (other->due || other->ticket < item.ticket))
            return false;
    }
    return fits;
}

bool Admit(DecodeItem& item, int64_t bytes)
{
    Shared& g = TheShared();
    bytes = std::max<int64_t>(bytes, 0);
    std::unique_lock lock(g.mutex);
    const Clock::time_point since = Clock::now();
    item.waitingForRoom = true;
    g.roomQueue.push_back(&item);
    g.room.wait(lock, [&] { return item.cancel.stop_requested() || MayEnter(g, item, bytes); });
    std::erase(g.roomQueue, &item);
    item.waitingForRoom = false;
    item.roomWait += Clock::now() - since;
    g.room.notify_all(); // the next in line may go
    if (item.cancel.stop_requested())
        return false;
    g.claimed += bytes;
    item.claim += bytes;
    item.peakBytes += bytes;
    if (!item.decoding)
    {
        item.decoding = true;
        ++g.decoding;
    }
    return true;
}

// The first planned item no worker has taken on; the lock is held. Items are started in order, so the
// search goes on from where the last one ended.
DecodeItem* FirstWaiting(DecodeState& s)
{
    for (; s.next != s.items.end(); ++s.next)
    {
        if (s.next->phase == DecodePhase::Waiting && !s.next->unwanted && s.next->worker == nullptr)
            return &*s.next;
    }
    return nullptr;
}

void Begin(Shared& g, DecodeWorker& w, DecodeItem& item)
{
    item.phase = DecodePhase::Running;
    item.worker = &w;
    w.item = &item;
    item.started = Clock::now();
    item.roomWait = {};
    item.cpuStart = w.clockKnown ? ThreadCpuNanos(w.cpuClock) : 0;
    item.ticket = (item.batch == 0 ? 0 : plannedTickets) + ++g.tickets;
}

// The decoder returned; the lock is held. False when the result is not wanted (the caller drops it
// outside the lock).
bool Finish(Shared& g, DecodeWorker& w, DecodeItem& item, DecodedPicture& result)
{
    ReleaseClaim(g, item);
    w.item = nullptr;
    item.worker = nullptr;
    const bool keep = !w.retired && item.phase == DecodePhase::Running && !item.unwanted;
    if (keep)
    {
        item.result = std::move(result);
        item.phase = DecodePhase::Done;
        item.claim = PixmapBytes(item.result);
        g.claimed += item.claim;
    }
    else if (item.phase == DecodePhase::Running)
    {
        item.phase = DecodePhase::Dropped;
    }
    g.finished.notify_all();
    g.room.notify_all(); // budget room came free
    return keep;
}

void Work(std::shared_ptr<DecodeState> state, DecodeWorker* me)
{
    Shared& g = TheShared();
    DecodeState* const s = state.get();
    clockid_t clock{};
    const bool clockKnown = pthread_getcpuclockid(pthread_self(), &clock) == 0;
    std::unique_lock lock(g.mutex);
    me->cpuClock = clock;
    me->clockKnown = clockKnown;
    for (;;)
    {
        DecodeItem* item = nullptr;
        if (me->single)
        {
            item = me->item;
            if (item == nullptr || item->phase != DecodePhase::Waiting || item->unwanted)
                break; // dropped before it began
        }
        else
        {
            g.work.wait(lock,
                        [&] { return s->stopping || me->retired || (item = FirstWaiting(*s)) != nullptr; });
            if (s->stopping || me->retired)
                break;
        }
        Begin(g, *me, *item);
        const std::string path = item->path; // a worker given up on still owns what it reads
        const int32_t limit = item->limit;
        const std::stop_token cancel = item->cancel.get_token();
        lock.unlock();

        DecodedPicture result;
        try
        {
            result = s->decode(
                path, limit, [item](int64_t bytes) { return Admit(*item, bytes); }, cancel);
        }
        catch (...)
        {
            result = DecodedPicture{}; // out of memory in the decoder: the picture did not load
        }

        lock.lock();
        if (!Finish(g, *me, *item, result))
        {
            lock.unlock();
            result = DecodedPicture{};
            lock.lock();
        }
        if (me->single || me->retired)
            break;
    }
    if (!me->retired)
        --s->running;
    // The decodes freed their memory into malloc arenas of their own threads, where it would stay: the
    // last thread of a stopped load to end gives it back, unless the show thread waits to do it.
    const bool trim = s->stopping && s->running == 0 && !me->awaited;
    // The last owner frees the load's bookkeeping here, before the thread counts itself out: once none
    // is counted, nothing of a load runs any more.
    lock.unlock();
    state.reset();
    if (trim)
        malloc_trim(0);
    lock.lock();
    --g.threads;
    g.finished.notify_all();
    lock.unlock();
}

// Starts a worker thread, for `item` alone or (null) for the plan; the lock is held. False when no
// thread can be had.
bool Spawn(const std::shared_ptr<DecodeState>& state, DecodeItem* item)
{
    DecodeState& s = *state;
    DecodeWorker* w = nullptr;
    try
    {
        w = &s.workers.emplace_back();
    }
    catch (...)
    {
        return false;
    }
    w->single = item != nullptr;
    w->item = item;
    if (item != nullptr)
        item->worker = w;
    try
    {
        w->thread = std::thread(Work, state, w);
    }
    catch (...)
    {
        if (item != nullptr)
            item->worker = nullptr;
        s.workers.pop_back();
        return false;
    }
    ++TheShared().threads;
    ++s.running;
    if (w->single)
        w->thread.detach(); // nobody waits for it: it ends when its one decode returns
    return true;
}

int32_t PlanWorkers(const DecodeState& s)
{
    int32_t count = 0;
    for (const DecodeWorker& w : s.workers)
        count += !w.single && !w.retired ? 1 : 0;
    return count;
}

// Workers for the plan: as many as the cap allows and the pictures still ahead need; the lock is held.
void FillWorkers(const std::shared_ptr<DecodeState>& state)
{
    DecodeState& s = *state;
    int64_t ahead = 0;
    for (auto it = s.cursor; it != s.items.end(); ++it)
        ahead += it->phase == DecodePhase::Waiting || it->phase == DecodePhase::Running ? 1 : 0;
    const int64_t want = std::min<int64_t>(s.workerCap, ahead);
    for (int64_t have = PlanWorkers(s); have < want && Spawn(state, nullptr); ++have)
    {
    }
}

// A given-up decode the load has already gone past, reported when the show thread next logs.
struct Late
{
    std::string path;
    std::string bound;
};

// What a call on the show thread collected under the lock, dealt with after it.
struct Collected
{
    std::vector<Late> late;
    std::vector<DecodedPicture> dropped;
};

void GiveUp(const std::shared_ptr<DecodeState>& state, DecodeWorker& w, DecodeItem& item, std::string bound,
            Collected& out)
{
    Shared& g = TheShared();
    item.phase = DecodePhase::GaveUp;
    item.bound = std::move(bound);
    item.cancel.request_stop();
    // Its claim stays until its memory is freed; it no longer counts as decoding, so a decode that
    // ignores its cancellation cannot hold the load.
    StopCounting(g, item);
    w.retired = true;
    --state->running;
    if (w.thread.joinable())
        w.thread.detach();
    if (item.unwanted)
    {
        out.late.push_back({item.path, item.bound});
        item.phase = DecodePhase::Dropped;
    }
    if (!w.single && !state->stopping)
        FillWorkers(state);
    g.room.notify_all();
}

// Gives up every decode of the load that has passed its bound; the lock is held. The bounds are many
// milliseconds long, so the clocks (a system call each) are read once a poll interval, not at every
// decode that ends.
void GiveUpOverdue(const std::shared_ptr<DecodeState>& state, Collected& out)
{
    DecodeState& s = *state;
    const Clock::time_point now = Clock::now();
    if (now - s.checked < pollInterval)
        return;
    s.checked = now;
    // By index: giving up starts a replacement worker, which the deque takes at its end.
    for (std::size_t i = 0; i < s.workers.size(); ++i)
    {
        DecodeWorker& w = s.workers[i];
        if (w.retired || w.item == nullptr || w.item->phase != DecodePhase::Running || w.item->waitingForRoom)
            continue;
        DecodeItem& item = *w.item;
        const int64_t cpu = w.clockKnown ? (ThreadCpuNanos(w.cpuClock) - item.cpuStart) / 1000000 : 0;
        const int64_t wall = Millisecs(now - item.started - item.roomWait);
        const int64_t cpuBound =
            int64_t{s.limits.cpuMillisecs} + int64_t{s.limits.cpuMillisecsPerMiB} * (item.peakBytes >> 20);
        // A decode that waits for a CPU still gets some; one blocked in the kernel gets none.
        const int64_t wallBound = std::max<int64_t>(s.limits.wallMillisecs, cpu * 100);
        if (cpu >= cpuBound)
            GiveUp(state, w, item, std::to_string(cpuBound) + " ms of CPU time", out);
        else if (wall >= wallBound)
            GiveUp(state, w, item, std::to_string(wallBound) + " ms of wall-clock time", out);
    }
}

// The load went past the item, or stopped: nothing of it is kept; the lock is held.
void Drop(DecodeItem& item, Collected& out)
{
    Shared& g = TheShared();
    switch (item.phase)
    {
    case DecodePhase::Waiting:
        item.phase = DecodePhase::Dropped;
        break;
    case DecodePhase::Running:
        // Its worker ends it and drops what it made. Its claim stays until then, but it holds back no
        // other decode meanwhile, not even if it ignores its cancellation.
        item.cancel.request_stop();
        StopCounting(g, item);
        g.room.notify_all();
        break;
    case DecodePhase::Done:
        out.dropped.push_back(std::move(item.result));
        ReleaseClaim(g, item);
        g.room.notify_all();
        item.phase = DecodePhase::Dropped;
        break;
    case DecodePhase::GaveUp:
        out.late.push_back({item.path, item.bound}); // its turn never came: reported now
        item.phase = DecodePhase::Dropped;
        break;
    case DecodePhase::Dropped:
    case DecodePhase::Settled:
        break;
    }
    item.unwanted = true;
}

enum class Outcome
{
    Decoded,
    GaveUp,
    Stopped,  // the wait said to stop
    NoWorker, // no thread could be had: the show thread decodes it
};

// Whether some worker of the plan will come to a waiting item: one that is free or decoding, rather than
// waiting for budget room itself.
bool PlanWorkerComing(const DecodeState& s)
{
    for (const DecodeWorker& w : s.workers)
    {
        if (!w.single && !w.retired && (w.item == nullptr || !w.item->waitingForRoom))
            return true;
    }
    return false;
}

Outcome WaitFor(const std::shared_ptr<DecodeState>& state, DecodeItem& item,
                std::unique_lock<std::mutex>& lock, const DecodeWait& whileWaiting, Collected& out)
{
    Shared& g = TheShared();
    Clock::time_point waited = Clock::now();
    for (;;)
    {
        GiveUpOverdue(state, out);
        if (item.phase == DecodePhase::Done)
            return Outcome::Decoded;
        if (item.phase == DecodePhase::GaveUp)
            return Outcome::GaveUp;
        if (item.phase == DecodePhase::Dropped)
            return Outcome::Stopped;
        if (item.phase == DecodePhase::Waiting && item.worker == nullptr && !PlanWorkerComing(*state))
        {
            // A joined load's picture, placed before pictures that every worker holds while it waits
            // for room, gets a worker of its own.
            if (!Spawn(state, &item))
                return Outcome::NoWorker;
        }
        if (whileWaiting && Clock::now() - waited >= pollInterval)
        {
            lock.unlock();
            const bool go = whileWaiting();
            lock.lock();
            waited = Clock::now();
            if (!go && item.phase != DecodePhase::Done)
            {
                Drop(item, out);
                return Outcome::Stopped;
            }
            continue;
        }
        g.finished.wait_for(lock, pollInterval);
    }
}

struct Taken
{
    Outcome outcome = Outcome::NoWorker;
    DecodedPicture picture;
    std::string bound;
    Collected collected;
};

void Take(const std::shared_ptr<DecodeState>& state, uint64_t batch, bool planned, const std::string& path,
          int32_t limit, const DecodeWait& whileWaiting, Taken& taken)
{
    Shared& g = TheShared();
    DecodeState& s = *state;
    std::unique_lock lock(g.mutex);
    auto at = s.items.end();
    if (planned && !s.stopping)
    {
        at = s.cursor;
        while (at != s.items.end() && (at->batch != batch || at->path != path))
            ++at;
    }
    DecodeItem* item = nullptr;
    if (at != s.items.end())
    {
        for (auto it = s.cursor; it != at; ++it)
            Drop(*it, taken.collected);
        s.cursor = at;
        item = &*at;
    }
    else
    {
        // Not planned: a worker of its own, under the same limits.
        try
        {
            item = &s.unplanned.emplace_back();
        }
        catch (...)
        {
            return;
        }
        item->path = path;
        item->limit = limit;
        if (!Spawn(state, item))
        {
            s.unplanned.pop_back();
            return;
        }
    }
    item->due = true;
    if (item->waitingForRoom)
        g.room.notify_all(); // it goes first now
    taken.outcome = WaitFor(state, *item, lock, whileWaiting, taken.collected);
    item->due = false;
    if (taken.outcome == Outcome::Decoded)
    {
        taken.picture = std::move(item->result);
        ReleaseClaim(g, *item);
        g.room.notify_all();
    }
    else if (taken.outcome == Outcome::GaveUp)
    {
        taken.bound = item->bound;
    }
    if (item->phase != DecodePhase::Running)
        item->phase = DecodePhase::Settled; // one still running was cancelled: its worker drops it
    if (at != s.items.end())
        s.cursor = std::next(at);
}

// A picture whose decode was given up joins the ignore list, so it is never tried again.
void ReportGivenUp(const std::string& path, const std::string& bound)
{
    LogMessage("Gave up decoding file " + path + " after " + bound + ", added to ignore list", 1);
    if (!IsIgnoredPicture(path))
        ignoreList.push_back(path);
}

void Report(Collected& collected)
{
    for (const Late& late : collected.late)
        ReportGivenUp(late.path, late.bound);
    collected.late.clear();
}

} // namespace

void SetDecodeWorkers(int32_t workers)
{
    workerSetting = workers < 0 ? -1 : std::min(workers, mostWorkers);
}

int32_t DecodeWorkers()
{
    if (workerSetting >= 0)
        return workerSetting;
    return std::clamp(UsableCpus() - 1, 1, mostWorkers);
}

void SetDecodeLimits(const DecodeLimits& wanted)
{
    const DecodeLimits defaults;
    limits.cpuMillisecs = wanted.cpuMillisecs < 1 ? defaults.cpuMillisecs : wanted.cpuMillisecs;
    limits.cpuMillisecsPerMiB =
        wanted.cpuMillisecsPerMiB < 0 ? defaults.cpuMillisecsPerMiB : wanted.cpuMillisecsPerMiB;
    limits.wallMillisecs = wanted.wallMillisecs < 1 ? defaults.wallMillisecs : wanted.wallMillisecs;
    limits.budgetBytes = wanted.budgetBytes < 1 ? defaults.budgetBytes : wanted.budgetBytes;
    Shared& g = TheShared();
    std::lock_guard lock(g.mutex);
    g.budget = limits.budgetBytes;
    g.room.notify_all();
}

DecodeLimits GetDecodeLimits()
{
    return limits;
}

void SetPictureDecoder(PictureDecoder decoder)
{
    installedDecoder = std::move(decoder);
}

int32_t LiveDecodeWorkers()
{
    Shared& g = TheShared();
    std::lock_guard lock(g.mutex);
    return g.threads;
}

int64_t ClaimedDecodeBytes()
{
    Shared& g = TheShared();
    std::lock_guard lock(g.mutex);
    return g.claimed;
}

bool AwaitDecodeWorkers(int32_t ms)
{
    Shared& g = TheShared();
    std::unique_lock lock(g.mutex);
    return g.finished.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                               [&] { return g.threads == 0; });
}

namespace
{

// Memory a decode frees must go back to the system for the budget to bound what the process holds.
// glibc raises its mmap threshold to the size of each large block freed (up to 32 MiB), and from then
// on keeps blocks below it in the freeing thread's arena, with twice as much kept free at the top: a
// worker that has decoded a large picture once keeps tens of MiB for the rest of the run, in each of
// the workers' arenas (28 progressive 48-MP photos peaked 400 MiB higher for it). Fixed thresholds end
// that: a block of 16 MiB or more (a large picture's coefficients or full bitmap) is mapped on its own
// and unmapped when freed, and an arena keeps at most 8 MiB free at its top, about what one photo's
// decode uses, so ordinary decodes do not fault their pages in anew each time.
void KeepMallocFromHoarding()
{
    static const bool fixed =
        mallopt(M_MMAP_THRESHOLD, 16 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 8 << 20) != 0;
    static_cast<void>(fixed);
}

} // namespace

DecodeAhead::DecodeAhead(std::vector<std::string> paths, int32_t level) : level_(level)
{
    // The state is bookkeeping of the load, not one of the show's objects: it stays out of the
    // allocated-memory figure, so the figure reads as with a plain load.
    const UncountedAllocations bookkeeping;
    if (std::shared_ptr<DecodeState> outer = inProgress.lock())
    {
        state_ = std::move(outer);
        joined_ = true;
    }
    else
    {
        const int32_t workers = DecodeWorkers();
        if (workers <= 0)
            return;
        KeepMallocFromHoarding();
        auto state = std::make_shared<DecodeState>();
        if (installedDecoder)
            state->decode = installedDecoder;
        else
            state->decode = [](const std::string& path, int32_t limit, const DecodeAdmission& admit,
                               const std::stop_token& cancel)
            { return DecodePictureFile(path, limit, admit, cancel); };
        state->limits = limits;
        state->workerCap = workers;
        state->cursor = state->items.end();
        state->next = state->items.end();
        inProgress = state;
        state_ = std::move(state);
    }
    const int32_t limit = TextureSizeForDetail(DetailToLevel(static_cast<float>(level)));
    std::list<DecodeItem> planned;
    for (std::string& path : paths)
    {
        if (IsIgnoredPicture(path))
            continue;
        DecodeItem& item = planned.emplace_back();
        item.path = std::move(path);
        item.limit = limit;
    }
    Shared& g = TheShared();
    std::lock_guard lock(g.mutex);
    DecodeState& s = *state_;
    batch_ = ++s.batches;
    if (planned.empty())
        return;
    for (DecodeItem& item : planned)
        item.batch = batch_;
    // Where the show thread is: a joined load's pictures come before what the load around it has ahead.
    const auto first = planned.begin();
    s.items.splice(s.cursor, planned);
    s.cursor = first;
    s.next = first; // everything before is started or settled
    FillWorkers(state_);
    g.work.notify_all();
}

DecodeAhead::~DecodeAhead()
{
    Stop();
}

TPixmap DecodeAhead::LoadPicturePixmap(const std::string& path, const DecodeWait& whileWaiting)
{
    if (IsIgnoredPicture(path))
        return nullptr;
    // No workers: the single-threaded loader, kept as the reference.
    if (!state_)
        return lumivane::LoadPicturePixmap(path, static_cast<float>(level_));
    Taken taken;
    {
        const UncountedAllocations bookkeeping;
        const int32_t limit = TextureSizeForDetail(DetailToLevel(static_cast<float>(level_)));
        Take(state_, batch_, !stopped_, path, limit, whileWaiting, taken);
        taken.collected.dropped.clear();
    }
    Report(taken.collected);
    switch (taken.outcome)
    {
    case Outcome::Decoded:
        return AcceptDecodedPicture(path, std::move(taken.picture));
    case Outcome::GaveUp:
        ReportGivenUp(path, taken.bound);
        return nullptr;
    case Outcome::Stopped:
        return nullptr;
    case Outcome::NoWorker:
        break;
    }
    return lumivane::LoadPicturePixmap(path, static_cast<float>(level_));
}

void DecodeAhead::Stop()
{
    if (!state_ || stopped_)
        return;
    stopped_ = true;
    Shared& g = TheShared();
    DecodeState& s = *state_;
    Collected collected;
    {
        const UncountedAllocations bookkeeping;
        std::vector<std::thread> idle;
        std::unique_lock lock(g.mutex);
        for (DecodeItem& item : s.items)
        {
            if (item.batch == batch_ || !joined_)
                Drop(item, collected);
        }
        if (!joined_)
        {
            s.stopping = true;
            for (DecodeItem& item : s.unplanned)
                Drop(item, collected);
            // Idle workers end at once and are joined; busy ones end as their cancelled decodes return,
            // and nobody waits for them.
            for (DecodeWorker& w : s.workers)
            {
                if (w.retired || !w.thread.joinable())
                    continue;
                if (w.item == nullptr)
                {
                    w.awaited = true;
                    idle.push_back(std::move(w.thread));
                }
                else
                {
                    w.thread.detach();
                }
            }
        }
        g.work.notify_all();
        g.room.notify_all();
        lock.unlock();
        for (std::thread& thread : idle)
            thread.join();
        collected.dropped.clear();
    }
    Report(collected);
    if (joined_)
        return;
    if (inProgress.lock() == state_)
        inProgress.reset();
    // The workers' memory goes back to the system; when decodes still run, the last of them does it.
    bool ended = false;
    {
        std::lock_guard lock(g.mutex);
        ended = s.running == 0;
    }
    if (ended)
        malloc_trim(0);
}

} // namespace lumivane
