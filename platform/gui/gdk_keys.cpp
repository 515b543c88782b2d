/*
 * Translates key values and modifier bits between GDK and the program's own codes, in both
 * directions. Letters, digits and function keys are mapped by offset within a run, and the rest
 * through namedKeys, where several GDK keys can share one code. Neither direction keeps state, and
 * 0 stands for a key with no counterpart.
 */
#include "platform/gui/detail/gdk_keys.h"

#include "platform/system/events.h"
#include "platform/system/input.h"

#include <gdk/gdk.h>

namespace lumivane::detail
{

namespace
{
struct KeyPair
{
    uint32_t keyval;
    int key;
};

// Order matters for the way back: GdkKeyFromVirtual takes the first row with a code, so keyEnter
// gives Return rather than KP_Enter and keyTilde gives grave.
constexpr KeyPair namedKeys[] = {
    {GDK_KEY_BackSpace, keyBackspace},
    {GDK_KEY_Tab, keyTab},
    {GDK_KEY_ISO_Left_Tab, keyTab},
    {GDK_KEY_Return, keyEnter},
    {GDK_KEY_KP_Enter, keyEnter},
    {GDK_KEY_Escape, keyEscape},
    {GDK_KEY_space, keySpace},
    {GDK_KEY_Page_Up, keyPageUp},
    {GDK_KEY_Page_Down, keyPageDown},
    {GDK_KEY_End, keyEnd},
    {GDK_KEY_Home, keyHome},
    {GDK_KEY_Left, keyLeft},
    {GDK_KEY_Up, keyUp},
    {GDK_KEY_Right, keyRight},
    {GDK_KEY_Down, keyDown},
    {GDK_KEY_Insert, keyInsert},
    {GDK_KEY_Delete, keyDelete},
    {GDK_KEY_Shift_L, keyLShift},
    {GDK_KEY_Shift_R, keyRShift},
    {GDK_KEY_Control_L, keyLControl},
    {GDK_KEY_Control_R, keyRControl},
    {GDK_KEY_Alt_L, keyLAlt},
    {GDK_KEY_Alt_R, keyRAlt},
    {GDK_KEY_grave, keyTilde},
    {GDK_KEY_asciitilde, keyTilde},
    {GDK_KEY_dead_grave, keyTilde},
    {GDK_KEY_asciicircum, keyTilde},
    {GDK_KEY_dead_circumflex, keyTilde},
};
} // namespace

int VirtualKeyFromGdk(uint32_t keyval)
{
    // Both letter cases give the same code: `c` and `C` are each 2 past the start of their run, so
    // both become keyA + 2.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return keyA + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return keyA + static_cast<int>(keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return key0 + static_cast<int>(keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return keyF1 + static_cast<int>(keyval - GDK_KEY_F1);
    for (const KeyPair& pair : namedKeys)
    {
        if (pair.keyval == keyval)
            return pair.key;
    }
    return 0;
}

int ModsFromGdk(uint32_t state)
{
    int mods = 0;
    if ((state & GDK_SHIFT_MASK) != 0)
        mods |= modShift;
    if ((state & GDK_CONTROL_MASK) != 0)
        mods |= modCtrl;
    if ((state & GDK_MOD1_MASK) != 0)
        mods |= modAlt;
    // Super often arrives as Mod4 under X11, so either bit counts; holding both still sets
    // modSuper once.
    if ((state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0)
        mods |= modSuper;
    return mods;
}

uint32_t GdkKeyFromVirtual(int key)
{
    // The upper bound is exclusive: keyA + 25 is the last letter, and it gives GDK_KEY_z.
    if (key >= keyA && key < keyA + 26)
        return GDK_KEY_a + static_cast<uint32_t>(key - keyA);
    if (key >= key0 && key < key0 + 10)
        return GDK_KEY_0 + static_cast<uint32_t>(key - key0);
    if (key >= keyF1 && key < keyF1 + 24)
        return GDK_KEY_F1 + static_cast<uint32_t>(key - keyF1);
    for (const KeyPair& pair : namedKeys)
    {
        if (pair.key == key)
            return pair.keyval;
    }
    return 0;
}

uint32_t GdkModsFromModifiers(int mods)
{
    uint32_t state = 0;
    if ((mods & modShift) != 0)
        state |= GDK_SHIFT_MASK;
    if ((mods & modCtrl) != 0)
        state |= GDK_CONTROL_MASK;
    if ((mods & modAlt) != 0)
        state |= GDK_MOD1_MASK;
    if ((mods & modSuper) != 0)
        state |= GDK_SUPER_MASK;
    return state;
}

} // namespace lumivane::detail
