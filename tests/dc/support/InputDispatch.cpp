/*
 * Sorts an event by its type alone and passes it on unchanged. Any other type, such as SDL_QUIT,
 * reaches no handler and gives false, leaving it to the caller.
 */
#include "tests/dc/support/InputDispatch.h"

#include "dc/SDL/EventHandlerSDL.h"

bool handInputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
        EventHandlerSDL::SDLKeyEvent(event);
        return true;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        EventHandlerSDL::SDLMouseEvent(event);
        return true;
    case SDL_WINDOWEVENT:
        EventHandlerSDL::SDLWindowEvent(event);
        return true;
    default:
        return false;
    }
}
