/*
 * Lets a session thread obtain a window that the main thread creates. PostBaseWindowRequest puts a
 * pointer to the request into an SDL event and blocks; the main loop calls
 * ServiceBaseWindowRequest, which fills in the request and wakes the waiter. The handler must be
 * installed before a request is posted.
 */
#include "clwdll/MAC/BaseWindowRequest.h"

#include <SDL2/SDL.h>

#include "jutl/SDL/UserEvents.h"
#include "jutl/Signal.h"

void InstallBaseWindowHandler()
{
    VL_SetSessionEventHandler(SessionEventBaseWindow, ServiceBaseWindowRequest);
}

void RemoveBaseWindowHandler()
{
    VL_SetSessionEventHandler(SessionEventBaseWindow, nullptr);
}

namespace {
BaseWindowFitter g_fitter = nullptr;
}

BaseWindowFitter SetBaseWindowFitter(BaseWindowFitter fitter)
{
    const BaseWindowFitter previous = g_fitter;
    g_fitter = fitter;
    return previous;
}

void ServiceBaseWindowRequest(void* data)
{
    auto* request = static_cast<BaseWindowRequest*>(data);
    SDL_Window* window = SDL_CreateWindow(request->title != nullptr ? request->title : "", request->x, request->y,
                                          request->width, request->height,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS);
    // A window of the whole display's size would reach below the screen under a window manager.
    if (window != nullptr && g_fitter != nullptr)
        g_fitter(window);
    // Read back after the fitter has run, so the request holds the final place and size. On
    // failure it keeps the values asked for.
    if (window != nullptr) {
        SDL_GetWindowPosition(window, &request->x, &request->y);
        SDL_GetWindowSize(window, &request->width, &request->height);
    }
    if (request->result != nullptr)
        *request->result = window;
    // This comes last: once woken, the waiter may discard the request and the signal, so neither
    // may be touched afterwards.
    if (request->done != nullptr)
        request->done->set();
}

bool PostBaseWindowRequest(BaseWindowRequest& request)
{
    if (!VL_UserEventTypesRegistered())
        return false;
    Signal done;
    done.reset();
    request.done = &done;
    SDL_Event event;
    SDL_memset(&event, 0, sizeof event);
    event.type = static_cast<Uint32>(SessionComponentEventId);
    event.user.code = SessionEventBaseWindow;
    event.user.data1 = &request;
    // SDL returns 0 for a filtered event and a negative number for an error. No handler would run
    // in either case, so waiting would never end.
    if (SDL_PushEvent(&event) != 1) {
        request.done = nullptr;
        return false;
    }
    // The event points to the caller's request and the local signal, so this function must not
    // return before both have been used.
    done.wait();
    request.done = nullptr;
    return true;
}

void GetBaseWindowSize(SDL_Window* window, int* width, int* height)
{
    SDL_GetWindowSize(window, width, height);
}

void ClearAwayBaseWindow(SDL_Window* window)
{
    // The surface belongs to the window and is not freed here; without one, only the painting is
    // skipped.
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
        SDL_UpdateWindowSurface(window);
    }
    SDL_DestroyWindow(window);
}
