#pragma once
// Hands an SDL event to the input handler's entry for its kind, as the program's main loop does:
// keys and text to SDLKeyEvent, the mouse to SDLMouseEvent, window events to SDLWindowEvent.

#include <SDL.h>

// Whether the event was one of those kinds (and so handed on).
bool handInputEvent(const SDL_Event& event);
