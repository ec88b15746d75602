#include "app/macos/WakeupWindow.h"

#include <SDL2/SDL.h>

WakeupWindow::WakeupWindow()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        open();
    if (m_window != nullptr)
        SDL_AddEventWatch(&WakeupWindow::noteClose, this);
}

WakeupWindow::~WakeupWindow()
{
    SDL_DelEventWatch(&WakeupWindow::noteClose, this);
    m_goneWatch.reset();
    if (m_window != nullptr && !m_gone)
        SDL_DestroyWindow(m_window);
}

void WakeupWindow::open()
{
    m_window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY);
    m_gone = false;
    if (m_window != nullptr)
        m_goneWatch.emplace(m_window, [this] { m_gone = true; });
}

void WakeupWindow::renewAfterLosses()
{
    const unsigned long lost = x11::WindowGoneWatch::lostCount();
    if (lost == m_lossesSeen || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    m_lossesSeen = lost;
    SDL_Window* old = m_window;
    const bool oldGone = m_gone;
    m_goneWatch.reset();
    open();
    if (old != nullptr && !oldGone)
        SDL_DestroyWindow(old);
}

// Runs on the thread that adds an event, before it is queued; SDL makes window events on the
// main thread.
int WakeupWindow::noteClose(void* self, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE)
        static_cast<WakeupWindow*>(self)->m_closed.store(event->window.windowID);
    return 1;
}

bool WakeupWindow::takeLastWindowClosed()
{
    const Uint32 closed = m_closed.exchange(0);
    if (closed == 0 || !SDL_GetHintBoolean(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, SDL_TRUE))
        return false;
    // SDL numbers windows in the order made, so a window made now bounds every id in use. This
    // runs only after a window was asked to close.
    SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe == nullptr)
        return false;
    const Uint32 bound = SDL_GetWindowID(probe);
    SDL_DestroyWindow(probe);
    const Uint32 own = SDL_GetWindowID(m_window);
    for (Uint32 id = 1; id < bound; ++id) {
        if (id != own && id != closed && SDL_GetWindowFromID(id) != nullptr)
            return false;
    }
    return true;
}
