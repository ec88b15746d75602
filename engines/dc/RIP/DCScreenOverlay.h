#pragma once
// The overlay window in which a loose-window session shows the screen outlines the host draws in
// invert mode (a moving or sizing frame). The presentation device brings one (nativeScreenOverlay,
// DCObjectFactory.h); without it outlines are not shown.

struct DCLayeredScreenWindow;

class IDCScreenOverlay {
public:
    virtual ~IDCScreenOverlay() = default;
    // A transparent window over the desktop at (x, y) with the size given; null when none is made.
    virtual DCLayeredScreenWindow* createScreenLayeredWindow(long x, long y, long width, long height) = 0;
    // Shows the outline of the rectangle (window coordinates, y from the window's bottom).
    virtual void drawLayeredScreenRect(DCLayeredScreenWindow* window, long x, long y, long width, long height) = 0;
    virtual void destroyScreenLayeredWindow(DCLayeredScreenWindow* window) = 0;
};
