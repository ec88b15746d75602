/*
 * Brackets a native window change between two pushed user events; the closing one is pushed only
 * after XSync and SDL_PumpEvents, because code 0 must queue behind the window events of the
 * change.
 */
#include "dc/SDL/EventSource.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include "dc/SDL/NativeX11.h"
#include "jutl/SDL/UserEvents.h"

namespace {

void pushCode(Sint32 code)
{
    if (DisplayComponentEventId < 0)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = static_cast<Uint32>(DisplayComponentEventId);
    event.user.code = code;
    SDL_PushEvent(&event);
}

} // namespace

void setEventSourceActive() { pushCode(1); }

void clearEventSource(SDL_Window* synced)
{
    NativeX11Window native;
    if (nativeX11Window(synced, &native))
        XSync(native.display, False);
    SDL_PumpEvents();
    pushCode(0);
}
