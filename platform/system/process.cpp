/*
 * Keeps the list of exit callbacks and runs it when the program is ended, then flushes the output
 * streams and hands over to the installed handler or to _exit. The exiting flag stops a nested
 * EndProgram from starting the callbacks again.
 */
#include "platform/system/process.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lumivane
{

namespace
{
std::vector<BeforeExitCallback>& Callbacks()
{
    // Built on first use, so a callback can be registered even during static initialisation.
    static std::vector<BeforeExitCallback> callbacks;
    return callbacks;
}

ExitHandler exitHandler = nullptr;
bool exiting = false;
} // namespace

void AddBeforeExit(BeforeExitCallback callback)
{
    auto& callbacks = Callbacks();
    if (callback != nullptr && std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end())
        callbacks.push_back(callback);
}

void RemoveBeforeExit(BeforeExitCallback callback)
{
    std::erase(Callbacks(), callback);
}

void EndProgram(int status)
{
    // A callback that ends the program again (the log flushing fails and exits...) goes straight out.
    if (!exiting)
    {
        exiting = true;
        // Iterates over a copy, because a callback may add or remove entries.
        const std::vector<BeforeExitCallback> callbacks = Callbacks();
        for (BeforeExitCallback callback : callbacks)
            callback();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (exitHandler != nullptr)
    {
        exiting = false;
        exitHandler(status);
        return;
    }
    _exit(status);
}

void SetExitHandler(ExitHandler handler)
{
    exitHandler = handler;
}

} // namespace lumivane
