#pragma once
// The screen outlines of a loose-window session (the host's frame while it moves or sizes a
// window): the rectangle is framed by four thin borderless windows that stay on top and take no
// focus, black at 60 % opacity (opaque where no compositor blends windows).

#include <array>

#include "dc/RIP/DCScreenOverlay.h"

struct SDL_Window;

// The outline's four bars over a screen area (X coordinates, origin top left), of which the
// top-left corner and the height place the rectangles.
class VL_LayeredView {
public:
    static constexpr int LineWidth = 3;

    VL_LayeredView(int x, int y, int height);
    ~VL_LayeredView();
    VL_LayeredView(const VL_LayeredView&) = delete;
    VL_LayeredView& operator=(const VL_LayeredView&) = delete;

    // Frames the rectangle given in the area's coordinates with y measured from the area's
    // bottom edge; the bars lie inside the rectangle and are put above every other window.
    void drawRect(long x, long y, long width, long height);
    // The bars (top, bottom, left, right); null where SDL could not make one.
    const std::array<SDL_Window*, 4>& bars() const { return m_bars; }

private:
    int m_x, m_y, m_height;
    std::array<SDL_Window*, 4> m_bars{};
    bool m_shown = false;
};

// The presentation layer's overlay hooks: the area comes with y measured from the first
// display's bottom edge, as the graphics context gives it.
class SDLScreenOverlay : public IDCScreenOverlay {
public:
    DCLayeredScreenWindow* createScreenLayeredWindow(long x, long y, long width, long height) override;
    void drawLayeredScreenRect(DCLayeredScreenWindow* window, long x, long y, long width, long height) override;
    void destroyScreenLayeredWindow(DCLayeredScreenWindow* window) override;
};
