#pragma once
// Fills of rectangles on surfaces with a graphics context's colour or pattern under its binary
// raster mode, optionally through a mask. Rectangles are inclusive; request rectangles are in
// surface coordinates and are reported drawn with exclusive right and bottom. The drawing
// functions return false only when the surface (or the graphics context) is missing.

#include "dc/DCTypes.h"
#include "dc/RIP/DCSurfaceTarget.h"

class AbstractgfxGraphics;
class AbstractgfxSurface;

bool DCRIP_FillRectangle(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, long left, long top, long right,
                         long bottom);
bool DCRIP_FillRectangles(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, unsigned long count,
                          const DCRect* rects);
// Fills the rectangle where the mask surface's pixels (from the mask's top-left, which lies at
// the rectangle's top-left) have colour bits set. The window offset applies to window surfaces
// only. False also when the mask is missing.
bool DCRIP_pushPixels(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, AbstractgfxSurface* mask,
                      const DCRect* rect);

// The common fill of one rectangle in buffer coordinates (clipped to the buffer here as well).
// Mode 15 draws nothing. Without a pattern (or one without pixels or larger than its buffer), and
// without a mask in modes 0 and 1, the colour is solid: the foreground colour, or black in mode 0
// and white in mode 1 without a mask. A monochrome pattern gives the foreground colour where its
// pixels' colour bits are all zero and the background colour elsewhere; a colour pattern gives its
// pixels converted to the buffer's format. With a mask the operation is a copy, and a pixel is
// drawn only where the mask word at (maskX + column, maskY + row) lies in the mask's buffer and has
// colour bits set.
void fillRectROP2OrMask(const DCRect* rect, const DCSurfaceTarget& target, const DCSurfaceTarget* mask, long maskX,
                        long maskY, AbstractgfxSurface* pattern, long patternX, long patternY, DCBinaryRasterMode mode,
                        unsigned int foreColor, unsigned int backColor);

// The mask test on its own, for a mask of the surfaces' format: whether the mask word at
// (maskX + column, maskY + row) has colour bits set.
bool IsBitSet(unsigned char column, unsigned char row, const unsigned char* mask, unsigned char maskStride,
              unsigned char maskX, unsigned char maskY);
