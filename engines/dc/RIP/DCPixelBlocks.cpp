#include "dc/RIP/DCPixelBlocks.h"

#include <cstdint>
#include <cstring>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCSurfaceTarget.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {

uint32_t readPixel(const unsigned char* p, int bitsPerPixel)
{
    if (bitsPerPixel == 16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void writePixel(unsigned char* p, uint32_t value, int bitsPerPixel)
{
    if (bitsPerPixel == 16) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

// A block for the rectangle in destFormat, each pixel pixelOf(x, y) (block coordinates).
template <typename Pixel>
DCBlock makeBlock(const DCRect* rect, unsigned int destFormat, Pixel pixelOf)
{
    const long columns = rect->right - rect->left + 1;
    const long rows = rect->bottom - rect->top + 1;
    if (columns <= 0 || rows <= 0 || !DCBlockFits(columns, rows))
        return nullptr;
    const int bitsPerPixel = getBPPfromFormat(destFormat);
    const long stride = DCBlockStride(columns, destFormat);
    DCBlock block(new unsigned char[static_cast<size_t>(stride * rows)]());
    for (long y = 0; y < rows; ++y) {
        unsigned char* row = block.get() + y * stride;
        for (long x = 0; x < columns; ++x)
            writePixel(row + x * (bitsPerPixel / 8), pixelOf(x, y), bitsPerPixel);
    }
    return block;
}

// Reads the source pixels of a conversion: pixel (x, y) of the rectangle.
struct SourceReader {
    const unsigned char* pixels;
    const DCRect* rect;
    long stride;
    int bitsPerPixel;

    uint32_t operator()(long x, long y) const
    {
        return readPixel(pixels + (rect->top + y) * stride + (rect->left + x) * (bitsPerPixel / 8), bitsPerPixel);
    }
};

long wrap(long value, long size)
{
    const long r = value % size;
    return r < 0 ? r + size : r;
}

} // namespace

long DCBlockStride(long width, unsigned int format) { return gfxSurfaceRIP::WidthBytes(width, getBPPfromFormat(format)); }

DCBlock DCConvertFromMono(const unsigned char* pixels, const DCRect* rect, unsigned int format, long stride,
                          unsigned int black, unsigned int other, unsigned int destFormat)
{
    if (pixels == nullptr)
        return nullptr;
    const SourceReader source{pixels, rect, stride, getBPPfromFormat(format)};
    const unsigned int alpha = getAlphafromFormat(format);
    const DCFormatLayout layout(destFormat);
    const uint32_t blackPixel = layout.pixelOf(black);
    const uint32_t otherPixel = layout.pixelOf(other);
    return makeBlock(rect, destFormat, [&](long x, long y) {
        return (source(x, y) | alpha) == alpha ? blackPixel : otherPixel;
    });
}

DCBlock DCConvertToMono(const unsigned char* pixels, const DCRect* rect, unsigned int format, long stride,
                        unsigned int color, unsigned int destFormat)
{
    if (pixels == nullptr)
        return nullptr;
    const SourceReader source{pixels, rect, stride, getBPPfromFormat(format)};
    const unsigned int alpha = getAlphafromFormat(format);
    const uint32_t match = DCFormatLayout(format).pixelOf(color);
    const DCFormatLayout dest(destFormat);
    const uint32_t white = dest.mask[0] | dest.mask[1] | dest.mask[2] | dest.alpha;
    return makeBlock(rect, destFormat, [&](long x, long y) { return (source(x, y) | alpha) == match ? white : 0u; });
}

DCBlock DCConvertBitsFormat(const unsigned char* pixels, const DCRect* rect, unsigned int format, long stride,
                            unsigned int destFormat)
{
    if (pixels == nullptr)
        return nullptr;
    const SourceReader source{pixels, rect, stride, getBPPfromFormat(format)};
    const DCFormatLayout from(format);
    const DCFormatLayout to(destFormat);
    return makeBlock(rect, destFormat, [&](long x, long y) {
        const uint32_t pixel = source(x, y);
        uint32_t result = to.alpha;
        for (int i = 0; i < 3; ++i) {
            unsigned int component = (pixel & from.mask[i]) >> from.shift[i];
            if (from.bitsPerPixel == 16 && to.bitsPerPixel == 32)
                component = Color16To32(component);
            else if (from.bitsPerPixel == 32 && to.bitsPerPixel == 16)
                component = Color32To16(component);
            result |= (component << to.shift[i]) & to.mask[i];
        }
        return result;
    });
}

DCBlock DCGetPatternBits(const DCRect* rect, unsigned int format, AbstractgfxSurface* pattern, long patternX,
                         long patternY, unsigned int color)
{
    const DCFormatLayout layout(format);
    DCSurfaceTarget brush;
    if (!DCReadPattern(pattern, &brush)) {
        const uint32_t solid = layout.pixelOf(color);
        return makeBlock(rect, format, [&](long, long) { return solid; });
    }
    return makeBlock(rect, format, [&](long x, long y) {
        const long px = wrap(rect->left + x - patternX, brush.width);
        const long py = wrap(rect->top + y - patternY, brush.height);
        uint32_t word;
        std::memcpy(&word, brush.bits + py * brush.stride + px * 4, 4);
        return layout.pixelOf(word);
    });
}
