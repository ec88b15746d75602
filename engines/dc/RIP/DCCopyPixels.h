#pragma once
// Combination of a source block, a pattern block and a destination block under a ternary raster
// code, and packed copies of blocks.

#include <memory>

#include "dc/DCTypes.h"
#include "dc/RIP/DCBlockRef.h"

// Combines, for every pixel of the destination rectangle (inclusive, w x h), the pixels at the
// same place of the source block (from the source rectangle's top-left) and of the pattern block
// (from the pattern rectangle's top-left), both in the destination's format, by the code's
// operation index: result bit = index bit P * 4 + S * 2 + D, alpha bits set. The source copy
// (0xCC0020) moves the rows unchanged, alpha included. Of the source and pattern blocks only the
// bits and the stride are used, and of the destination the format besides; the rectangles are not
// checked against the blocks' sizes. The blocks must hold the w x h pixels and must not overlap the
// destination rectangle (the source copy moves each row as a whole, so rows may overlap within
// themselves). False, with nothing drawn, without a destination, or without a source or pattern
// that the code reads.
bool DCCopyPixels(const DCBlockRef& source, const DCRect* sourceRect, const DCMutableBlockRef& dest,
                  const DCRect* destRect, const DCBlockRef& pattern, const DCRect* patternRect, unsigned int code);

// A packed copy of the rectangle's pixels (rows of WidthBytes(width, bits per pixel) bytes); null
// for an empty rectangle or one larger than a working block may be (DCLimits.h).
std::unique_ptr<unsigned char[]> DCDuplicateBits(const DCBlockRef& block, const DCRect* rect);

// Whether the result of a ternary code depends on the pattern, and on the source.
bool DCRopUsesPattern(unsigned int code);
bool DCRopUsesSource(unsigned int code);
