#pragma once
// The home edition from start to exit.

namespace lumivane
{

// Registers the embedded files, sets up the platform and the engine, reads the configuration, shows
// the splash and then the main window (every show runs inside it), writes the configuration and
// stops the engine. Returns the exit status: 0, or 1 when there is no desktop to show a window on.
int HomeMain();

} // namespace lumivane
