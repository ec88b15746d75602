#include "dc/RIP/DCCopyPixels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCPixelOps.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {

constexpr uint32_t ones(unsigned int index, int bit) { return (index >> bit & 1) != 0 ? 0xFFFFFFFF : 0; }

// The ternary function of an operation index on whole words, as a tree of selections: by D among
// the index's bit pairs, then by S, then by P. With a constant index the compiler folds the
// selections that the index makes trivial, so each code gets its own short loop.
constexpr uint32_t ternary(unsigned int index, uint32_t p, uint32_t s, uint32_t d)
{
    const uint32_t c0 = ones(index, 0), c1 = ones(index, 1), c2 = ones(index, 2), c3 = ones(index, 3);
    const uint32_t c4 = ones(index, 4), c5 = ones(index, 5), c6 = ones(index, 6), c7 = ones(index, 7);
    const uint32_t notS0 = c0 ^ (d & (c0 ^ c1));
    const uint32_t withS0 = c2 ^ (d & (c2 ^ c3));
    const uint32_t notP = notS0 ^ (s & (notS0 ^ withS0));
    const uint32_t notS1 = c4 ^ (d & (c4 ^ c5));
    const uint32_t withS1 = c6 ^ (d & (c6 ^ c7));
    const uint32_t withP = notS1 ^ (s & (notS1 ^ withS1));
    return notP ^ (p & (notP ^ withP));
}

struct CopyJob {
    const unsigned char* source;
    long sourceStride;
    unsigned char* dest;
    long destStride;
    const unsigned char* pattern;
    long patternStride;
    long columns;
    long rows;
    uint32_t alpha;
    unsigned int index;
};

template <typename Word>
const Word* row(const unsigned char* block, long stride, long r)
{
    return reinterpret_cast<const Word*>(block + r * stride);
}

template <unsigned int Index>
void ternaryRows32(const CopyJob& job)
{
    for (long r = 0; r < job.rows; ++r) {
        uint32_t* d = reinterpret_cast<uint32_t*>(job.dest + r * job.destStride);
        const uint32_t* s = row<uint32_t>(job.source, job.sourceStride, r);
        const uint32_t* p = row<uint32_t>(job.pattern, job.patternStride, r);
        for (long c = 0; c < job.columns; ++c)
            d[c] = ternary(Index, p[c], s[c], d[c]) | job.alpha;
    }
}

// 16-bit pixels are rare (no surface makes them): one loop for every code.
void ternaryRows16(const CopyJob& job)
{
    for (long r = 0; r < job.rows; ++r) {
        uint16_t* d = reinterpret_cast<uint16_t*>(job.dest + r * job.destStride);
        const uint16_t* s = row<uint16_t>(job.source, job.sourceStride, r);
        const uint16_t* p = row<uint16_t>(job.pattern, job.patternStride, r);
        for (long c = 0; c < job.columns; ++c)
            d[c] = static_cast<uint16_t>(ternary(job.index, p[c], s[c], d[c]) | job.alpha);
    }
}

using RowsFunction = void (*)(const CopyJob&);

template <size_t... Index>
constexpr std::array<RowsFunction, 256> ternaryTable(std::index_sequence<Index...>)
{
    return {ternaryRows32<static_cast<unsigned int>(Index)>...};
}

constexpr auto TernaryRows = ternaryTable(std::make_index_sequence<256>());

unsigned int indexOf(unsigned int code) { return (code >> 16) & 0xFF; }

template <typename Byte>
Byte* blockAt(Byte* pixels, const DCRect* rect, long stride, int bytesPerPixel)
{
    return pixels + rect->top * stride + rect->left * bytesPerPixel;
}

} // namespace

bool DCRopUsesPattern(unsigned int code)
{
    const unsigned int index = indexOf(code);
    return ((index >> 4) ^ index) & 0x0F;
}

bool DCRopUsesSource(unsigned int code)
{
    const unsigned int index = indexOf(code);
    return ((index >> 2) ^ index) & 0x33;
}

bool DCCopyPixels(const unsigned char* source, const DCRect* sourceRect, unsigned int, long sourceStride,
                  unsigned char* dest, const DCRect* destRect, unsigned int destFormat, long destStride,
                  const unsigned char* pattern, const DCRect* patternRect, unsigned int, long patternStride,
                  unsigned int code)
{
    if (dest == nullptr || destRect == nullptr)
        return false;
    const bool usesSource = code == DCRopSrcCopy || DCRopUsesSource(code);
    const bool usesPattern = code != DCRopSrcCopy && DCRopUsesPattern(code);
    if ((usesSource && (source == nullptr || sourceRect == nullptr)) ||
        (usesPattern && (pattern == nullptr || patternRect == nullptr)))
        return false;
    const long columns = destRect->right - destRect->left + 1;
    const long rows = destRect->bottom - destRect->top + 1;
    if (columns <= 0 || rows <= 0)
        return true;

    const int bitsPerPixel = getBPPfromFormat(destFormat);
    const int bytesPerPixel = bitsPerPixel / 8;
    CopyJob job{};
    job.dest = blockAt(dest, destRect, destStride, bytesPerPixel);
    job.destStride = destStride;
    job.columns = columns;
    job.rows = rows;
    job.alpha = getAlphafromFormat(destFormat);
    job.index = indexOf(code);
    // An operand the code does not read is never dereferenced; the destination stands in for it.
    job.source = usesSource ? blockAt(source, sourceRect, sourceStride, bytesPerPixel) : job.dest;
    job.sourceStride = usesSource ? sourceStride : destStride;
    job.pattern = usesPattern ? blockAt(pattern, patternRect, patternStride, bytesPerPixel) : job.dest;
    job.patternStride = usesPattern ? patternStride : destStride;

    if (code == DCRopSrcCopy) {
        const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(bytesPerPixel);
        for (long r = 0; r < rows; ++r)
            std::memmove(job.dest + r * destStride, job.source + r * job.sourceStride, rowBytes);
    } else if (bitsPerPixel == 16) {
        ternaryRows16(job);
    } else {
        TernaryRows[job.index](job);
    }
    return true;
}

std::unique_ptr<unsigned char[]> DCDuplicateBits(const unsigned char* pixels, const DCRect* rect, unsigned int format,
                                                 long stride)
{
    if (pixels == nullptr || rect == nullptr)
        return nullptr;
    const long columns = rect->right - rect->left + 1;
    const long rows = rect->bottom - rect->top + 1;
    if (columns <= 0 || rows <= 0 || !DCBlockFits(columns, rows))
        return nullptr;
    const int bitsPerPixel = getBPPfromFormat(format);
    const long packed = gfxSurfaceRIP::WidthBytes(columns, bitsPerPixel);
    std::unique_ptr<unsigned char[]> copy(new unsigned char[static_cast<size_t>(packed * rows)]);
    const unsigned char* from = blockAt(pixels, rect, stride, bitsPerPixel / 8);
    for (long r = 0; r < rows; ++r)
        std::memcpy(copy.get() + r * packed, from + r * stride, static_cast<size_t>(columns * bitsPerPixel / 8));
    return copy;
}
