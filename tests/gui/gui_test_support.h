// Shared by the window toolkit's tests: the events the gadgets have queued, taken in order.
#pragma once

#include "platform/system/events.h"

#include <vector>

namespace lumivane::guitest
{

// Every event queued so far, oldest first; the queue is empty afterwards.
inline std::vector<Event> TakeEvents()
{
    std::vector<Event> events;
    while (PollNextEvent() != 0)
        events.push_back(CurrentEvent());
    return events;
}

} // namespace lumivane::guitest
