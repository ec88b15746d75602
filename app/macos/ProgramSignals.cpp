#include "app/macos/ProgramSignals.h"

#include "jutl/SDL/TiedMessageBox.h"

#include <SDL2/SDL_hints.h>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

// Async-signal-safe: an atomic store and the box's end, which only signals the box's process.
void onSignal(int number)
{
    g_received.store(number);
    VL_EndTiedMessageBoxes();
}

} // namespace

void ProgramSignals::install()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT}) {
        // A signal that the program was started to ignore (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

bool ProgramSignals::received() { return g_received.load() != 0; }

bool ProgramSignals::takeQuit(SDL_Event* event)
{
    if (!received())
        return false;
    SDL_zerop(event);
    event->type = SDL_QUIT;
    return true;
}
