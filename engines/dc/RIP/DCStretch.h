#pragma once
// Nearest-pixel scaling of a block in 16.16 fixed point, with mirroring.

#include "dc/RIP/DCPixelBlocks.h"

// A block of |destWidth| x |destHeight| pixels scaled from the |sourceWidth| x |sourceHeight|
// pixels right of and below (left, top) of the pixels: mirrored along an axis where the two signed
// sizes differ in sign. Reads are clamped to the first readWidth x readHeight pixels of the
// buffer, so a source rectangle partly outside it repeats its edge pixels. Null for an empty size,
// a destination larger than a working block may be, or a source side longer than any surface's
// (DCLimits.h); destination pixels no source pixel reaches stay 0. With a part (inclusive, inside
// the destination) only that part is made: the block is the part's size, its first pixel the
// part's top-left.
DCBlock DCStretchPixels(const unsigned char* pixels, long left, long top, long sourceWidth, long sourceHeight,
                        long destWidth, long destHeight, unsigned int format, long stride, long readWidth,
                        long readHeight, const DCRect* part = nullptr);

// One source row of width pixels from (left, row) into a row buffer, reversed when mirror is set;
// columns are clamped to 0 .. readWidth - 1 (the row to the buffer by the caller).
void DCGetRow(const unsigned char* pixels, unsigned char* rowBuffer, long row, long left, long width, long stride,
              int bytesPerPixel, bool mirror, long readWidth);

// The halves of the horizontal scaling: DCStretchRow writes count pixels, pixel i the source pixel
// (start + i * step) >> 16; DCShrinkRow writes each of count source pixels to destination pixel
// (start + i * step) >> 16, later ones overwriting earlier ones.
void DCStretchRow(const unsigned char* source, unsigned char* dest, long count, long step, long start,
                  int bytesPerPixel);
void DCShrinkRow(const unsigned char* source, unsigned char* dest, long count, long step, long start,
                 int bytesPerPixel);
