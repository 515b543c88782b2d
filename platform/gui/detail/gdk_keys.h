#pragma once
// Key translation from GDK to the virtual-key codes and modifier bits every event carries.

#include <cstdint>

namespace lumivane::detail
{

// The virtual-key code of a GDK key value as typed without modifiers (the caller passes the value the
// key gives in its base level, so Shift+1 is still key 49); 0 for keys without a code.
int VirtualKeyFromGdk(uint32_t keyval);
// Modifier bits (modShift, modCtrl, modAlt, modSuper) from a GdkModifierType state.
int ModsFromGdk(uint32_t state);
// The GDK key value and modifier mask a hot key (virtual-key code, modifier bits) stands for.
uint32_t GdkKeyFromVirtual(int key);
uint32_t GdkModsFromModifiers(int mods);

} // namespace lumivane::detail
