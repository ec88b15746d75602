#pragma once
// How the main loop waits for its next event: through a source (SDL's wait unless one is
// injected), in waits of at most Bound each. Nothing the loop serves may depend on a wake-up that
// something outside the process delivers: SDL wakes its waiting thread with an X client message
// to one of the program's windows, and another X client may have destroyed that window. Before
// each wait the loop's other cause to wake is checked (a signal's request to quit); work queued
// while a wake-up went astray is found by the next wait. A wait that passes its bound costs one
// wake-up of an idle program, once a second.
//
// A failed wait is tried again after a pause that doubles from FirstPause up to LongestPause, so
// a lasting error does not spin a core; an event or a wait that ran its bound resets the pauses.
// After FailuresBeforeGivingUp failures in a row the wait gives up.

#include <SDL2/SDL_events.h>

#include <chrono>
#include <functional>

class EventWait {
public:
    // Waits up to timeoutMs: 1 with the event filled, 0 when the time passed without one, -1 on
    // an error (SDL_GetError says which).
    using Source = std::function<int(SDL_Event* event, int timeoutMs)>;
    using Pause = std::function<void(std::chrono::milliseconds)>;
    // True with the event filled when the loop is asked for besides its queue.
    using Pending = std::function<bool(SDL_Event* event)>;

    static constexpr std::chrono::milliseconds Bound{1000};
    static constexpr std::chrono::milliseconds FirstPause{10};
    static constexpr std::chrono::milliseconds LongestPause{1000};
    static constexpr int FailuresBeforeGivingUp = 10;

    // SDL_WaitEventTimeout, pausing with SDL_Delay; a signal's quit (ProgramSignals) is pending.
    EventWait();
    EventWait(Source source, Pause pause, Pending pending);

    // True with the next event (a pending one first); false once the source has failed
    // FailuresBeforeGivingUp times in a row (each failure but the last followed by its pause).
    bool next(SDL_Event& event);
    // Work to run before each wait, before the pending check (the loop's upkeep).
    void beforeEachWait(std::function<void()> upkeep) { m_upkeep = std::move(upkeep); }

private:
    Source m_source;
    Pause m_pause;
    Pending m_pending;
    std::function<void()> m_upkeep;
};
