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
int DrawProgress(float progress, int clear, int render, float alpha);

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
