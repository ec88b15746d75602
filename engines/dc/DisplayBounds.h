#pragma once
// The displays' bounds and usable areas as the presentation layer reports them, and the
// session's monitor layout built from them.

#include <vector>

#include "dc/DCTypes.h"

// A display's area: its top-left corner and its size.
struct DCDisplayArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class IDisplayBounds {
public:
    virtual ~IDisplayBounds() = default;
    // A count below 1 or a non-zero result is a failure.
    virtual int getNumVideoDisplays() = 0;
    virtual int getDisplayBounds(int index, DCDisplayArea* area) = 0;
    virtual int getDisplayUsableBounds(int index, DCDisplayArea* area) = 0;
};

// The tests' seam, and their only one besides registering a whole presentation device: puts a
// source of their own before the registered device's bounds (null takes it away again, back to the
// device's, or to no display without one); returns the one it replaced. Not owned. The program
// never calls it: its bounds come with the device (DCPresentationDevice.h).
IDisplayBounds* SetDisplayBounds(IDisplayBounds* source);
// The source in use: the tests' one, else the registered device's, else one without displays.
IDisplayBounds& DisplayBounds();

// The monitors of a loose-window session: every display when the session spans all of them,
// else the first. Bounds are (x, y, x + w, y + h); work areas equal the bounds except the first,
// which is the usable area measured from the first monitor's bottom B: (ux, B - uy - uh, right,
// B - uy), right being the first monitor's right edge or, with usableWidthAsRight, the usable
// width (the form the host is told). Without a usable area the first work area is its bounds.
struct DCMonitors {
    unsigned int count = 0;
    std::vector<DCRect> bounds;
    std::vector<DCRect> workAreas;
};
DCMonitors DCTakeMonitors(unsigned int sessionId, bool usableWidthAsRight);
// The first monitor's work area of that rule, from display 0's usable area and the first
// monitor's bounds; false (work untouched) when the usable area is not known. The session's
// capability record and the monitor layout both take it from here.
bool DCFirstWorkArea(IDisplayBounds& displays, DCRect const& firstBounds, bool usableWidthAsRight, DCRect* work);
