#pragma once
// A hidden 1x1 window kept while the main loop runs. SDL's blocking wait sleeps in the display's
// own wait, woken by an event posted to a window, only while some window exists; with none (a
// session whose host has opened no window yet) it polls every millisecond. The window is never
// shown and gets no events of its own. SDL wakes its waiting thread through the newest of its
// windows; after another X client has destroyed any of the program's windows, that may be a gone
// one, so a new wake-up window is made (renewAfterLosses), the newest again. A gone wake-up
// window is left to SDL's list untouched (see x11::WindowGoneWatch).
//
// SDL quits by itself when the last window of its list is asked to close; with this window
// always in the list it no longer does, so this class notes each close request as SDL makes it
// (whoever takes the event later: the main loop or a display batch's pump) and tells the loop
// when the window closed was the last but this one.

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include "platform/x11/WindowGoneWatch.h"

#include <atomic>
#include <optional>

class WakeupWindow {
public:
    // Needs SDL's video; without it (or when the window cannot be made) there is no window, the
    // wait keeps polling and SDL's own quit on the last window's close stands.
    WakeupWindow();
    ~WakeupWindow();
    WakeupWindow(const WakeupWindow&) = delete;
    WakeupWindow& operator=(const WakeupWindow&) = delete;

    // True once after a window was asked to close while no other window but this one remained
    // besides it, and SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE does not say no. Main thread.
    bool takeLastWindowClosed();
    // Main thread: when windows were lost since the last call (x11::WindowGoneWatch::lostCount),
    // replaces the window by a new one.
    void renewAfterLosses();

private:
    static int noteClose(void* self, SDL_Event* event);
    void open();

    SDL_Window* m_window = nullptr;
    bool m_gone = false;  // another X client destroyed m_window
    std::optional<x11::WindowGoneWatch> m_goneWatch;
    unsigned long m_lossesSeen = 0;
    std::atomic<Uint32> m_closed{0};  // the id of the window last asked to close, 0 for none
};
