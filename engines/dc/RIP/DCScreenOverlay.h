#pragma once
// The overlay window in which a loose-window session shows the screen outlines the host draws in
// invert mode (a moving or sizing frame). The presentation layer installs the hooks; until it has,
// outlines are not shown.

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

// Installs the hooks (null removes them); returns the ones replaced. Not owned.
IDCScreenOverlay* SetDCScreenOverlay(IDCScreenOverlay* overlay);
IDCScreenOverlay* DCScreenOverlay();
