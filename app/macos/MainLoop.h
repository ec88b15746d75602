#pragma once
// The main thread's event loop: it serves the program's four user event types and SDL's input and
// window events until SDL_QUIT. Every window, dialog and menu is served here. Before each wait the
// owners of windows that other X clients destroyed are told (x11::WindowGoneWatch).

#include "app/macos/EventHandlerSlots.h"
#include "app/macos/EventWait.h"
#include "app/macos/WakeupWindow.h"

#include <SDL2/SDL_events.h>

#include <chrono>
#include <functional>

class MainLoop {
public:
    // Starts the session with the arguments the application delegate gathered (main's own when it
    // has none); called for the application event of code 0.
    using SessionStarter = std::function<void(int argc, char** argv)>;

    MainLoop(SessionStarter startSession, int argc, char** argv, EventHandlerSlots const& handlers,
             EventWait wait = EventWait());

    // Handles one event; false for SDL_QUIT (the loop ends), true otherwise. The toolkit's windows
    // see every other event first. After a request to close the last window but the loop's
    // wake-up window (whoever took it), SDL_QUIT follows, as SDL does for its last window.
    bool dispatch(SDL_Event const& event);
    // Waits for events and dispatches them until SDL_QUIT (true), or until the wait gives up after
    // repeated failures (false; SDL_GetError says why).
    bool run();
    // After run: goes on dispatching events, quit events aside, until done() is true (checked
    // every few milliseconds) or bound has passed (false).
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

private:
    void handle(SDL_Event const& event);
    void startSession();

    SessionStarter m_startSession;
    int m_argc;
    char** m_argv;
    EventHandlerSlots const& m_handlers;
    EventWait m_wait;
    WakeupWindow m_wakeup;
};
