#pragma once
// The test loops' way of taking the next SDL event. SDL 2.26 lets a waiting SDL_WaitEvent be
// woken by another thread's SDL_PushEvent through an X event sent to one of the program's
// windows; when that window is destroyed at the same moment, the X server answers BadWindow
// and Xlib ends the program (SDL 2.28 clears the window on destruction). The tests' main loops
// poll instead, so that only the code under test can meet that race.

#include <SDL2/SDL.h>

// The next event within timeoutMs milliseconds; false when none came.
inline bool nextEvent(SDL_Event& event, int timeoutMs)
{
    Uint32 const start = SDL_GetTicks();
    while (SDL_PollEvent(&event) == 0) {
        if (SDL_GetTicks() - start >= static_cast<Uint32>(timeoutMs))
            return false;
        SDL_Delay(1);
    }
    return true;
}
