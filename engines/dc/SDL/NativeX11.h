#pragma once
// The X11 window under an SDL window, for the few things SDL does not do itself (stacking without
// taking focus, the minimised title, waiting for the server's events). X's own headers stay in
// the .cpp files that call Xlib.

struct SDL_Window;
struct _XDisplay;

struct NativeX11Window {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};

// True, with the display and window filled, when SDL shows the window through X11; false for
// a null window and under other video drivers.
bool nativeX11Window(SDL_Window* window, NativeX11Window* native);

// True when the X server of the program's display knows a window of that id. Asked over a
// connection of its own whose errors are caught, so an id that names nothing is only false.
bool X11WindowExists(unsigned long long id);
