#pragma once
// How the main loop waits for its next event: through a source (SDL's blocking wait unless one is
// injected). A failed wait is tried again after a pause that doubles from FirstPause up to
// LongestPause, so a lasting error does not spin a core; an event resets the pauses. After
// FailuresBeforeGivingUp failures in a row the wait gives up.

#include <SDL2/SDL_events.h>

#include <chrono>
#include <functional>

class EventWait {
public:
    // Fills the event and returns 1, or returns 0 on an error (SDL_GetError says which).
    using Source = std::function<int(SDL_Event*)>;
    using Pause = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds FirstPause{10};
    static constexpr std::chrono::milliseconds LongestPause{1000};
    static constexpr int FailuresBeforeGivingUp = 10;

    // SDL_WaitEvent, pausing with SDL_Delay.
    EventWait();
    EventWait(Source source, Pause pause);

    // True with the next event; false once the source has failed FailuresBeforeGivingUp times in
    // a row (each failure but the last followed by its pause).
    bool next(SDL_Event& event);

private:
    Source m_source;
    Pause m_pause;
};
