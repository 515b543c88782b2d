#pragma once
// SDL video for the display and the monitor list: real displays only, and a lost one ends the program.

namespace lumivane
{

// SDL_InitSubSystem(SDL_INIT_VIDEO), reference-counted like it. Unless SDL_VIDEODRIVER names a driver,
// only drivers that show something are tried (X11, Wayland, KMS/DRM): SDL would otherwise fall back to
// its offscreen driver and the program would run invisibly for ever. Once video is up, an X I/O error
// ends the program (CatchLostDisplay). False when no display could be opened.
bool InitVideo();
// SDL_QuitSubSystem(SDL_INIT_VIDEO) for one InitVideo that succeeded.
void QuitVideo();

} // namespace lumivane
