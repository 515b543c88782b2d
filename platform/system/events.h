#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivane
{

// Event ids. Every event source (SDL input, timers, signals, the GUI) uses these.
constexpr int eventAppTerminate = 0x103; // the user or the system asks the program to end
constexpr int eventKeyDown = 0x201;      // data = virtual-key code, mods = modifier bits
constexpr int eventKeyUp = 0x202;        // data = virtual-key code, mods = modifier bits
constexpr int eventMouseDown = 0x401;    // data = button (1 left, 2 right, 3 middle), x/y position
constexpr int eventMouseUp = 0x402;      // data = button, x/y position
constexpr int eventMouseMove = 0x403;    // x/y position
constexpr int eventTimerTick = 0x801;    // source = the Timer, data = its tick count
constexpr int eventGadgetAction = 0x2001;
constexpr int eventGadgetPaint = 0x2002;
constexpr int eventGadgetSelect = 0x2003;
constexpr int eventWindowClose = 0x4003;
constexpr int eventWindowAccept = 0x4005; // extra = the dropped path
constexpr int eventMenuAction = 0x8001;   // data = the menu tag

// Modifier bits of key and mouse events.
constexpr int modShift = 1;
constexpr int modCtrl = 2;
constexpr int modAlt = 4;
constexpr int modSuper = 8;

// One event. `source` identifies what sent it (a Timer, a gadget, nullptr for the show window and
// the system); the layer that sent it defines what it points to.
struct Event
{
    int id = 0;
    const void* source = nullptr;
    int data = 0;
    int mods = 0;
    int x = 0;
    int y = 0;
    std::string extra;
};

// An emit hook: runs when an event is emitted, before it is queued. It may change the event, end
// the process (EndProgram), or return false to consume it: then no later hook sees it and it is not
// queued. A hook may add or remove hooks; one added while hooks run takes part from the next event on.
using EventHook = bool (*)(Event& event, void* context);

// Adds a hook to the emit hook. Higher priority runs first; equal priorities run in the order added.
// Adding the same (hook, context) pair again replaces the earlier entry (new priority, last among equals).
void AddHookFunction(EventHook hook, void* context = nullptr, int priority = 0);
// Removes the (hook, context) pair; nothing happens when it is not installed.
void RemoveHookFunction(EventHook hook, void* context = nullptr);

// Runs the hooks on the event, then queues it unless a hook consumed it.
void EmitEvent(Event event);

// Runs every event source once without blocking (SDL input when SDL video is up, timers, the
// terminate signals, sources added with AddEventPump), so emitted events reach the hooks now.
// Every poll-like call (PollNextEvent, KeyHitCount, MouseHitCount, AppTerminateRequested) does this
// first; the display's Flip does it too.
void PollSystem();

// An event source other than SDL (the GUI toolkit): called by PollSystem, must not block.
using EventPump = void (*)(void* context);
void AddEventPump(EventPump pump, void* context = nullptr);
void RemoveEventPump(EventPump pump, void* context = nullptr);

// PollSystem, then takes the oldest queued event as the current one and returns its id; 0 (and an
// empty current event) when the queue is empty.
int PollNextEvent();

// Like PollNextEvent, but waits (polling every few milliseconds, also firing timers) until an event
// arrives. Returns 0 at once when nothing could ever arrive: an empty queue with no timer running,
// no pump added and SDL video not initialised.
int WaitNextEvent();

// The event that PollNextEvent/WaitNextEvent returned last.
const Event& CurrentEvent();
int CurrentEventId();
const void* CurrentEventSource();
int CurrentEventData();
int CurrentEventMods();
int CurrentEventX();
int CurrentEventY();
const std::string& CurrentEventExtra();

// Drops every queued event (the current event stays).
void FlushEvents();
std::size_t QueuedEventCount();

// --- Timers ---
// A timer emits eventTimerTick `hz` times a second of GetMillisecs time (checked by PollSystem).
// Ticks are coalesced: while one tick of a timer waits in the queue no second one is queued, and a
// late timer does not burst to catch up. The tick count still counts every period that passed.
class Timer;

// nullptr when hz is not a positive finite number. The timer belongs to the caller until StopTimer.
Timer* CreateTimer(double hz);
// Stops and frees the timer and drops its queued tick; nullptr is a no-op.
void StopTimer(Timer* timer);
// Periods elapsed since the timer was created; 0 for nullptr.
int TimerTicks(const Timer* timer);

} // namespace lumivane
