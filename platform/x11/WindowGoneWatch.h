#pragma once
// Tells the owner of an SDL window when another X client has destroyed the window's X window
// under the program (any client on the display may). SDL does not notice: it keeps the window in
// its list, goes on making requests on it, and may choose it as the target of the client message
// that wakes its waiting thread, which then never arrives. The owner is told once, on the main
// thread, and then makes no call on the window any more, not even SDL_DestroyWindow: SDL's
// teardown of a window waits for X events that a window destroyed by another client never
// sends. Its record stays in SDL's list until the program ends (a few hundred bytes a window),
// and the program's end skips SDL's teardown once a window was lost (lostCount).
//
// The X server's destroy notices reach SDL through its own connection; the first watch turns on
// SDL's window-manager events and notes each destroyed window as its event is queued (an event
// watch). The events themselves stay in the queue, where the loops pass them by.

#include <functional>

struct SDL_Window;
struct _XDisplay;

namespace x11 {

// The X connection and window under an SDL window: true with both filled when SDL shows the
// window through X11; false for a null window and under other video drivers.
bool windowOf(SDL_Window* window, _XDisplay** display, unsigned long* xwindow);

class WindowGoneWatch {
public:
    using Handler = std::function<void()>;

    // Main thread. Watches the window's X window; the handler runs from serveGoneWindows, at most
    // once, after a destroy notice of it. Under other video drivers nothing is watched.
    WindowGoneWatch(SDL_Window* window, Handler handler);
    ~WindowGoneWatch();
    WindowGoneWatch(const WindowGoneWatch&) = delete;
    WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

    // Main thread: runs the handlers of the watched windows destroyed since the last call and
    // returns how many ran. A handler may destroy its own watch and others.
    static int serveGoneWindows();
    // Main thread: how many watched windows were lost since the program started.
    static unsigned long lostCount();

private:
    unsigned long m_id = 0;  // the watch's entry, 0 when nothing is watched
};

} // namespace x11
