#include "dc/SDL/NativeX11.h"

#include <X11/Xlib.h>

#include "platform/x11/WindowGoneWatch.h"
#include "platform/x11/X11Errors.h"

bool nativeX11Window(SDL_Window* window, NativeX11Window* native)
{
    return native != nullptr && x11::windowOf(window, &native->display, &native->window);
}

bool X11WindowExists(unsigned long long id)
{
    // X resource ids have 29 bits.
    if (id == 0 || id > 0x1FFFFFFFull)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool found = false;
    {
        // The check only needs to know of an error; the other connections' errors go on to the
        // process's handler meanwhile.
        x11::ErrorTrap trap(display);
        XWindowAttributes attributes;
        found = XGetWindowAttributes(display, static_cast<Window>(id), &attributes) != 0;
        XSync(display, False);
        found = found && trap.caught() == 0;
    }
    XCloseDisplay(display);
    return found;
}
