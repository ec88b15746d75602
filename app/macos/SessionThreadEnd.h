#pragma once
// Orders the session thread's last use of SDL (the quit event it posts when its loop has ended)
// before the program's SDL teardown on the main thread. The session thread is not joined: it
// may still be connected when the user quits, and then the program ends without waiting for it.
// Once it has begun its last SDL call, though, the teardown waits (bounded) for that call to
// return; once the teardown has begun, that last call is not made.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class SessionThreadEnd {
public:
    // Session thread: runs call unless the main thread has begun SDL's teardown; true when it ran.
    bool runLastSdlCall(std::function<void()> const& call);
    // True once the session thread has come to its last SDL call (its loop has ended), whether
    // or not the call is then made.
    bool loopEnded();
    // Main thread, before SDL_Quit: no last call begins after this; one under way is waited for
    // up to bound. False when it was still running at the bound (the teardown goes on).
    bool closeForTeardown(std::chrono::milliseconds bound);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_callRunning = false;
    bool m_loopEnded = false;
};
