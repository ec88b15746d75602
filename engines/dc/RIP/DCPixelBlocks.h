#pragma once
// New pixel blocks for surface drawing: monochrome conversion both ways, conversion between pixel
// formats and tiled pattern blocks. A block holds the rectangle's pixels (inclusive rectangle)
// in packed rows (gfxSurfaceRIP::WidthBytes) from its top-left; null for an empty rectangle or
// one larger than a working block may be (DCLimits.h). The caller keeps the rectangle inside the
// pixels it names.

#include <memory>

#include "dc/DCTypes.h"
#include "dc/RIP/DCBlockRef.h"

class AbstractgfxSurface;

using DCBlock = std::unique_ptr<unsigned char[]>;

// The packed stride of a block of the given width in a format.
long DCBlockStride(long width, unsigned int format);

// The conversions read the rectangle of the block's pixels in the block's format (null without
// bits).
// Pixels whose colour bits are all zero become black's colour, the others other's, as pixels of
// destFormat.
DCBlock DCConvertFromMono(const DCBlockRef& block, const DCRect* rect, unsigned int black, unsigned int other,
                          unsigned int destFormat);
// Pixels equal to the colour (alpha bits set) become white (every bit of destFormat's components and
// alpha), the others 0.
DCBlock DCConvertToMono(const DCBlockRef& block, const DCRect* rect, unsigned int color, unsigned int destFormat);
// Each pixel's components moved from the block format's place to destFormat's, widened or reduced
// between five and eight bits, destFormat's alpha bits set.
DCBlock DCConvertBitsFormat(const DCBlockRef& block, const DCRect* rect, unsigned int destFormat);
// The brush over a rectangle of buffer coordinates: the pattern's pixels tiled from the origin
// (patternX, patternY), or the colour where there is no pattern with pixels.
DCBlock DCGetPatternBits(const DCRect* rect, unsigned int format, AbstractgfxSurface* pattern, long patternX,
                         long patternY, unsigned int color);
