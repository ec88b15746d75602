#pragma once
// Keeps a framed window, frame and all, inside the desktop's work area: the part of its display
// that the window manager leaves to windows (_NET_WORKAREA, as SDL's usable bounds report it),
// so that neither the title bar nor the bottom edge falls off the screen. Main thread only.

#include <SDL.h>

// The client area that puts a window of that size, with a frame of those borders, inside the work
// area: the same size when it fits (a window that lies inside already keeps its place), else one
// cut to the work area; the place moved only as far as it must. Borders are top, left, bottom,
// right; a work area too small for the borders gives a client area of at least 1 x 1.
SDL_Rect DCPlaceInWorkArea(SDL_Rect window, const int borders[4], SDL_Rect workArea);

// Moves and resizes a shown window so that it lies inside the work area of its display. Waits for
// the X server's events first, so that the window manager's frame is known. The usable bounds
// come from DisplayBounds(); nothing changes when it knows none.
void DCFitWindowIntoWorkArea(SDL_Window* window);
