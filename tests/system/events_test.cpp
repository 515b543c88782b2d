/*
 * Checks the path of an event: EmitEvent passes it through the hooks by priority, and if none of
 * them stops it, it is queued until PollNextEvent makes it the current event. Timers add ticks to
 * the same queue when the system is polled, and a hand-driven clock makes their due times exact.
 * Hooks, queue, clock source and the `calls` log are shared by the whole process, so the fixture
 * resets them around each test.
 */
#include "platform/system/clock.h"
#include "platform/system/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane
{
namespace
{

// Hooks are plain functions without access to the fixture, so they log here.
std::vector<std::string> calls;

// The context is the label given at registration, which lets one function stand for several hooks.
// Label "low" with data 1 is logged as "low:1".
bool Record(Event& event, void* context)
{
    calls.push_back(static_cast<const char*>(context) + std::string(":") + std::to_string(event.data));
    return true;
}

// Returning false ends the event's journey: hooks after this one do not see it and it is not
// queued.
bool Consume(Event& event, void*)
{
    calls.push_back("consume:" + std::to_string(event.data));
    return event.data != 13; // eats 13, lets the rest through
}

// The event is passed by reference, so the change reaches the later hooks and the queued copy.
bool Double(Event& event, void*)
{
    event.data *= 2;
    return true;
}

class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        FlushEvents();
        SetClockSource(&clock_);
    }
    void TearDown() override
    {
        // A hook is identified by its function together with its context, so Record has to be
        // removed once per label. Removing a label that a test did not add does nothing.
        for (const char* name : names_)
            RemoveHookFunction(Record, const_cast<char*>(name));
        RemoveHookFunction(Consume);
        RemoveHookFunction(Double);
        FlushEvents();
        // The clock is a member of the fixture, so it must be detached before the fixture is
        // destroyed.
        SetClockSource(nullptr);
    }
    static Event Make(int id, int data)
    {
        Event e;
        e.id = id;
        e.data = data;
        return e;
    }
    // Adding and removing both go through this method, so they pass the same pointer and the entry
    // is found again.
    void* Name(int i) { return const_cast<char*>(names_[i]); }

    ManualClock clock_{1000};
    const char* names_[4] = {"low", "mid", "high", "mid2"};
};

TEST_F(EventsTest, HooksRunByPriorityThenInTheOrderAdded)
{
    // The hooks are added out of priority order on purpose: 10 must run first and -5 last, while
    // "mid" and "mid2" share priority 0 and keep the order in which they were added.
    AddHookFunction(Record, Name(0), -5);
    AddHookFunction(Record, Name(1), 0);
    AddHookFunction(Record, Name(2), 10);
    AddHookFunction(Record, Name(3), 0);
    EmitEvent(Make(eventGadgetAction, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"high:1", "mid:1", "mid2:1", "low:1"}));
    RemoveHookFunction(Record, Name(1));
    calls.clear();
    EmitEvent(Make(eventGadgetAction, 2));
    EXPECT_EQ(calls, (std::vector<std::string>{"high:2", "mid2:2", "low:2"}));
}

TEST_F(EventsTest, AConsumingHookStopsLaterHooksAndTheQueue)
{
    // Consume runs before Record because 5 is above 0. Event 13 therefore leaves no "low" entry
    // and no queue entry, while 14 leaves both.
    AddHookFunction(Consume, nullptr, 5);
    AddHookFunction(Record, Name(0), 0);
    EmitEvent(Make(eventKeyDown, 13));
    EmitEvent(Make(eventKeyDown, 14));
    EXPECT_EQ(calls, (std::vector<std::string>{"consume:13", "consume:14", "low:14"}));
    EXPECT_EQ(QueuedEventCount(), 1u);
    EXPECT_EQ(PollNextEvent(), eventKeyDown);
    EXPECT_EQ(CurrentEventData(), 14);
}

