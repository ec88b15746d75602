#pragma once
// The sixteen pixel operations of the rasteriser, the binary raster modes' choice among them and
// the ternary codes that have loops of their own.

#include <cstdint>

#include "dc/DCTypes.h"

// Operation index (0-15) applied to a source and a destination word: the destination's new value,
// the alpha bits ORed in. Bit for bit, so it serves 16- and 32-bit pixels alike (the caller keeps
// the unused high bits of a 16-bit pixel out of what it stores).
constexpr uint32_t DCApplyOp(int index, uint32_t s, uint32_t d, uint32_t a)
{
    switch (index) {
    case 0: return a;
    case 1: return ~d | a;
    case 2: return s | a;
    case 3: return ~s | a;
    case 4: return (s & d) | a;
    case 5: return (s & ~d) | a;
    case 6: return (~s & d) | a;
    case 7: return ~(s & d) | a;
    case 8: return s | d | a;
    case 9: return s | ~d | a;
    case 10: return ~s | d | a;
    case 11: return ~(s | d) | a;
    case 12: return (s ^ d) | a;
    case 13: return ~(s ^ d) | a;
    case 14: return 0xFFFFFFFF;
    default: return d | a;
    }
}

// Indexes of the operation table.
enum DCOpIndex : int {
    DCOpClear = 0,
    DCOpNot = 1,
    DCOpCopy = 2,
    DCOpNotCopy = 3,
    DCOpMask = 4,
    DCOpMaskNot = 5,
    DCOpMaskNotColor = 6,
    DCOpNotMask = 7,
    DCOpMerge = 8,
    DCOpMergeNot = 9,
    DCOpMergeNotColor = 10,
    DCOpNotMerge = 11,
    DCOpXOR = 12,
    DCOpNotXOR = 13,
    DCOpSet = 14,
    DCOpNoChange = 15,
};

// A pixel operation: the destination pixel becomes its result with the source pixel, byte by byte
// on 2 bytes when bitsPerPixel is 16 and on 4 when it is 32 (any other width does nothing). The
// alpha bits are given in the pixel's own layout.
using DCPixelOp = void (*)(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);

void DCClearColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNotColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCCopyColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNotCopyColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMaskColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMaskColorNot(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMaskNotColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNotMaskColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMergeColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMergeColorNot(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCMergeNotColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNotMergeColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCXORColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNotXORColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCSetColor(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);
void DCNoChange(void* dest, const void* source, unsigned int alpha, int bitsPerPixel);

// The operations in index order.
extern const DCPixelOp DCPixelOperations[16];

// The operation index of a binary raster mode: modes 0 to 14 by their table, any other value
// (negative ones too) the copy. Mode 15 draws nothing; the fills return before asking.
int DCOpIndexOfMode(DCBinaryRasterMode mode);
DCPixelOp getROPFunc(DCBinaryRasterMode mode);

// The ternary codes with direct loops: source copy, XOR, AND and OR.
inline constexpr unsigned int DCRopSrcCopy = 0xCC0020;
inline constexpr unsigned int DCRopSrcInvert = 0x660046;
inline constexpr unsigned int DCRopSrcAnd = 0x8800C6;
inline constexpr unsigned int DCRopSrcPaint = 0xEE0086;
bool IsSimpleROP(unsigned int code);
