#pragma once
// A hidden 1x1 window kept for the program's life. SDL's blocking wait sleeps in the display's
// own wait, woken by an event posted to a window, only while some window exists; with none (a
// session whose host has opened no window yet) it polls every millisecond. The window is never
// shown and gets no events of its own.

#include <SDL2/SDL_video.h>

class WakeupWindow {
public:
    // Needs SDL's video; without a window (its creation failed) the wait keeps polling.
    WakeupWindow();
    ~WakeupWindow();
    WakeupWindow(const WakeupWindow&) = delete;
    WakeupWindow& operator=(const WakeupWindow&) = delete;

private:
    SDL_Window* m_window;
};
