#include "dc/SDL/BatchEventPump.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

#include "dc/SDL/EventHandlerSDL.h"
#include "jutl/SDL/UserEvents.h"
#include "platform/ui/Events.h"
#include "platform/x11/WindowGoneWatch.h"

namespace {

constexpr Uint32 FirstInput = SDL_WINDOWEVENT;  // 0x200
constexpr Uint32 LastInput = SDL_MOUSEWHEEL;    // 0x403

// The event-source frame's type, 0 before the user event types are registered.
Uint32 frameType()
{
    return DisplayComponentEventId > 0 ? static_cast<Uint32>(DisplayComponentEventId) : 0;
}

bool taken(Uint32 type, Uint32 frame)
{
    return (type >= FirstInput && type <= LastInput) || (frame != 0 && type == frame);
}

// The first queued event that the pump takes, out of the queue; false when none is left. The
// events of the span from the input types to the frame's type are peeked in queue order; the
// first one to take is then taken by its type, which no event before it has.
bool nextEvent(Uint32 frame, SDL_Event* event)
{
    if (SDL_HasEvents(FirstInput, LastInput) != SDL_TRUE && (frame == 0 || SDL_HasEvent(frame) != SDL_TRUE))
        return false;
    const Uint32 last = std::max(LastInput, frame);
    std::vector<SDL_Event> queued(64);
    for (;;) {
        const int n = SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_PEEKEVENT, FirstInput, last);
        if (n <= 0)
            return false;
        for (int i = 0; i < n; ++i) {
            const Uint32 type = queued[static_cast<size_t>(i)].type;
            if (taken(type, frame))
                return SDL_PeepEvents(event, 1, SDL_GETEVENT, type, type) == 1;
        }
        if (static_cast<size_t>(n) < queued.size())
            return false;
        queued.resize(queued.size() * 2);
    }
}

void hand(const SDL_Event& event, Uint32 frame)
{
    // The client's own windows (dialogs, the menu popup) take their events first, as in the main
    // loop: a click on them is theirs, not the host's.
    if (ui::handleEvent(event))
        return;
    if (frame != 0 && event.type == frame)
        EventHandlerSDL::SDLDisplayComponentEvent(event);
    else if (event.type >= SDL_KEYDOWN && event.type <= SDL_TEXTINPUT)
        EventHandlerSDL::SDLKeyEvent(event);
    else if (event.type >= SDL_MOUSEMOTION && event.type <= SDL_MOUSEWHEEL)
        EventHandlerSDL::SDLMouseEvent(event);
    else if (event.type == SDL_WINDOWEVENT)
        EventHandlerSDL::SDLWindowEvent(event);
}

}  // namespace

void DCPumpBatchEvents()
{
    SDL_PumpEvents();
    // Windows that another X client destroyed are let go before the batch's next request uses them.
    x11::WindowGoneWatch::serveGoneWindows();
    const Uint32 frame = frameType();
    SDL_Event event;
    while (nextEvent(frame, &event))
        hand(event, frame);
}