TEST_F(EventsTest, AHookCanChangeTheEvent)
{
    // Priority 1 puts the doubling ahead of the log, so 21 shows as 42 there and in the queue.
    AddHookFunction(Double, nullptr, 1);
    AddHookFunction(Record, Name(0), 0);
    EmitEvent(Make(eventMenuAction, 21));
    EXPECT_EQ(calls, (std::vector<std::string>{"low:42"}));
    ASSERT_EQ(PollNextEvent(), eventMenuAction);
    EXPECT_EQ(CurrentEventData(), 42);
}

// Removes its own entry in the middle of a dispatch. The hook after it must still see the same
// event, so the removal may not disturb the walk through the list.
bool RemoveItself(Event&, void*)
{
    calls.push_back("once");
    RemoveHookFunction(RemoveItself);
    return true;
}

TEST_F(EventsTest, AHookMayRemoveItselfWhileRunning)
{
    AddHookFunction(RemoveItself, nullptr, 1);
    AddHookFunction(Record, Name(0), 0);
    EmitEvent(Make(eventGadgetAction, 1));
    EmitEvent(Make(eventGadgetAction, 2));
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "low:1", "low:2"}));
}

TEST_F(EventsTest, QueueKeepsOrderAndEveryField)
{
    int gadget = 0;
    Event drop;
    drop.id = eventWindowAccept;
    drop.source = &gadget;
    drop.data = 3;
    drop.mods = modShift | modAlt;
    drop.x = -4;
    drop.y = 7;
    drop.extra = "/home/me/Pictures/a.jpg";
    EmitEvent(drop);
    EmitEvent(Make(eventGadgetPaint, 0));
    ASSERT_EQ(PollNextEvent(), eventWindowAccept);
    EXPECT_EQ(CurrentEventSource(), &gadget);
    EXPECT_EQ(CurrentEventData(), 3);
    EXPECT_EQ(CurrentEventMods(), 5);
    EXPECT_EQ(CurrentEventX(), -4);
    EXPECT_EQ(CurrentEventY(), 7);
    EXPECT_EQ(CurrentEventExtra(), "/home/me/Pictures/a.jpg");
    EXPECT_EQ(PollNextEvent(), eventGadgetPaint);
    EXPECT_EQ(PollNextEvent(), 0);
    EXPECT_EQ(CurrentEventId(), 0) << "an empty poll leaves an empty current event";
    EXPECT_EQ(CurrentEventExtra(), "");
}

TEST_F(EventsTest, UnreadQueueStaysBoundedAndMovesCoalesce)
{
    // The queue holds 512 events, so 600 - 512 = 88 are dropped from the front and the first one
    // left carries 88.
    for (int i = 0; i < 600; ++i)
        EmitEvent(Make(eventGadgetAction, i));
    EXPECT_EQ(QueuedEventCount(), 512u);
    ASSERT_EQ(PollNextEvent(), eventGadgetAction);
    EXPECT_EQ(CurrentEventData(), 88) << "the oldest events went first";
    FlushEvents();
    Event move;
    move.id = eventMouseMove;
    // Moves in a row share one queue entry that is overwritten, so ten of them leave one entry
    // with x = 9.
    for (int x = 0; x < 10; ++x)
    {
        move.x = x;
        EmitEvent(move);
    }
    EXPECT_EQ(QueuedEventCount(), 1u);
    PollNextEvent();
    EXPECT_EQ(CurrentEventX(), 9) << "the queued move holds the latest position";
}

