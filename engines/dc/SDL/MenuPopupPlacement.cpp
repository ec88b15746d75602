#include "dc/SDL/MenuPopupPlacement.h"

#include "dc/DisplayBounds.h"
#include "dc/SDL/WorkAreaPlacement.h"

#include <X11/Xlib.h>

namespace {

// One axis: from the pointer onwards where that fits, else ending at it. Either way the pointer
// is over the popup's corner pixel, so that the popup holds the pointer from inside.
int besidePointer(int pointer, int length, int areaEnd)
{
    return pointer + length <= areaEnd ? pointer : pointer + 1 - length;
}

} // namespace

SDL_Rect MenuPopupPlace(SDL_Point pointer, int width, int height, SDL_Rect workArea)
{
    const SDL_Rect beside{besidePointer(pointer.x, width, workArea.x + workArea.w),
                          besidePointer(pointer.y, height, workArea.y + workArea.h), width, height};
    const int noFrame[4] = {0, 0, 0, 0};
    SDL_Rect placed = DCPlaceInWorkArea(beside, noFrame, workArea);
    // The size is the menu's own: a popup larger than the area keeps it.
    placed.w = width;
    placed.h = height;
    return placed;
}

SDL_Point MenuPopupPointer()
{
    SDL_Point pointer{0, 0};
    // SDL's global position is a copy that it refreshes only when it takes the pointer's motion
    // from its queue; the chord's key event can come before that. The X server knows for sure.
    if (Display* display = XOpenDisplay(nullptr)) {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int inWindowX = 0;
        int inWindowY = 0;
        unsigned int buttons = 0;
        const bool asked = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &inWindowX,
                                         &inWindowY, &buttons) == True;
        XCloseDisplay(display);
        if (asked)
            return SDL_Point{x, y};
    }
    SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
    return pointer;
}

bool MenuPopupWorkArea(SDL_Point point, SDL_Rect* area)
{
    const int display = SDL_GetPointDisplayIndex(&point);
    DCDisplayArea usable;
    if (DisplayBounds().getDisplayUsableBounds(display >= 0 ? display : 0, &usable) != 0 || usable.w <= 0 ||
        usable.h <= 0)
        return false;
    *area = SDL_Rect{usable.x, usable.y, usable.w, usable.h};
    return true;
}
