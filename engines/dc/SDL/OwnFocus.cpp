/*
 * Keeps the last focus given as a window id that starts at 0 and returns to 0 once a focus event
 * shows the focus elsewhere.
 */
#include "dc/SDL/OwnFocus.h"

#include <SDL.h>

namespace {

Uint32 given = 0;  // the window's SDL id; 0: none

Uint32 idOf(SDL_Window* window) { return window != nullptr ? SDL_GetWindowID(window) : 0; }

} // namespace

void OwnFocus::given(SDL_Window* window) { ::given = idOf(window); }

bool OwnFocus::explains(SDL_Window* window, bool gained)
{
    if (::given == 0)
        return false;
    if ((gained && idOf(window) == ::given) || idOf(SDL_GetKeyboardFocus()) == ::given)
        return true;
    ::given = 0;
    return false;
}
