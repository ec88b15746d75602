#pragma once
// The releases of keys and mouse buttons that went down in a toolkit window which hid or closed
// before they came up (Escape that cancels a popup, a click that dismisses it). They belong to
// nobody else, so the toolkit drops them wherever SDL sends them: the window that gets the focus
// next does not hear of a key it never saw pressed. Main thread only.

#include <SDL2/SDL_events.h>

#include <set>

namespace ui {

// The SDL_BUTTON mask bit of a button number; none for a number SDL never reports (0, or above
// 32), which SDL_BUTTON would shift by a negative or too large count.
inline Uint32 buttonBit(Uint8 button)
{
    return button >= 1 && button <= 32 ? Uint32{1} << (button - 1) : 0;
}

// Adds the keys (scan codes) and buttons (SDL_BUTTON masks) to the releases to drop.
void swallowReleases(std::set<SDL_Scancode> const& keys, Uint32 buttons);
// True, and forgotten, for the release of such a key or button; a new press of one forgets
// it as well (its release was lost on the way).
bool takeSwallowedRelease(SDL_Event const& event);

} // namespace ui
