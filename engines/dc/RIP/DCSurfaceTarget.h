#pragma once
// Where drawing on a surface lands: the pixel buffer that getBits gives, the size that buffer
// holds, and the offset of surface coordinates in it. Image surfaces own their buffer; window
// and screen surfaces draw into their session's backing store.

#include "dc/DCTypes.h"
#include "dc/RIP/DCBlockRef.h"

class AbstractgfxSurface;

// The buffer as a block (null bits: nothing can be drawn), with the offset.
struct DCSurfaceTarget : DCMutableBlockRef {
    long offsetX = 0;
    long offsetY = 0;

    // The surface's buffer; withOffset takes the offset of window and screen surfaces.
    static DCSurfaceTarget of(AbstractgfxSurface* surface, bool withOffset);
    // Moves a rectangle of surface coordinates (inclusive) into the buffer and clips it to the
    // buffer's size; whether anything is left.
    bool place(DCRect* rect) const;
};

// The size of a surface's pixel buffer: its own for an image, the session's backing store's for a
// window or the screen (0 x 0 without a store).
void DCGetBufferSize(AbstractgfxSurface* surface, long* width, long* height);

// A pattern surface's pixels as the brush reads them: its own width and height (target.width and
// height) over its buffer. False (target untouched) without pixels, for an empty pattern, or for
// one larger than its buffer or its rows' stride (a window's size over the store's rows).
bool DCReadPattern(AbstractgfxSurface* pattern, DCSurfaceTarget* target);

// Rectangles here are inclusive. Each intersects the rectangle with an area and tells whether
// anything is left. ClipRectToSurfaceBounds clamps to the surface's buffer (DCGetBufferSize).
bool ClipRectToSurfaceBounds(DCRect* rect, AbstractgfxSurface* surface);
bool ClipRectToBounds(DCRect* rect, const DCRect* bounds);
bool ClipRectToRect(DCRect* rect, long left, long top, long width, long height);
