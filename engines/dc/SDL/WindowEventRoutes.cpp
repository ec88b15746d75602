/*
 * Turns SDL window events into repaints from the session's backing store or into requests to the
 * host. Exposes go either to the framed root window, through the session's invalid rectangle, or
 * to one host window, through the SDL store. Focus events are first matched against the focus the
 * client gave itself, and only what remains is reported.
 */
#include "dc/SDL/WindowEventRoutes.h"

#include <SDL.h>

#include "dc/RootWin.h"
#include "dc/SDL/InputTarget.h"
#include "dc/SDL/NativeWindow.h"
#include "dc/SDL/OwnFocus.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SDL/gfxBackingStoreSDL.h"
#include "dc/SessionData.h"

void refreshExposedWindow(SessionData& session, SDL_Window* window, const SDL_WindowEvent& event)
{
    const unsigned int sessionId = session.getSessionId();
    AbstractgfxBackingStore* store = session.getBackingStore();
    if (window == nullptr || store == nullptr)
        return;
    if (IsFramed(sessionId) && window == GetRootWindow(sessionId)) {
        if (!store->hasBuffer())
            return;
        // The invalid box is in desktop coordinates: the store's origin is the screen's.
        DCRect screen;
        GetRootWinScreenRect(&screen, sessionId);
        // Right and bottom are exclusive: a 1280 x 1024 store on a screen starting at (1920, 0)
        // gives 1920, 0, 3200, 1024.
        const DCRect whole{screen.left, screen.top, screen.left + static_cast<long>(store->getWidth()),
                           screen.top + static_cast<long>(store->getHeight())};
        session.AddInvalidRect(&whole);
        session.ProcessInvalidRect();
        return;
    }
    if (auto* shown = dynamic_cast<gfxBackingStoreSDL*>(store))
        shown->refreshWindow(window, isOwnExpose(event));
}

void reportLooseWindowEvent(const InputTarget& target, SDL_Window* window, Uint8 kind)
{
    const bool focus = kind == SDL_WINDOWEVENT_FOCUS_GAINED || kind == SDL_WINDOWEVENT_FOCUS_LOST;
    // Asked before the host window is looked up, because the call also forgets the window given
    // once the focus has moved on, even if this event's window is not a host window.
    if (focus && OwnFocus::explains(window, kind == SDL_WINDOWEVENT_FOCUS_GAINED))
        return;
    WindowSDL* host = WindowSDL::of(window);
    const auto* id = static_cast<const int*>(SDL_GetWindowData(window, WindowSDL::IdKey));
    if (host == nullptr || id == nullptr)
        return;
    // Going through unsigned int keeps the id at 32 bits where long is wider: -1 becomes
    // 0xFFFFFFFF and is not sign-extended.
    const auto windowId = static_cast<unsigned long>(static_cast<unsigned int>(*id));
    switch (kind) {
    case SDL_WINDOWEVENT_RESTORED:
        // Restored from the Dock by the user while the host still has the window minimised.
        if (!nativeIsWindowMinimized(window) && host->isMinimized())
            target.sendWindowRequest(windowId, DCWindowRestore);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (host->takesFocus()) {
            target.sendWindowRequest(windowId, DCWindowActivate);
            target.sendWindowRequest(windowId, DCWindowFocus);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        // The focus went to a tooltip-like host window under the pointer: the host keeps its.
        const WindowSDL* under = WindowSDL::of(SDL_GetMouseFocus());
        // With the pointer over none of the host's windows, or over one that can take the focus,
        // the loss is real and is reported.
        if (under == nullptr || under->takesFocus())
            target.sendWindowRequest(windowId, DCWindowDeactivate);
        break;
    }
    default:
        break;
    }
}
