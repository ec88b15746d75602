/*
 * The sixteen operations are one template around DCApplyOp, each with its index fixed at compile
 * time. A raster mode is turned into an index by ModeOps and into a function by DCPixelOperations,
 * so the enum, the switch in DCApplyOp and the function table must keep the same order.
 */
#include "dc/RIP/DCPixelOps.h"

#include <cstring>

namespace {

// Byte by byte on the pixel's bytes is bit for bit on its word; the 16-bit form keeps to its
// two bytes.
template <int Index>
void apply(void* dest, const void* source, unsigned int alpha, int bitsPerPixel)
{
    // Copying through memcpy lets the pixels be at any address and of any declared type.
    if (bitsPerPixel == 32) {
        uint32_t s, d;
        std::memcpy(&s, source, 4);
        std::memcpy(&d, dest, 4);
        d = DCApplyOp(Index, s, d, alpha);
        std::memcpy(dest, &d, 4);
    } else if (bitsPerPixel == 16) {
        uint16_t s, d;
        std::memcpy(&s, source, 2);
        std::memcpy(&d, dest, 2);
        // The operation works on 32 bits, and inverting sets the upper half: ~0x00FF is
        // 0xFFFFFF00. The cast drops that half and stores 0xFF00.
        d = static_cast<uint16_t>(DCApplyOp(Index, s, d, alpha));
        std::memcpy(dest, &d, 2);
    }
}

// Operation index of binary raster modes 0 to 14.
constexpr int ModeOps[15] = {DCOpCopy,     DCOpCopy,      DCOpCopy,         DCOpNotCopy, DCOpNot,
                             DCOpMask,     DCOpNotMask,   DCOpMaskNot,      DCOpMaskNotColor, DCOpMerge,
                             DCOpNotMerge, DCOpMergeNot,  DCOpMergeNotColor, DCOpXOR,    DCOpNotXOR};

} // namespace

void DCClearColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpClear>(d, s, a, b); }
void DCNotColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpNot>(d, s, a, b); }
void DCCopyColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpCopy>(d, s, a, b); }
void DCNotCopyColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpNotCopy>(d, s, a, b); }
void DCMaskColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpMask>(d, s, a, b); }
void DCMaskColorNot(void* d, const void* s, unsigned int a, int b) { apply<DCOpMaskNot>(d, s, a, b); }
void DCMaskNotColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpMaskNotColor>(d, s, a, b); }
void DCNotMaskColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpNotMask>(d, s, a, b); }
void DCMergeColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpMerge>(d, s, a, b); }
void DCMergeColorNot(void* d, const void* s, unsigned int a, int b) { apply<DCOpMergeNot>(d, s, a, b); }
void DCMergeNotColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpMergeNotColor>(d, s, a, b); }
void DCNotMergeColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpNotMerge>(d, s, a, b); }
void DCXORColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpXOR>(d, s, a, b); }
void DCNotXORColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpNotXOR>(d, s, a, b); }
// Sets every bit of the pixel, so neither the source nor the alpha argument affects the result.
void DCSetColor(void* d, const void* s, unsigned int a, int b) { apply<DCOpSet>(d, s, a, b); }
// The colour bits stay as they are, but the alpha bits are still ORed in and the pixel is written
// back.
void DCNoChange(void* d, const void* s, unsigned int a, int b) { apply<DCOpNoChange>(d, s, a, b); }

// A function's place must equal its DCOpIndex value: DCMaskColorNot is at 5 because DCOpMaskNot is
// 5.
const DCPixelOp DCPixelOperations[16] = {
    DCClearColor,   DCNotColor,      DCCopyColor,     DCNotCopyColor, DCMaskColor,     DCMaskColorNot,
    DCMaskNotColor, DCNotMaskColor,  DCMergeColor,    DCMergeColorNot, DCMergeNotColor, DCNotMergeColor,
    DCXORColor,     DCNotXORColor,   DCSetColor,      DCNoChange,
};

int DCOpIndexOfMode(DCBinaryRasterMode mode)
{
    // Compared unsigned so that a negative mode from the host cannot index before the table.
    const auto m = static_cast<unsigned int>(mode);
    // Mode 5 gives DCOpMask, index 4; mode -1 becomes a huge unsigned number and gives the copy.
    return m < 15 ? ModeOps[m] : DCOpCopy;
}

// The index is within 0 to 15 for any mode, so the result is never null.
DCPixelOp getROPFunc(DCBinaryRasterMode mode) { return DCPixelOperations[DCOpIndexOfMode(mode)]; }

bool IsSimpleROP(unsigned int code)
{
    // The whole code is compared, low bits included, not just the operation byte.
    return code == DCRopSrcCopy || code == DCRopSrcInvert || code == DCRopSrcAnd || code == DCRopSrcPaint;
}
