#include "dc/RIP/DCCopyPixels.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCPixelOps.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {

// The ternary function of an operation index on whole words as a tree of selections: by D among
// the index's bit pairs, then by S, then by P. The index's bits become all-ones or zero words
// once per call, so each pixel costs a few word operations whatever the code.
struct Ternary {
    explicit Ternary(unsigned int index)
    {
        auto ones = [index](int bit) -> uint32_t { return (index >> bit & 1) != 0 ? 0xFFFFFFFF : 0; };
        for (int pair = 0; pair < 4; ++pair) {
            base[pair] = ones(2 * pair);
            change[pair] = ones(2 * pair) ^ ones(2 * pair + 1);
        }
    }

    uint32_t operator()(uint32_t p, uint32_t s, uint32_t d) const
    {
        const uint32_t notS0 = base[0] ^ (d & change[0]);
        const uint32_t withS0 = base[1] ^ (d & change[1]);
        const uint32_t notP = notS0 ^ (s & (notS0 ^ withS0));
        const uint32_t notS1 = base[2] ^ (d & change[2]);
        const uint32_t withS1 = base[3] ^ (d & change[3]);
        const uint32_t withP = notS1 ^ (s & (notS1 ^ withS1));
        return notP ^ (p & (notP ^ withP));
    }

    uint32_t base[4];
    uint32_t change[4];
};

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

// ThreadSanitizer instruments the resolver that picks a clone, and the loader runs it before the
// sanitizer is set up (the program crashes at its start): those builds take the default code.
#if defined(__SANITIZE_THREAD__)
#define AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AVX2_CLONES
#endif
#endif
#ifndef AVX2_CLONES
#define AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// The general path in one pass, the loop written out here so that the AVX2 clone (eight pixels per
// operation, where the processor has it) holds all of it. The blocks do not overlap the
// destination (DCCopyPixels' contract).
AVX2_CLONES void ternaryRows32(const CopyJob& job)
{
    const Ternary f(job.index);
    const uint32_t alpha = job.alpha;
    const long columns = job.columns;
    for (long r = 0; r < job.rows; ++r) {
        uint32_t* __restrict d = reinterpret_cast<uint32_t*>(job.dest + r * job.destStride);
        const uint32_t* __restrict s = row<uint32_t>(job.source, job.sourceStride, r);
        const uint32_t* __restrict p = row<uint32_t>(job.pattern, job.patternStride, r);
        for (long c = 0; c < columns; ++c)
            d[c] = f(p[c], s[c], d[c]) | alpha;
    }
}

// 16-bit pixels are rare (no surface makes them).
void ternaryRows16(const CopyJob& job)
{
    const Ternary f(job.index);
    const uint32_t alpha = job.alpha;
    const long columns = job.columns;
    for (long r = 0; r < job.rows; ++r) {
        uint16_t* d = reinterpret_cast<uint16_t*>(job.dest + r * job.destStride);
        const uint16_t* s = row<uint16_t>(job.source, job.sourceStride, r);
        const uint16_t* p = row<uint16_t>(job.pattern, job.patternStride, r);
        for (long c = 0; c < columns; ++c)
            d[c] = static_cast<uint16_t>(f(p[c], s[c], d[c]) | alpha);
    }
}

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

bool DCCopyPixels(const DCBlockRef& source, const DCRect* sourceRect, const DCMutableBlockRef& dest,
                  const DCRect* destRect, const DCBlockRef& pattern, const DCRect* patternRect, unsigned int code)
{
    if (dest.bits == nullptr || destRect == nullptr)
        return false;
    const bool usesSource = code == DCRopSrcCopy || DCRopUsesSource(code);
    const bool usesPattern = code != DCRopSrcCopy && DCRopUsesPattern(code);
    if ((usesSource && (source.bits == nullptr || sourceRect == nullptr)) ||
        (usesPattern && (pattern.bits == nullptr || patternRect == nullptr)))
        return false;
    const long columns = destRect->right - destRect->left + 1;
    const long rows = destRect->bottom - destRect->top + 1;
    if (columns <= 0 || rows <= 0)
        return true;

    const long destStride = dest.stride;
    const int bitsPerPixel = getBPPfromFormat(dest.format);
    const int bytesPerPixel = bitsPerPixel / 8;
    CopyJob job{};
    job.dest = blockAt(dest.bits, destRect, destStride, bytesPerPixel);
    job.destStride = destStride;
    job.columns = columns;
    job.rows = rows;
    job.alpha = getAlphafromFormat(dest.format);
    job.index = indexOf(code);
    // An operand the code does not read is never dereferenced; the destination stands in for it.
    // The source and the pattern are in the destination's format, whatever theirs says.
    job.source = usesSource ? blockAt(source.bits, sourceRect, source.stride, bytesPerPixel) : job.dest;
    job.sourceStride = usesSource ? source.stride : destStride;
    job.pattern = usesPattern ? blockAt(pattern.bits, patternRect, pattern.stride, bytesPerPixel) : job.dest;
    job.patternStride = usesPattern ? pattern.stride : destStride;

    if (code == DCRopSrcCopy) {
        const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(bytesPerPixel);
        // Whole rows of both buffers are one run of bytes: one move, which the C library does
        // with its large-copy stores.
        if (destStride == job.sourceStride && static_cast<size_t>(destStride) == rowBytes)
            std::memmove(job.dest, job.source, rowBytes * static_cast<size_t>(rows));
        else
            for (long r = 0; r < rows; ++r)
                std::memmove(job.dest + r * destStride, job.source + r * job.sourceStride, rowBytes);
    } else if (bitsPerPixel == 16) {
        ternaryRows16(job);
    } else {
        ternaryRows32(job);
    }
    return true;
}

std::unique_ptr<unsigned char[]> DCDuplicateBits(const DCBlockRef& block, const DCRect* rect)
{
    if (block.bits == nullptr || rect == nullptr)
        return nullptr;
    const long columns = rect->right - rect->left + 1;
    const long rows = rect->bottom - rect->top + 1;
    if (columns <= 0 || rows <= 0 || !DCBlockFits(columns, rows))
        return nullptr;
    const int bitsPerPixel = getBPPfromFormat(block.format);
    const long packed = gfxSurfaceRIP::WidthBytes(columns, bitsPerPixel);
    std::unique_ptr<unsigned char[]> copy(new unsigned char[static_cast<size_t>(packed * rows)]);
    const unsigned char* from = block.at(rect->left, rect->top);
    for (long r = 0; r < rows; ++r)
        std::memcpy(copy.get() + r * packed, from + r * block.stride, static_cast<size_t>(columns * bitsPerPixel / 8));
    return copy;
}
