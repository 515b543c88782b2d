#pragma once
// The home edition's full-screen show: its on-screen buttons, the frame loop with the speed keys,
// button clicks, progress bar, idle fade and speed text, and the quick switches between sets.
//
// Buttons (ids): 100 next set, 200 previous set, 400 progress bar (these three only with more than
// one set), 300 exit, 1-18 the shape buttons of the offered shapes the sets are big enough for.
// Keys: Up doubles the speed (to 32), Down halves it (to 0.25), Space resets it; Right and Left switch
// sets; Escape (or a terminate request) ends the show.

#include "platform/draw2d/image_font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

class TOSDITem;

constexpr int32_t nextSetButton = 100;
constexpr int32_t previousSetButton = 200;
constexpr int32_t exitButton = 300;
constexpr int32_t progressBarButton = 400;

// Makes and places the buttons for sets of perSet pictures, in osdPivot space (x -1..1, y -h..h with
// h = aspectHW2 / 2). Each starts hidden with alpha 0.
void LayoutOSD(int32_t perSet);

// Runs the show until Escape, a terminate request or the exit button; returns after the last frame.
void RunShow();

// Escape or a terminate request: 0 (end the show), else 1. Right/Left switch sets (more than one set
// only); then every queued event and key press is dropped.
int HandleShowKeys();
// Switches to the next set with the buttons zeroed; 1 when that took under a second (the buttons then
// take back their mean alpha and fade in), else 0 (the pointer stays hidden).
int ShowNextSet();
// Loads the set before the active one (the last before the first); 1 when it was loaded already
// (buttons untouched), else 0 (pointer hidden and buttons zeroed first).
int ShowPreviousSet();
// For every button: alpha (when > -1) and alphaChange (when fadeSpeed > -1) are set and applied at
// once. Returns the mean alpha before the call; 0 without buttons.
float SetOSDFade(float fadeSpeed, float alpha);

// --- Pieces of the show, for the frame loop and its tests ---

// The offered shapes whose minimum perSet reaches, ascending: the shape buttons to make.
std::vector<int32_t> OfferedShapeButtons(int32_t perSet);
// Where the shape button k (0.5, 1.5, ...) of n stands: a row centred on x = 0, raised into an arch.
struct OSDPlace
{
    float x = 0.0f;
    float y = 0.0f;
};
OSDPlace ShapeButtonPlace(float k, float n, float sx, float sy, float h);

// The speed after this frame's keys: Up, else Down, else Space (later keys are not asked).
float ApplySpeedKeys(float speed);
// "fast forward x<n>" above 1, "slow <n> percent" below 1, "" at 1.
std::string SpeedText(float speed);

// The state of one show.
struct ShowState
{
    float speed = 1.0f;
    int32_t running = 1;
    int32_t lastPointerX = 0;
    int32_t lastPointerY = 0;
    int32_t lastMoveTime = 0;
    std::shared_ptr<TOSDITem> progressBar;
    TImageFont speedFont;
    float textSpeed = 1.0f; // the speed speedText was made for (text is made only when it changes)
    std::string speedText;
};
// The set-up before the first frame (logs "Starting run...").
void BeginShow(ShowState& state);
// One frame; returns state.running.
int32_t ShowFrame(ShowState& state);

} // namespace lumivane
