/*
 * Runs the tests' event loop on the calling thread: each turn waits briefly for one event and
 * passes it to the session handlers or to the windows, until done() holds or the time is up.
 */
#include "tests/clwdll/MAC/support/AlertEvents.h"

#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Events.h"
#include "tests/platform/ui/support/EventPolling.h"

bool handleAlertEventsUntil(SecurityDlgMacSDL*& alert, std::function<bool()> const& done,
                            std::chrono::seconds bound)
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        SDL_Event event;
        if (!nextEvent(event, 20))
            continue;
        if (event.type == static_cast<Uint32>(SessionComponentEventId)) {
            if (event.user.code == SessionEventSecurityAlert)
                alert = static_cast<SecurityDlgMacSDL*>(event.user.data1);
            VL_ServiceSessionComponentEvent(event);
        } else {
            ui::handleEvent(event);
        }
    }
    // Asked once more, so that a condition met just as the time ran out still counts.
    return done();
}
