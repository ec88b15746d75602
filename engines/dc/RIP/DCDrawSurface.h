#pragma once
// Drawing a rectangle of one surface (or of the screen) into a rectangle of another under the
// graphics context's ternary code, converted, separated, stretched and with the brush.

#include "dc/DCTypes.h"
#include "dc/RIP/DCPixelBlocks.h"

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

// The source pixels for DCCopyPixels: the source's own pixels or a new block (owned).
struct DCSourceBits {
    const unsigned char* bits = nullptr;
    long stride = 0;
    long x = 0;  // where the drawn area starts in bits
    long y = 0;
    DCBlock owned;
};

// The source area in the destination's format and size: stretched (nearest pixel, reads clamped to
// readWidth x readHeight) when the sizes differ, even only in sign; then converted from or to
// monochrome (black of a mono source becomes color, the rest background; a colour source gives
// white where it equals color), or between formats; and copied when it would still be read from
// the destination's own buffer. Otherwise the source's own pixels at (sourceX, sourceY). A stretch
// with a part (destination coordinates, inclusive) makes only that part, whose top-left the
// result's (x, y) then stands for.
DCSourceBits DCConvertSourceBits(const unsigned char* pixels, long sourceX, long sourceY, long sourceWidth,
                                 long sourceHeight, long destWidth, long destHeight, unsigned int sourceFormat,
                                 long sourceStride, unsigned int destFormat, bool sourceMono, bool destMono,
                                 unsigned int color, const unsigned char* destPixels, unsigned int background,
                                 long readWidth, long readHeight, const DCRect* part = nullptr);
