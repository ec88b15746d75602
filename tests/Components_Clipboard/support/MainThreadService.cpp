/*
 * Waits for SDL events at most 10 ms at a time, so done() and the deadline are checked again even
 * when no event arrives.
 */
#include "tests/Components_Clipboard/support/MainThreadService.h"

#include <SDL2/SDL.h>

#include <chrono>

#include "jutl/SDL/UserEvents.h"

bool serviceMainThreadUntil(std::function<bool()> const& done)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10) == 1)
            VL_ServiceSessionComponentEvent(event);
    }
    return done();
}
