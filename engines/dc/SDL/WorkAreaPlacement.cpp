/*
 * Computes where a framed window fits its display's work area, then applies only what differs. The
 * calculation treats the axes separately and makes no SDL calls; the applying function gathers the
 * frame, bounds and current geometry for it.
 */
#include "dc/SDL/WorkAreaPlacement.h"

#include <algorithm>
#include <iterator>

#include "dc/DisplayBounds.h"
#include "dc/SDL/NativeX11.h"

#include <X11/Xlib.h>

namespace {

enum Border { Top, Left, Bottom, Right };

// One axis: the client's start and length inside [areaStart, areaStart + areaLength) with
// before and after taken by the frame.
void placeAlong(int& start, int& length, int before, int after, int areaStart, int areaLength)
{
    // In an area of 1000 from 0, with borders 30 and 10, a length of 1100 becomes 960 and the
    // start can only be 30.
    length = std::max(1, std::min(length, areaLength - before - after));
    const int lowest = areaStart + before;
    // If the borders leave no room, the upper limit would fall below the lower one, which
    // std::clamp does not allow.
    const int highest = std::max(lowest, areaStart + areaLength - after - length);
    start = std::clamp(start, lowest, highest);
}

} // namespace

SDL_Rect DCPlaceInWorkArea(SDL_Rect window, const int borders[4], SDL_Rect workArea)
{
    placeAlong(window.x, window.w, borders[Left], borders[Right], workArea.x, workArea.w);
    placeAlong(window.y, window.h, borders[Top], borders[Bottom], workArea.y, workArea.h);
    return window;
}

void DCFitWindowIntoWorkArea(SDL_Window* window)
{
    if (window == nullptr)
        return;
    // The window manager's frame extents arrive as a property change after the window is mapped.
    NativeX11Window native;
    if (nativeX11Window(window, &native))
        XSync(native.display, False);
    SDL_PumpEvents();
    // SDL reports an unknown display as a negative index; the first display is used then.
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    DCDisplayArea usable;
    if (DisplayBounds().getDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return;
    const SDL_Rect workArea{usable.x, usable.y, usable.w, usable.h};
    int borders[4] = {0, 0, 0, 0};
    // Without known borders the client area alone is fitted.
    if (SDL_GetWindowBordersSize(window, &borders[Top], &borders[Left], &borders[Bottom], &borders[Right]) != 0)
        std::fill(std::begin(borders), std::end(borders), 0);
    SDL_Rect now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.w, &now.h);
    const SDL_Rect placed = DCPlaceInWorkArea(now, borders, workArea);
    if (placed.w != now.w || placed.h != now.h)
        SDL_SetWindowSize(window, placed.w, placed.h);
    if (placed.x != now.x || placed.y != now.y)
        SDL_SetWindowPosition(window, placed.x, placed.y);
}
