#pragma once
// Drawing a rectangle of one surface (or of the screen) into a rectangle of another under the
// graphics context's ternary code, converted, separated, stretched and with the brush.

#include "dc/DCTypes.h"
#include "dc/RIP/DCBlockRef.h"
#include "dc/RIP/DCPixelBlocks.h"
#include "dc/RIP/DCStretch.h"

class AbstractgfxGraphics;
class AbstractgfxSurface;

// Draws the source rectangle (sourceX, sourceY, sourceWidth x sourceHeight; a negative size
// mirrors) into the destination rectangle (a negative size draws nothing). A null source is the
// screen: with the source copy onto a colour destination, straight from the session's store (the
// common part when the sizes differ), else the session's screen surface. The context's clip
// rectangles replace the request's; both are taken with right - 1 and bottom - 1 as their last
// pixels. The source rectangle is clipped to its surface (the destination part shrinks with it;
// stretches repeat edge pixels). The destination rectangle is reported drawn. False only without a
// destination or a context.
bool DCRIP_DrawSurface(AbstractgfxSurface* dest, AbstractgfxGraphics* graphics, long sourceX, long sourceY,
                       long sourceWidth, long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                       AbstractgfxSurface* source, unsigned int clipCount, const DCRect* clips, unsigned int color);

// How the source's colours become the destination's: whether each is monochrome, the request's
// colour and the background colour.
struct DCSourceConversion {
    bool sourceMono = false;
    bool destMono = false;
    unsigned int color = 0;
    unsigned int background = 0;
};

// The source pixels for DCCopyPixels: the source's own pixels or a new block (owned).
struct DCSourceBits {
    DCBlockRef pixels;  // the source's, or owned's (null bits: none could be made)
    long x = 0;         // where the drawn area starts in pixels
    long y = 0;
    DCBlock owned;
};

// The source area in the destination's format and size: stretched (nearest pixel, reads clamped to
// the source block's width x height) when the sizes differ, even only in sign; then converted from
// or to monochrome (black of a mono source becomes the colour, the rest the background; a colour
// source gives white where it equals the colour), or between formats; and copied when it would
// still be read from the destination's own pixels (dest.bits). Otherwise the source's own pixels
// at the area's (x, y). A stretch with a part (destination coordinates, inclusive) makes only that
// part, whose top-left the result's (x, y) then stands for.
DCSourceBits DCConvertSourceBits(const DCBlockRef& source, const DCScaledArea& area, const DCBlockRef& dest,
                                 const DCSourceConversion& conversion, const DCRect* part = nullptr);
