#pragma once
// Plain records of the display: rectangles, points and the host's mode values.

#include <algorithm>

// A rectangle with 64-bit edges. Inside the rasteriser right and bottom are inclusive; where a
// caller hands an exclusive one, its comment says so.
struct DCRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

// The smallest rectangle that holds both, edge by edge, so that it serves inclusive and exclusive
// edges alike.
inline DCRect DCUnionRect(const DCRect& a, const DCRect& b)
{
    return DCRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

struct DCPoint {
    long x = 0;
    long y = 0;
};

// An arc as the host sends it: its bounding rectangle and two angles (arcs are not drawn).
struct DCArc {
    DCRect rect;
    int angle1 = 0;
    int angle2 = 0;
};

// Keyboard modifier bits as the presentation layer reports them with its key events; the
// session state keeps them and passes them on unchanged.
using DCKeymod = int;

// Binary raster modes of a graphics context (2 copies the colour; 15 draws nothing).
using DCBinaryRasterMode = int;
// Background mode 1 fills text backgrounds (opaque); any other value leaves them (transparent).
using DCBackgroundMode = int;

// How the host packed an image: 0 none, 1 run-length 4-bit, 2 run-length 8-bit, 4 LZW.
enum DCBitmapCompressionMode : int {
    DCBitmapUncompressed = 0,
    DCBitmapRLE4 = 1,
    DCBitmapRLE8 = 2,
    DCBitmapLZW = 4,
};
