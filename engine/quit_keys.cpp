/*
 * Tells quit key presses from other events and ends the process from an event hook.
 */
#include "engine/quit_keys.h"

#include "platform/system/input.h"
#include "platform/system/process.h"

namespace lumivane
{

namespace
{
// 'Q' - 'A' is 16, giving 81 from a keyA of 65.
constexpr int keyQ = keyA + ('Q' - 'A');
} // namespace

bool IsQuitKeyEvent(const Event& event)
{
    if (event.id != eventKeyDown)
        return false;
    return ((event.mods & modCtrl) != 0 && event.data == keyQ) ||
           ((event.mods & modAlt) != 0 && event.data == keyF4);
}

bool QuitKeyHook(Event& event, void* /*context*/)
{
    if (IsQuitKeyEvent(event))
        EndProgram(0);
    return true;
}

} // namespace lumivane
