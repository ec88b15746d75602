#include "app/macos/EventWait.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>

EventWait::EventWait()
    : EventWait(SDL_WaitEvent, [](std::chrono::milliseconds pause) { SDL_Delay(static_cast<Uint32>(pause.count())); })
{
}

EventWait::EventWait(Source source, Pause pause) : m_source(std::move(source)), m_pause(std::move(pause)) {}

bool EventWait::next(SDL_Event& event)
{
    std::chrono::milliseconds pause = FirstPause;
    for (int failures = 1;; ++failures) {
        if (m_source(&event) == 1)
            return true;
        if (failures == FailuresBeforeGivingUp)
            return false;
        m_pause(pause);
        pause = std::min(pause * 2, LongestPause);
    }
}
