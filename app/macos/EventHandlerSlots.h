#pragma once
// The display client's share of the main loop: input, window and display-component events go to
// its event handler. Each slot is null until the display's handler is part of the build; a null
// slot drops its events. To fill the slots, set them in EventHandlerSlots.cpp to the handler's
// functions (EventHandlerSDL::Initialize, SDLKeyEvent, SDLMouseEvent, SDLWindowEvent,
// SDLDisplayComponentEvent) and add the display library to this folder's dependencies.

#include <SDL2/SDL_events.h>

struct EventHandlerSlots {
    void (*initialize)();
    void (*keyEvent)(SDL_Event const&);
    void (*mouseEvent)(SDL_Event const&);
    void (*windowEvent)(SDL_Event const&);
    void (*displayComponentEvent)(SDL_Event const&);
};

// The slots the program's loop uses.
EventHandlerSlots const& eventHandlerSlots();
