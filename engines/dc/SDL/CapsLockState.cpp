/*
 * Tests the Caps Lock bit of SDL's current modifier state.
 */
#include "dc/SDL/CapsLockState.h"

#include <SDL2/SDL_keyboard.h>

bool DCIsCapsLockOn()
{
    return (SDL_GetModState() & KMOD_CAPS) != 0;
}
