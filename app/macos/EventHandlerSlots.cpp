/*
 * Binds the main loop's event slots to static display handlers in one constant table that lives
 * until the process ends, so MainLoop can keep just a reference to it.
 */
#include "app/macos/EventHandlerSlots.h"

#include "dc/SDL/AppHandler.h"
#include "dc/SDL/EventHandlerSDL.h"

EventHandlerSlots const& eventHandlerSlots()
{
    static constexpr EventHandlerSlots slots{
        &EventHandlerSDL::Initialize,
        [](SDL_Event const& event) { EventHandlerSDL::SDLKeyEvent(event); },
        [](SDL_Event const& event) { EventHandlerSDL::SDLMouseEvent(event); },
        [](SDL_Event const& event) { EventHandlerSDL::SDLWindowEvent(event); },
        [](SDL_Event const& event) { EventHandlerSDL::SDLDisplayComponentEvent(event); },
        &AppHandler::screensChanged,
    };
    return slots;
}
