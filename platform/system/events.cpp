#include "platform/system/events.h"

#include "platform/system/clock.h"
#include "platform/system/detail/pumps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace lumivane
{

class Timer
{
public:
    double periodMs = 0.0;
    std::int32_t lastCheck = 0;
    std::int64_t elapsedMs = 0;
    std::int64_t ticks = 0;
    bool pending = false; // a tick of this timer waits in the queue
};

namespace
{
struct HookEntry
{
    EventHook hook = nullptr;
    void* context = nullptr;
    int priority = 0;
};

struct PumpEntry
{
    EventPump pump = nullptr;
    void* context = nullptr;
};

// The queue is a ring over a vector that only grows (by doubling, up to the bound), so queuing and
// taking events allocates nothing once it has grown.
constexpr std::size_t maxQueued = 512;

class EventQueue
{
public:
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    Event& operator[](std::size_t i) { return ring_[(head_ + i) % ring_.size()]; }
    Event& back() { return (*this)[count_ - 1]; }

    void push_back(Event&& event)
    {
        if (count_ == ring_.size())
            Grow();
        (*this)[count_] = std::move(event);
        ++count_;
    }
    Event pop_front()
    {
        Event event = std::move(ring_[head_]);
        ring_[head_].extra.clear();
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return event;
    }
    // Removes the events for which drop(event) is true, keeping the order of the rest.
    template <typename Drop> void erase_if(Drop drop)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i)
        {
            if (!drop((*this)[i]))
            {
                if (kept != i)
                    (*this)[kept] = std::move((*this)[i]);
                ++kept;
            }
        }
        for (std::size_t i = kept; i < count_; ++i)
            (*this)[i] = Event{};
        count_ = kept;
    }
    void clear()
    {
        erase_if([](const Event&) { return true; });
    }

private:
    void Grow()
    {
        std::vector<Event> bigger(std::max<std::size_t>(16, ring_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = std::move((*this)[i]);
        ring_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<Event> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

EventQueue queue;
Event current;
const Event emptyEvent{};
std::vector<HookEntry> hooks;
int hookDepth = 0;          // > 0 while hooks run (emits may nest)
bool hooksRemoved = false;  // entries were blanked while hooks ran
bool hooksUnsorted = false; // entries were added since the last sort
std::vector<PumpEntry> pumps;
std::vector<Timer*> timers;
bool polling = false;

void ClearPending(const Event& event)
{
    if (event.id != eventTimerTick)
        return;
    for (Timer* timer : timers)
    {
        if (timer == event.source)
            timer->pending = false;
    }
}

void Enqueue(Event&& event)
{
    // Moves of the pointer add up quickly between two polls: one queued move is enough.
    if (event.id == eventMouseMove && !queue.empty() && queue.back().id == eventMouseMove &&
        queue.back().source == event.source)
    {
        queue.back() = std::move(event);
        return;
    }
    if (queue.size() >= maxQueued)
        ClearPending(queue.pop_front()); // nobody reads the queue: the oldest event goes
    queue.push_back(std::move(event));
}

// Tidies the hook list once no hook runs: blanked entries go, and the list is put in priority order
// (higher first; stable, so equal priorities keep the order they were added in).
void CompactHooks()
{
    if (hookDepth != 0)
        return;
    if (hooksRemoved)
    {
        std::erase_if(hooks, [](const HookEntry& e) { return e.hook == nullptr; });
        hooksRemoved = false;
    }
    if (hooksUnsorted)
    {
        std::stable_sort(hooks.begin(), hooks.end(),
                         [](const HookEntry& a, const HookEntry& b) { return a.priority > b.priority; });
        hooksUnsorted = false;
    }
}

// Runs the hooks; true when the event should be queued.
bool RunHooks(Event& event)
{
    ++hookDepth;
    bool keep = true;
    // By index: a hook may add hooks (they run from the next event on) or remove them (blanked).
    const std::size_t count = hooks.size();
    for (std::size_t i = 0; i < count && keep; ++i)
    {
        const HookEntry entry = hooks[i];
        if (entry.hook != nullptr)
            keep = entry.hook(event, entry.context);
    }
    --hookDepth;
    CompactHooks();
    return keep;
}

void PumpTimers()
{
    if (timers.empty())
        return;
    const std::int32_t now = GetMillisecs();
    // By index: a hook run by the tick may stop timers.
    for (std::size_t i = 0; i < timers.size(); ++i)
    {
        Timer* timer = timers[i];
        const std::int32_t step = MillisecsBetween(timer->lastCheck, now);
        timer->lastCheck = now;
        if (step > 0)
            timer->elapsedMs += step;
        const auto due =
            static_cast<std::int64_t>(std::floor(static_cast<double>(timer->elapsedMs) / timer->periodMs));
        if (due <= timer->ticks)
            continue;
        timer->ticks = due;
        if (timer->pending)
            continue;
        timer->pending = true;
        Event tick;
        tick.id = eventTimerTick;
        tick.source = timer;
        tick.data = static_cast<int>(std::min<std::int64_t>(due, std::numeric_limits<int>::max()));
        EmitEvent(std::move(tick));
    }
}

bool NothingCanArrive()
{
    return queue.empty() && timers.empty() && pumps.empty() && !detail::SdlVideoActive();
}
} // namespace

void AddHookFunction(EventHook hook, void* context, int priority)
{
    if (hook == nullptr)
        return;
    RemoveHookFunction(hook, context);
    hooks.push_back({hook, context, priority});
    hooksUnsorted = true;
    CompactHooks();
}

void RemoveHookFunction(EventHook hook, void* context)
{
    for (HookEntry& entry : hooks)
    {
        if (entry.hook == hook && entry.context == context)
        {
            entry.hook = nullptr;
            hooksRemoved = true;
        }
    }
    CompactHooks();
}

void EmitEvent(Event event)
{
    if (RunHooks(event))
        Enqueue(std::move(event));
    else
        ClearPending(event);
}

void PollSystem()
{
    if (polling)
        return; // a hook that polls again must not re-enter the sources
    polling = true;
    detail::PumpSignals();
    detail::PumpSdl();
    for (std::size_t i = 0; i < pumps.size(); ++i)
    {
        const PumpEntry entry = pumps[i];
        if (entry.pump != nullptr)
            entry.pump(entry.context);
    }
    PumpTimers();
    detail::ReapChildren();
    polling = false;
}

void AddEventPump(EventPump pump, void* context)
{
    if (pump == nullptr)
        return;
    for (const PumpEntry& entry : pumps)
    {
        if (entry.pump == pump && entry.context == context)
            return;
    }
    pumps.push_back({pump, context});
}

void RemoveEventPump(EventPump pump, void* context)
{
    std::erase_if(pumps, [&](const PumpEntry& e) { return e.pump == pump && e.context == context; });
}

int PollNextEvent()
{
    PollSystem();
    if (queue.empty())
    {
        current = Event{};
        return 0;
    }
    current = queue.pop_front();
    ClearPending(current);
    return current.id;
}

int WaitNextEvent()
{
    for (;;)
    {
        if (const int id = PollNextEvent(); id != 0)
            return id;
        if (NothingCanArrive())
            return 0;
        Delay(4);
    }
}

const Event& CurrentEvent()
{
    return current;
}

int CurrentEventId()
{
    return current.id;
}

const void* CurrentEventSource()
{
    return current.source;
}

int CurrentEventData()
{
    return current.data;
}

int CurrentEventMods()
{
    return current.mods;
}

int CurrentEventX()
{
    return current.x;
}

int CurrentEventY()
{
    return current.y;
}

const std::string& CurrentEventExtra()
{
    return current.extra;
}

void FlushEvents()
{
    for (Timer* timer : timers)
        timer->pending = false;
    queue.clear();
}

std::size_t QueuedEventCount()
{
    return queue.size();
}

Timer* CreateTimer(double hz)
{
    if (!(hz > 0.0) || !std::isfinite(hz))
        return nullptr;
    auto* timer = new Timer;
    timer->periodMs = 1000.0 / hz;
    timer->lastCheck = GetMillisecs();
    timers.push_back(timer);
    return timer;
}

void StopTimer(Timer* timer)
{
    if (timer == nullptr)
        return;
    const auto found = std::find(timers.begin(), timers.end(), timer);
    if (found == timers.end())
        return;
    timers.erase(found);
    queue.erase_if([timer](const Event& e) { return e.id == eventTimerTick && e.source == timer; });
    delete timer;
}

int TimerTicks(const Timer* timer)
{
    if (timer == nullptr)
        return 0;
    return static_cast<int>(std::min<std::int64_t>(timer->ticks, std::numeric_limits<int>::max()));
}

} // namespace lumivane
