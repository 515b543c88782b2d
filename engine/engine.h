// The engine's outer shell: the calls through which both programs set the engine up, open and close
// the 3D display, pass a click into the show and advance the show by one frame.
//
// A program runs: InitEngineModule, StartEngine, its settings, Start3D, its first set switched to,
// then once a frame input (HandleShowInput for clicks that are no button), UpdateShow, RenderWorld, 2D
// overlays, Flip; then End3D (Start3D may follow again) and StopEngine.
#pragma once

#include "engine/element.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivane
{

// Sets up every engine unit once, in dependency order (settings, cameras, frame timer, picture loading,
// links, shapes, backgrounds, sparks, menus, and through them the others). Later calls do nothing.
void InitEngineModule();

// Seeds the random generator from the millisecond clock, opens the log (set logLevel first) and starts
// the frame timer, so the first measured frame leaves the start-up time out.
void StartEngine();

// Closes the log.
void StopEngine();

// Opens the 3D display (mode 1 full screen at that size, depth and rate; mode 2 a window), counts the
// screen buffers into vramReserved (width x height x 8 of the size opened), makes the cameras, the spark
// template (sparkPath: a disk picture; "" or a missing file: the built-in one), the menu and button
// pivots. Logs "- Starting 3D" at level 3. When the mode asked for cannot be had it tries desktop full
// screen, then a window; when no display opens at all it logs at level 1 and returns false (nothing
// else is set up then).
[[nodiscard]] bool Start3D(int32_t width, int32_t height, int32_t depth, int32_t mode, int32_t hertz,
                           const std::string& sparkPath);

// Tears the scene down: cameras, sets (a fresh empty tool set, no active set), pools, sparks, buttons,
// menus, the showing backgrounds, the kit's world and texture list; closes the display. Each step is
// logged at level 10, then "- 3D Ended Cleanly" at level 3. Afterwards Start3D may run again.
void End3D();

// A click at screen pixel (x, y) that hit no on-screen button: the menus get it first, then the active
// set's pictures. Returns 1 for a menu picture (the pictures of the set then on show close), 2 for a
// picture of the active set, 0 for nothing. The touched element goes to *hit when hit is given (null
// for 0). Without an active set only the menus take the click.
int HandleShowInput(int32_t x, int32_t y, std::shared_ptr<TElement>* hit = nullptr);

// One frame of the show: measures deltaTime when measureFrame is non-zero (else keeps the caller's),
// draws the pointer's spark trail while the left button is held, updates the active set (autoSwitch
// non-zero lets an expired set hand over), the backgrounds, buttons, menus, sparks and the camera.
// Neither renders nor flips. Allocates nothing unless a shape starts or the set changes.
void UpdateShow(uint8_t autoSwitch, int32_t measureFrame);

} // namespace lumivane
