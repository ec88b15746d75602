#pragma once
// The display client's share of the main loop: input, window and display-component events go to
// its event handler (EventHandlerSDL), the system's display events (screens added, removed or
// changed) to AppHandler. A null slot drops its events.

#include <SDL2/SDL_events.h>

struct EventHandlerSlots {
    void (*initialize)();
    void (*keyEvent)(SDL_Event const&);
    void (*mouseEvent)(SDL_Event const&);
    void (*windowEvent)(SDL_Event const&);
    void (*displayComponentEvent)(SDL_Event const&);
    void (*screensChanged)(SDL_Event const&);
};

// The slots the program's loop uses.
EventHandlerSlots const& eventHandlerSlots();
