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
LostDisplayCallback lostDisplayCallback = nullptr;
bool exiting = false;
bool displayLost = false;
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
        const std::vector<BeforeExitCallback> callbacks = Callbacks();
        for (BeforeExitCallback callback : callbacks)
            callback();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (exitHandler != nullptr)
    {
        exiting = false;
        displayLost = false;
        exitHandler(status);
        return;
    }
    _exit(status);
}

void SetLostDisplayCallback(LostDisplayCallback callback)
{
    lostDisplayCallback = callback;
}

void EndProgramForLostDisplay()
{
    // Reached again from inside the callback (its own X call fails): straight on to the exit.
    const bool first = !displayLost;
    displayLost = true;
    if (first && lostDisplayCallback != nullptr && !exiting)
        lostDisplayCallback();
    EndProgram(1);
}

bool DisplayLost()
{
    return displayLost;
}

void SetExitHandler(ExitHandler handler)
{
    exitHandler = handler;
}

} // namespace lumivane
