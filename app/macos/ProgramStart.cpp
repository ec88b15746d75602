#include "app/macos/ProgramStart.h"

#include "app/macos/DisplayHooks.h"
#include "app/macos/ProgramSignals.h"
#include "clwdll/MAC/DialogEventHandlers.h"
#include "clwdll/ReconnectGiveUp.h"
#include "jutl/ProcessLocale.h"
#include "jutl/SDL/MainThreadCall.h"
#include "jutl/SDL/TiedMessageBox.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/app/VL_ApplicationDelegate.h"
#include "platform/view/SurfaceBacking.h"
#include "platform/x11/WindowGoneWatch.h"
#include "platform/x11/X11Errors.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// The session thread's quit event takes microseconds; the bound only keeps a stuck thread from
// holding the program's end.
constexpr std::chrono::milliseconds LastSessionSdlCallBound{10000};
// A box that a signal ended has given its asker an answer, which the asker may still act on: the
// host's close is answered after its box, then the session ends. A signal ends the program
// within 2 s: the loop sees it at once when the box goes (otherwise within its one-second wait),
// and the session has a second to end.
constexpr std::chrono::milliseconds EndedBoxAskerBound{1000};

bool isHeadlessDriver(const char* name)
{
    return name != nullptr && (strcasecmp(name, "offscreen") == 0 || strcasecmp(name, "dummy") == 0);
}

void announceLaunched()
{
    SDL_Event event{};
    event.type = static_cast<Uint32>(ApplicationComponentEventId);
    event.user.code = 0;
    SDL_PushEvent(&event);
}

} // namespace

bool videoDriverAcceptable(const char* current, const char* requested)
{
    if (current == nullptr)
        return false;
    return !isHeadlessDriver(current) || (requested != nullptr && strcasecmp(requested, current) == 0);
}

int runProgram(int argc, char** argv, MainLoop::SessionStarter startSession, SessionThreadEnd& sessionEnd)
{
    UTL_InitProcessLocale();
    ProgramSignals::install();
    // Before SDL's video starts: SDL's own error handler passes X errors on to the one it finds.
    x11::installErrorLog();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return 1;
    }
    if (!videoDriverAcceptable(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
        std::fprintf(stderr, "No display to show the client's windows on (SDL took its \"%s\" video driver).\n",
                     SDL_GetCurrentVideoDriver());
        SDL_Quit();
        return 1;
    }
    view::chooseSurfaceBacking();
    if (!VL_RegisterUserEventTypes()) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    installDialogEventHandlers();
    installDisplayHooks();
    initializeNativeApplicationDelegate(argc, const_cast<const char**>(argv), announceLaunched);
    const EventHandlerSlots& handlers = eventHandlerSlots();
    if (handlers.initialize != nullptr)
        handlers.initialize();
    nativeApplicationDelegate()->applicationDidFinishLaunching();

    bool quit = false;
    {
        MainLoop loop(std::move(startSession), argc, argv, handlers);
        quit = loop.run();
        // The session's end needs the main thread (its channels' processor), so the loop goes on
        // serving until then.
        if (quit && VL_TiedMessageBoxWasEnded() &&
            !loop.serveUntil([&sessionEnd] { return sessionEnd.loopEnded(); }, EndedBoxAskerBound))
            std::fputs("The session did not end within a second of its box's end; the program ends regardless.\n",
                       stderr);
    }
    if (!quit)
        std::fprintf(stderr, "Waiting for events failed again and again (%s); the program ends.\n", SDL_GetError());
    ReconnectGiveUp::instance().quit();
    VL_EndMainThreadCalls();
    if (!sessionEnd.closeForTeardown(LastSessionSdlCallBound))
        std::fputs("The session thread's last SDL call did not return; SDL is shut down regardless.\n", stderr);
    // SDL's teardown would destroy the windows that other X clients destroyed, and wait there for
    // X events that never come; the process ends right after, and the server frees the rest.
    if (x11::WindowGoneWatch::lostCount() == 0)
        SDL_Quit();
    else
        std::fputs("SDL's own teardown is left out: windows of the program were destroyed by another X client.\n",
                   stderr);
    return quit ? 0 : 1;
}
