// The progress display drawn while pictures load: a track, a bar that grows with the progress and a
// "Loading Please Wait..." label, centred near the bottom of the screen. It draws and flips its own
// frames, fades in the first time it is drawn and fades out when the set loader has finished.
#pragma once

#include <cstdint>

namespace lumivane
{

// 1 from the beginning of any fade until a fade-out ends.
extern int32_t progressShown;

// Registers "Data/ProgressBar.png", "Data/ProgressBarBack.png" and "Data/ProgressBarLabel.png" and loads
// the three images (engine start-up; no display needed). Calling it again changes nothing.
void InitProgressModule();

// Draws one frame of the display and flips it: fades in first (700 ms) when not shown yet; clear clears
// the back buffer, render renders the 3D scene first; alpha is the 2D drawing alpha. Returns 0.
// Loading calls it once per picture, far more often than the display shows frames, so a frame is
// drawn and shown only when at least one display refresh (GraphicsHertz, 60 when unknown) has passed
// on the millisecond clock since the last one shown; a skipped call draws nothing, and the next frame
// shown has the bar of its own call. The fades show every frame (each flip waits for the display).
int DrawProgress(float progress, int clear, int render, float alpha);

// Whether the next DrawProgress will show a frame; the answer holds for that call, so a caller that
// draws its own text under the bar (clear and render 0) draws it only on frames that are shown.
bool ProgressFrameDue();

// Off: every DrawProgress shows a frame, one per picture (for measuring the pacing). On by default.
void SetProgressPacing(bool on);

// Fades the display in (fadeOut 0, empty bar) or out (fadeOut 1, full bar) over ms milliseconds, drawing
// as many frames as the time allows; the drawing alpha is 1.0 afterwards. Returns 0.
int FadeProgress(int fadeOut, int ms);

// The progress as drawn: above 1 it is 1; not >= 0 (negative or NaN) it is 0.
float ClampProgress(float progress);

// Where the three images go on a width x height screen for images barWidth pixels wide.
struct ProgressLayout
{
    int x = 0;        // left edge of all three images
    float y = 0.0f;   // top of the track and the bar
    float labelY = 0; // top of the label picture
};
ProgressLayout LayoutProgress(int width, int height, int barWidth);

} // namespace lumivane
