#pragma once
// Where the windows menu's popup opens: next to the pointer and wholly inside the work area of
// the pointer's display, as a menu opens. Main thread only.

#include <SDL.h>

// The popup of that size with its corner pixel under the pointer: below and to the right of it
// where it fits, else above or to the left of it, then moved only as far as it must to lie inside
// the work area (a popup larger than the area starts at its top or left edge).
SDL_Rect MenuPopupPlace(SDL_Point pointer, int width, int height, SDL_Rect workArea);

// The pointer's position on the screen as the X server has it now, not as SDL last saw it over
// one of the program's windows.
SDL_Point MenuPopupPointer();
// The work area of the display under the point: its usable bounds (DisplayBounds()); false
// when they are not known.
bool MenuPopupWorkArea(SDL_Point point, SDL_Rect* area);
