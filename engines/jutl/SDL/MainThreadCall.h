#pragma once
// Runs a function on the main thread, waiting for it or only queueing it: the function travels in
// a session-component event of code 5, which the main loop's servicer runs.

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

// Queues work behind the events already queued and returns at once, on the main thread too (where
// it does not run at once either). True once queued; the loop runs it when it reaches the event.
// False, with work not run, when the event cannot be posted or the main loop has ended. Work that
// is never run (not queued, or abandoned by the loop's end) is destroyed unrun: whatever it owns
// is freed by its own destructor, where that happens.
bool VL_QueueOnMainThread(std::function<void()> work);

// The servicer's part (main thread): runs the call an event of code 5 carries, unless its caller
// has given up, and frees the event's record.
void VL_ServiceMainThreadCall(const SDL_Event& event);

// The main loop has ended (main thread): calls still queued are abandoned and their records
// freed, waiting callers return false, and every later call fails at once.
void VL_EndMainThreadCalls();
// Undoes VL_EndMainThreadCalls (tests that run several loops in one process).
void VL_ResumeMainThreadCalls();
