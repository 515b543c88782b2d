#pragma once

// Event sources inside the system layer, run by PollSystem in this order.

namespace lumivane::detail
{
// Turns a caught SIGTERM/SIGINT/SIGHUP into the terminate request (input.cpp).
void PumpSignals();
// Translates pending SDL events when SDL video is initialised; nothing otherwise (sdl_pump.cpp).
void PumpSdl();
// Whether SDL video is initialised, so SDL events can arrive (sdl_pump.cpp).
bool SdlVideoActive();
// Shows or hides the SDL pointer to match the sticky choice, when SDL video is up (sdl_pump.cpp).
void ApplyPointerVisibility(bool hidden);
// Collects finished helper processes (web.cpp), so none is left a zombie.
void ReapChildren();
} // namespace lumivane::detail
