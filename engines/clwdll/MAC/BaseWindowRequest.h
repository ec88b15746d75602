#pragma once
// The request for a session's base window, which another thread hands to the main thread with the
// session-component event of code 0, the main thread's handler of it, and the window's other SDL
// calls: its size, and its clearing away when the session ends.

struct SDL_Window;
class Signal;

struct BaseWindowRequest {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    char const* title = nullptr;  // UTF-8
    SDL_Window** result = nullptr;  // where the new window (null on failure) is stored
    Signal* done = nullptr;          // set once the result is stored; may be null
};

// Installs and removes the handler of code 0 in the main loop's table.
void InstallBaseWindowHandler();
void RemoveBaseWindowHandler();

// The presentation layer's fit of a new base window, frame and all, into the desktop's work area,
// which the program installs at start (the session does not reach the presentation layer). Main
// thread only. Returns the fitter it replaced; without one a window keeps the request's place.
using BaseWindowFitter = void (*)(SDL_Window* window);
BaseWindowFitter SetBaseWindowFitter(BaseWindowFitter fitter);

// On the main thread: the window at the request's place and size, shown with input and mouse
// focus and then fitted by the installed fitter; stored through result, with the place and size
// it got stored in the request, then done is set.
void ServiceBaseWindowRequest(void* request);

// From any thread but the main one: posts the request and waits until the main thread has served
// it. False (and nothing stored) when the event cannot be posted.
bool PostBaseWindowRequest(BaseWindowRequest& request);

// The window's client area size.
void GetBaseWindowSize(SDL_Window* window, int* width, int* height);

// On the main thread: paints the window white, shows that and destroys the window.
void ClearAwayBaseWindow(SDL_Window* window);
