#include "platform/x11/WindowGoneWatch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace x11 {

namespace {

struct Watched {
    unsigned long xwindow;
    WindowGoneWatch::Handler handler;
};

// The watches by entry; main thread only.
std::map<unsigned long, Watched> g_watched;
unsigned long g_nextEntry = 1;
unsigned long g_lost = 0;

// The X windows whose destroy notices the watch saw. The watch runs on the thread that pumps
// SDL's events (the main thread under X11) and on every thread that pushes an event, so the list
// has a lock of its own; the flag lets the main loop skip the lock while nothing is noted.
std::mutex g_goneLock;
std::vector<unsigned long> g_gone;
std::atomic<bool> g_anyGone{false};

int noteDestroyed(void*, SDL_Event* event)
{
    if (event->type != SDL_SYSWMEVENT)
        return 0;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify) {
        std::lock_guard guard(g_goneLock);
        g_gone.push_back(message->msg.x11.event.xdestroywindow.window);
        g_anyGone.store(true);
    }
    return 0;
}

// SDL drops its watches and turns its window-manager events off again when its events end, so
// every new watch makes sure that both are in force (a filter would serve as well, but setting
// one throws away every event queued).
void noteDestroyNotices()
{
    SDL_DelEventWatch(noteDestroyed, nullptr);
    SDL_AddEventWatch(noteDestroyed, nullptr);
    if (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) != SDL_ENABLE)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

} // namespace

bool windowOf(SDL_Window* window, Display** display, unsigned long* xwindow)
{
    if (window == nullptr)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

WindowGoneWatch::WindowGoneWatch(SDL_Window* window, Handler handler)
{
    Display* display = nullptr;
    unsigned long xwindow = 0;
    if (!windowOf(window, &display, &xwindow))
        return;
    noteDestroyNotices();
    m_id = g_nextEntry++;
    g_watched.emplace(m_id, Watched{xwindow, std::move(handler)});
}

WindowGoneWatch::~WindowGoneWatch()
{
    if (m_id != 0)
        g_watched.erase(m_id);
}

int WindowGoneWatch::serveGoneWindows()
{
    if (!g_anyGone.load())
        return 0;
    std::vector<unsigned long> gone;
    {
        std::lock_guard guard(g_goneLock);
        gone.swap(g_gone);
        g_anyGone.store(false);
    }
    int served = 0;
    for (unsigned long xwindow : gone) {
        // The program's own windows end with notices too, after their watches have gone.
        for (auto entry = g_watched.begin(); entry != g_watched.end(); ++entry) {
            if (entry->second.xwindow != xwindow)
                continue;
            // Out of the table first: the handler may destroy this watch and others.
            Handler handler = std::move(entry->second.handler);
            g_watched.erase(entry);
            ++g_lost;
            handler();
            ++served;
            break;
        }
    }
    return served;
}

unsigned long WindowGoneWatch::lostCount() { return g_lost; }

} // namespace x11
