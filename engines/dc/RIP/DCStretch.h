#pragma once
// Nearest-pixel scaling of a block in 16.16 fixed point, with mirroring.

#include "dc/RIP/DCPixelBlocks.h"

// What a draw reads of its source and the size it makes of it: the sourceWidth x sourceHeight
// pixels right of and below (x, y), drawn as destWidth x destHeight. A negative size mirrors
// along its axis where the two signed sizes differ in sign (the pixels read are still those right
// of and below (x, y)).
struct DCScaledArea {
    long x = 0;
    long y = 0;
    long sourceWidth = 0;
    long sourceHeight = 0;
    long destWidth = 0;
    long destHeight = 0;

    // Whether the sizes differ, even only in sign: the source is then stretched.
    bool stretches() const { return sourceWidth != destWidth || sourceHeight != destHeight; }
};

// A block of |destWidth| x |destHeight| pixels of the source block's format, scaled from the
// area's source pixels. Reads are clamped to the block's width x height, so an area partly outside
// it repeats its edge pixels. Null without bits, for an empty size or block, a destination larger
// than a working block may be, or a source side longer than any surface's (DCLimits.h);
// destination pixels no source pixel reaches stay 0. With a part (inclusive, inside the
// destination) only that part is made: the block is the part's size, its first pixel the part's
// top-left.
DCBlock DCStretchPixels(const DCBlockRef& source, const DCScaledArea& area, const DCRect* part = nullptr);
