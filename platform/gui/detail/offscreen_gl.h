#pragma once
// The toolkit's own GL 3.3 core context for canvases: EGL without a window (Mesa's surfaceless
// platform, else the default EGL display with a surfaceless or 1 x 1 pbuffer surface). It needs no X
// display, so canvases draw the same with and without one; the picture reaches the screen by
// read-back, not through GTK's GL widget and its render callbacks.

#include <cstdint>

namespace lumivane::detail
{

// Makes the context current (created on first use) and records its generation for the 2D layer.
// False when no context can be had, or when another GL context (the show's) is current on this
// thread: EGL then refuses, and the show's context is left alone.
[[nodiscard]] bool MakeToolkitContextCurrent();
// Releases the context from the thread and gives back the generation that was current before.
void ReleaseToolkitContext();
// True while the context is current.
bool ToolkitContextCurrent();

} // namespace lumivane::detail
