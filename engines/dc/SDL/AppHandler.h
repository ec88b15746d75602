#pragma once
// The program's handler of changes to the system's screens (SDL's display events): the current
// event session takes its monitors again. One per process; main thread only.

#include <SDL2/SDL_events.h>

class AppHandler {
public:
    AppHandler() = delete;

    // Asks the current event session's state to update its monitors; nothing without one.
    static void screensChanged(SDL_Event const& event);
};
