/*
 * Turns a timed wait into an open-ended one for the main loop. Each round runs the upkeep, asks
 * for a pending event, then waits on the source; only repeated failures end it without an event.
 * An empty upkeep or pending check is skipped.
 */
#include "app/macos/EventWait.h"

#include "app/macos/ProgramSignals.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>

namespace {

int waitWithSdl(SDL_Event* event, int timeoutMs)
{
    // Ticks are whole milliseconds, so a full 1000 ms wait may measure 999; adding 1 still counts
    // that as time passed, while 998 reads as an error.
    const Uint64 start = SDL_GetTicks64();
    if (SDL_WaitEventTimeout(event, timeoutMs) == 1)
        return 1;
    // SDL answers 0 both when the time has passed and on an error; only an error comes early.
    return SDL_GetTicks64() - start + 1 >= static_cast<Uint64>(timeoutMs) ? 0 : -1;
}

} // namespace

EventWait::EventWait()
    : EventWait(
          waitWithSdl, [](std::chrono::milliseconds pause) { SDL_Delay(static_cast<Uint32>(pause.count())); },
          ProgramSignals::takeQuit)
{
}

EventWait::EventWait(Source source, Pause pause, Pending pending)
    : m_source(std::move(source)), m_pause(std::move(pause)), m_pending(std::move(pending))
{
}

bool EventWait::next(SDL_Event& event)
{
    std::chrono::milliseconds pause = FirstPause;
    int failures = 0;
    for (;;) {
        if (m_upkeep)
            m_upkeep();
        if (m_pending && m_pending(&event))
            return true;
        const int waited = m_source(&event, static_cast<int>(Bound.count()));
        if (waited == 1)
            return true;
        if (waited == 0) {
            failures = 0;
            pause = FirstPause;
            continue;
        }
        // Ten failures in a row bring nine pauses: 10, 20, 40, 80, 160, 320, 640, 1000 and 1000
        // ms, about 3.3 s in all.
        if (++failures == FailuresBeforeGivingUp)
            return false;
        m_pause(pause);
        pause = std::min(pause * 2, LongestPause);
    }
}
