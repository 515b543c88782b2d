// The quit keys both programs honour while a show runs: Ctrl+Q and Alt+F4 end the process at once.
#pragma once

#include "platform/system/events.h"

namespace lumivane
{

// True for a key-down event of Q (81) with the Ctrl bit, or of F4 (115) with the Alt bit, whatever
// other modifiers are held.
[[nodiscard]] bool IsQuitKeyEvent(const Event& event);

// The emit hook: ends the process at once (EndProgram(0): the log is flushed and closed and full
// screen is left on the way out) on a quit key; every other event passes unchanged.
bool QuitKeyHook(Event& event, void* context);

} // namespace lumivane
