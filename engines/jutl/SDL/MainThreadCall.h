#pragma once
// Runs a function on the main thread and waits for it: the function travels in a
// session-component event of code 5, which the main loop's servicer runs.

#include <SDL2/SDL_events.h>

#include <functional>

class Signal;

constexpr Sint32 SessionEventMainThreadCall = 5;

// Runs work on the main thread and returns true once it has run there; on the main thread itself
// it runs at once. False, with work not run and never to run later, when ms pass first
// (0xFFFFFFFF: no limit), when stop (may be null) is set while waiting, when the event cannot be
// posted, or once the main loop has ended (VL_EndMainThreadCalls). A call that has begun to run
// when the wait ends is waited for, since work may use the caller's data.
bool VL_CallOnMainThread(std::function<void()> work, unsigned int ms, Signal* stop = nullptr);

// The servicer's part (main thread): runs the call an event of code 5 carries, unless its caller
// has given up, and frees the event's record.
void VL_ServiceMainThreadCall(const SDL_Event& event);

// The main loop has ended (main thread): calls still queued are abandoned and their records
// freed, waiting callers return false, and every later call fails at once.
void VL_EndMainThreadCalls();
// Undoes VL_EndMainThreadCalls (tests that run several loops in one process).
void VL_ResumeMainThreadCalls();
