#pragma once

namespace lumivane
{

// Ending the process at once (the quit keys, a fatal set error, a terminate during the splash, a lost
// display): the "before exit" callbacks run, standard output is flushed, then the process ends with
// _exit, without destructors or atexit handlers, so nothing touches GL or the GUI after its context is
// gone.

// Work that must happen on the way out: the engine flushes and closes its log, the display leaves
// full screen. Callbacks run in the order added; adding one twice has no effect.
using BeforeExitCallback = void (*)();
void AddBeforeExit(BeforeExitCallback callback);
void RemoveBeforeExit(BeforeExitCallback callback);

// Runs the before-exit callbacks (once per process, even if this is reached again from inside one)
// and ends the process with `status`. Returns only when a test exit handler is installed.
void EndProgram(int status = 0);

// Ending because the display went away (the X server ended under the program): the lost-display
// callback writes the one line that says so (the engine logs "Lost the display"), then EndProgram(1),
// whose before-exit callbacks see DisplayLost() and leave the dead connection alone. Returns only when
// a test exit handler is installed.
using LostDisplayCallback = void (*)();
void SetLostDisplayCallback(LostDisplayCallback callback);
void EndProgramForLostDisplay();
bool DisplayLost();

// Makes an X I/O error on any of the process's connections (SDL's, GTK's, a GL driver's) end the
// program through EndProgramForLostDisplay. Xlib's own handler would call exit(), whose static
// destructors then talk to the dead connection; GTK's ends the process without the log. Xlib keeps
// one handler for the whole process and a library may set its own when it connects, so this is called
// again after each one connects (SDL video, GTK). Also keeps a write to the closed socket from ending
// the process by SIGPIPE before Xlib sees the error.
void CatchLostDisplay();

// What EndProgram does after the callbacks. Tests install one that records the status and returns;
// nullptr restores _exit. The callbacks run again on every EndProgram while a handler is installed.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);

} // namespace lumivane
