#pragma once
// SDL events as a user's mouse and keyboard would make them, addressed to one window, for
// handing to ui::handleEvent directly.

#include <SDL2/SDL.h>

#include <string>

namespace synthetic {

SDL_Event mouseButton(Uint32 window, Uint32 type, int x, int y);
SDL_Event mouseMotion(Uint32 window, int x, int y, bool leftHeld);
SDL_Event key(Uint32 window, Uint32 type, SDL_Keycode sym, Uint16 modifiers = KMOD_NONE);
SDL_Event text(Uint32 window, std::string const& utf8);
SDL_Event windowEvent(Uint32 window, Uint8 what);
// The wheel turned by steps (negative: towards the user, down the content) over the point.
SDL_Event wheel(Uint32 window, int x, int y, int steps);

// Handles a press and release of the left button at the point (window pixels from the top
// left) through ui::handleEvent; true when both were consumed.
bool click(Uint32 window, int x, int y);
// A key pressed and released with the modifiers.
bool press(Uint32 window, SDL_Keycode sym, Uint16 modifiers = KMOD_NONE);
// Typed text.
bool type(Uint32 window, std::string const& utf8);

} // namespace synthetic