TEST_F(EventsTest, TimerTicksAreCoalesced)
{
    Timer* timer = CreateTimer(10.0); // every 100 ms
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(PollNextEvent(), 0);
    clock_.Advance(99);
    EXPECT_EQ(PollNextEvent(), 0) << "not due yet";
    clock_.Advance(251); // 350 ms in all: three periods, one pending tick
    // Polling twice with no time in between must not add a second tick or count a period twice.
    PollSystem();
    PollSystem();
    EXPECT_EQ(QueuedEventCount(), 1u);
    EXPECT_EQ(TimerTicks(timer), 3);
    ASSERT_EQ(PollNextEvent(), eventTimerTick);
    EXPECT_EQ(CurrentEventSource(), timer);
    EXPECT_EQ(CurrentEventData(), 3);
    EXPECT_EQ(PollNextEvent(), 0) << "no burst to catch up";
    // Due times stay on the original 100 ms grid: 350 + 50 reaches 400, although the last tick was
    // read only at 350.
    clock_.Advance(50);
    EXPECT_EQ(PollNextEvent(), eventTimerTick) << "the next period after 400 ms";
    EXPECT_EQ(CurrentEventData(), 4);
    // This leaves a tick in the queue whose source is the timer, so stopping the timer must also
    // take that tick out.
    clock_.Advance(100);
    PollSystem();
    StopTimer(timer);
    EXPECT_EQ(QueuedEventCount(), 0u) << "stopping drops the queued tick";
    StopTimer(nullptr);
    // A rate of zero or below has no usable period, so no timer is made and the result is null.
    EXPECT_EQ(CreateTimer(0.0), nullptr);
    EXPECT_EQ(CreateTimer(-3.0), nullptr);
}

TEST_F(EventsTest, TwoTimersTickApartAcrossTheClockWrap)
{
    clock_.now = 0xFFFFFF00u;
    Timer* fast = CreateTimer(20.0); // 50 ms
    Timer* slow = CreateTimer(5.0);  // 200 ms
    // 0x100 brings the count to zero and 0x64 adds 100 more, 356 ms in all. That is 7 full periods
    // of 50 ms and 1 of 200 ms.
    clock_.Advance(0x100 + 0x64);    // 356 ms, through the wrap
    PollSystem();
    EXPECT_EQ(TimerTicks(fast), 7);
    EXPECT_EQ(TimerTicks(slow), 1);
    EXPECT_EQ(QueuedEventCount(), 2u) << "one pending tick per timer";
    StopTimer(fast);
    StopTimer(slow);
}

// Stands in for passing time: the manual clock moves only when the wait runs this pump. At 30 ms a
// run, the 100 ms timer is due on the fourth run.
void AdvanceClock(void* context)
{
    static_cast<ManualClock*>(context)->Advance(30);
}

TEST_F(EventsTest, WaitNextEventWaitsForATimer)
{
    Timer* timer = CreateTimer(10.0);
    AddEventPump(AdvanceClock, &clock_);
    EXPECT_EQ(WaitNextEvent(), eventTimerTick);
    EXPECT_EQ(CurrentEventSource(), timer);
    // The pump's context is the fixture's clock, so it must not stay registered after the test.
    RemoveEventPump(AdvanceClock, &clock_);
    StopTimer(timer);
}

TEST_F(EventsTest, WaitNextEventEndsWhenNothingCanArrive)
{
    EmitEvent(Make(eventGadgetAction, 1));
    EXPECT_EQ(WaitNextEvent(), eventGadgetAction);
    // The queue is empty and there is no timer or pump to fill it, so the wait returns 0 instead
    // of blocking for good.
    EXPECT_EQ(WaitNextEvent(), 0);
}

// Only gadget actions are answered. The nested paint event passes through this same hook, and
// without the test on the id it would emit again without end.
bool EmitFromHook(Event& event, void*)
{
    if (event.id == eventGadgetAction)
    {
        Event paint;
        paint.id = eventGadgetPaint;
        paint.data = event.data;
        EmitEvent(paint);
    }
    return true;
}

TEST_F(EventsTest, HooksMayEmitEvents)
{
    AddHookFunction(EmitFromHook);
    EmitEvent(Make(eventGadgetAction, 8));
    // TearDown does not know this hook, so the test removes it itself.
    RemoveHookFunction(EmitFromHook);
    EXPECT_EQ(PollNextEvent(), eventGadgetPaint) << "the nested emit queues first";
    EXPECT_EQ(PollNextEvent(), eventGadgetAction);
}

} // namespace
} // namespace lumivane
