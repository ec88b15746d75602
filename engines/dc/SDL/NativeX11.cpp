#include "dc/SDL/NativeX11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace {

// Xlib's default handler ends the program on any error; the check only needs to know of one.
int ignoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

bool nativeX11Window(SDL_Window* window, NativeX11Window* native)
{
    if (window == nullptr || native == nullptr)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    native->display = info.info.x11.display;
    native->window = info.info.x11.window;
    return true;
}

bool X11WindowExists(unsigned long long id)
{
    // X resource ids have 29 bits.
    if (id == 0 || id > 0x1FFFFFFFull)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    auto previous = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display, static_cast<Window>(id), &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}
