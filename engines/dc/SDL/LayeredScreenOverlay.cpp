/*
 * Draws a rectangle's outline on the screen as four narrow black windows, one per edge. Creating
 * an overlay makes the windows hidden, and each draw call moves, sizes, raises and repaints them,
 * so one overlay serves a whole series of rectangles. Vertical positions arrive measured from a
 * bottom edge and are flipped twice: once for the area, once for each rectangle inside it.
 */
#include "dc/SDL/LayeredScreenOverlay.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

#include "dc/DisplayBounds.h"
#include "dc/SDL/EventSource.h"
#include "dc/SDL/NativeWindow.h"

struct DCLayeredScreenWindow {
    VL_LayeredView view;
};

namespace {

constexpr float Opacity = 0.6f;

// Host values kept where window positions and sizes can hold them.
int screenValue(long value)
{
    // A quarter of the int range leaves headroom for the int sums that place the far edges.
    return static_cast<int>(std::clamp(value, static_cast<long>(INT_MIN / 4), static_cast<long>(INT_MAX / 4)));
}

void paintBlack(SDL_Window* bar)
{
    if (SDL_Surface* surface = SDL_GetWindowSurface(bar)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(bar);
    }
}

} // namespace

VL_LayeredView::VL_LayeredView(int x, int y, int height) : m_x(x), m_y(y), m_height(height)
{
    // Size and position here are placeholders until the first draw. A window that fails to be
    // created stays null, and the remaining bars still work.
    for (SDL_Window*& bar : m_bars) {
        bar = SDL_CreateWindow("", 0, 0, 1, 1,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_TOOLTIP |
                                   SDL_WINDOW_SKIP_TASKBAR);
        if (bar != nullptr)
            SDL_SetWindowOpacity(bar, Opacity);
    }
}

VL_LayeredView::~VL_LayeredView()
{
    for (SDL_Window* bar : m_bars)
        if (bar != nullptr)
            SDL_DestroyWindow(bar);
}

void VL_LayeredView::drawRect(long x, long y, long width, long height)
{
    const long left = static_cast<long>(m_x) + x;
    // With the area at 100 and 800 high, a rectangle 200 high whose y is 50 gets top 100 + 800 -
    // 50 - 200 = 650. It ends at 850, 50 above the area's bottom at 900.
    const long top = static_cast<long>(m_y) + m_height - y - height;
    const int w = nativeWindowSide(width);
    const int h = nativeWindowSide(height);
    const int l = screenValue(left);
    const int t = screenValue(top);
    // A rectangle thinner than a bar narrows the bar, which keeps it from sticking out.
    const int across = std::min(LineWidth, w);
    const int down = std::min(LineWidth, h);
    const SDL_Rect places[4] = {
        {l, t, w, down}, {l, t + h - down, w, down}, {l, t, across, h}, {l + w - across, t, across, h}};
    // On the first draw the bars are placed while still hidden, so they do not flash up at their
    // placeholder position.
    for (int i = 0; i < 4; ++i) {
        if (m_bars[i] == nullptr)
            continue;
        SDL_SetWindowPosition(m_bars[i], places[i].x, places[i].y);
        SDL_SetWindowSize(m_bars[i], places[i].w, places[i].h);
    }
    {
        EventSourceFrame frame(m_bars[0]);
        for (SDL_Window* bar : m_bars)
            if (bar != nullptr && !m_shown)
                SDL_ShowWindow(bar);
        m_shown = true;
        nativeZOrderWindow(m_bars.data(), static_cast<int>(m_bars.size()));
    }
    // Painted after every resize, because SDL invalidates a window's surface when its size
    // changes.
    for (SDL_Window* bar : m_bars)
        if (bar != nullptr)
            paintBlack(bar);
}

DCLayeredScreenWindow* SDLScreenOverlay::createScreenLayeredWindow(long x, long y, long, long height)
{
    DCDisplayArea first;
    if (DisplayBounds().getDisplayBounds(0, &first) != 0)
        return nullptr;
    // From the first display's bottom-left origin to X's top-left one.
    const long top = static_cast<long>(first.h) - y - height;
    // The view cannot be copied, so it is constructed directly inside the new object. The caller
    // owns the result until it hands it to destroyScreenLayeredWindow.
    return new DCLayeredScreenWindow{VL_LayeredView(screenValue(x), screenValue(top), screenValue(height))};
}

void SDLScreenOverlay::drawLayeredScreenRect(DCLayeredScreenWindow* window, long x, long y, long width, long height)
{
    if (window != nullptr)
        window->view.drawRect(x, y, width, height);
}

void SDLScreenOverlay::destroyScreenLayeredWindow(DCLayeredScreenWindow* window) { delete window; }
