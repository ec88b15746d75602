/*
 * Each conversion works out its masks, alpha bits and colours once, then gives makeBlock a
 * function that returns the destination pixel for block position (x, y). makeBlock checks the
 * size, allocates the block and runs the loop with 16-bit or 32-bit words as the format asks.
 * Tiled patterns do the same steps themselves, because tileRows converts a whole brush row at a
 * time instead of asking pixel by pixel. A null result means that there were no source bits or
 * that the size was refused.
 */
#include "dc/RIP/DCPixelBlocks.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCSurfaceTarget.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {

// The stride counts bytes, so the row address is worked out on the byte pointer before the cast to
// Word. Word must match the bits per pixel for which the stride was computed, or the rows would
// overlap or leave gaps.
template <typename Word, typename Pixel>
void fillBlock(unsigned char* block, long stride, long columns, long rows, Pixel pixelOf)
{
    for (long y = 0; y < rows; ++y) {
        Word* row = reinterpret_cast<Word*>(block + y * stride);
        for (long x = 0; x < columns; ++x)
            row[x] = static_cast<Word>(pixelOf(x, y));
    }
}

// A block for the rectangle in destFormat, each pixel pixelOf(x, y) (block coordinates).
template <typename Pixel>
DCBlock makeBlock(const DCRect* rect, unsigned int destFormat, Pixel pixelOf)
{
    // Both edges belong to the rectangle, hence the + 1: left 3 and right 7 give 5 columns, and
    // left equal to right gives one.
    const long columns = rect->right - rect->left + 1;
    const long rows = rect->bottom - rect->top + 1;
    // This test comes before the allocation, so stride * rows is computed just for sizes that
    // DCBlockFits accepts.
    if (columns <= 0 || rows <= 0 || !DCBlockFits(columns, rows))
        return nullptr;
    const long stride = DCBlockStride(columns, destFormat);
    // The trailing () zeroes the block, so bytes between the last pixel of a row and the next row
    // are defined too.
    DCBlock block(new unsigned char[static_cast<size_t>(stride * rows)]());
    if (getBPPfromFormat(destFormat) == 16)
        fillBlock<uint16_t>(block.get(), stride, columns, rows, pixelOf);
    else
        fillBlock<uint32_t>(block.get(), stride, columns, rows, pixelOf);
    return block;
}

// Reads the source pixels of a conversion: pixel (x, y) of the rectangle. The rectangle's corner
// is copied in, so that writing the block cannot be taken to change it.
struct SourceReader {
    // Borrows the block's pixels, which must outlive the reader. Null bits have to be ruled out
    // before construction, since the origin is computed from them here.
    SourceReader(const DCBlockRef& block, const DCRect* rect)
        : origin(block.at(rect->left, rect->top)), stride(block.stride), sixteen(getBPPfromFormat(block.format) == 16)
    {
    }

    uint32_t operator()(long x, long y) const
    {
        // No bounds are checked; the block loops keep x and y between 0 and the rectangle's size
        // minus one.
        const unsigned char* row = origin + y * stride;
        return sixteen ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
    }

    const unsigned char* origin;
    long stride;
    bool sixteen;
};

long wrap(long value, long size)
{
    // The remainder takes the sign of the value, so a negative one is moved up: wrap(-3, 8) gets
    // -3 and returns 5. The size must be above zero, which DCReadPattern ensures for brushes.
    const long r = value % size;
    return r < 0 ? r + size : r;
}

// Holds references, so the brush and the layout must outlive it. The first column and row are
// already wrapped into the brush, because tileRows uses them as indexes unchecked.
struct Tiling {
    const DCSurfaceTarget& brush;
    const DCFormatLayout& layout;
    long firstColumn;
    long firstRow;
};

// The brush tiled over the block: one pattern row at a time in the block's format, repeated along
// the block row.
template <typename Word>
void tileRows(unsigned char* block, long stride, long columns, long rows, const Tiling& tiling)
{
    const DCSurfaceTarget& brush = tiling.brush;
    std::vector<Word> converted(static_cast<size_t>(brush.width));
    long patternRow = tiling.firstRow;
    for (long y = 0; y < rows; ++y) {
        // Brush pixels are read as 32-bit words whatever the block's format. pixelOf uses their
        // low three bytes, so the brush's top byte is dropped and the block's own alpha bits are
        // set.
        const uint32_t* source = reinterpret_cast<const uint32_t*>(brush.bits + patternRow * brush.stride);
        for (long x = 0; x < brush.width; ++x)
            converted[static_cast<size_t>(x)] = static_cast<Word>(tiling.layout.pixelOf(source[x]));
        Word* out = reinterpret_cast<Word*>(block + y * stride);
        long column = tiling.firstColumn;
        for (long x = 0; x < columns; ++x) {
            out[x] = converted[static_cast<size_t>(column)];
            // Returning to 0 at the brush's width keeps the index in range without a division per
            // pixel: width 4 from column 3 gives 3, 0, 1, 2, 3, 0.
            if (++column == brush.width)
                column = 0;
        }
        if (++patternRow == brush.height)
            patternRow = 0;
    }
}

} // namespace

long DCBlockStride(long width, unsigned int format) { return gfxSurfaceRIP::WidthBytes(width, getBPPfromFormat(format)); }

DCBlock DCConvertFromMono(const DCBlockRef& block, const DCRect* rect, unsigned int black, unsigned int other,
                          unsigned int destFormat)
{
    if (block.bits == nullptr)
        return nullptr;
    const SourceReader source(block, rect);
    const unsigned int alpha = getAlphafromFormat(block.format);
    const DCFormatLayout layout(destFormat);
    const uint32_t blackPixel = layout.pixelOf(black);
    const uint32_t otherPixel = layout.pixelOf(other);
    return makeBlock(rect, destFormat, [&](long x, long y) {
        // ORing in the alpha bits makes them irrelevant to the test: with alpha 0xFF000000, both
        // 0x00000000 and 0xFF000000 count as black, while 0x00000001 does not.
        return (source(x, y) | alpha) == alpha ? blackPixel : otherPixel;
    });
}

DCBlock DCConvertToMono(const DCBlockRef& block, const DCRect* rect, unsigned int color, unsigned int destFormat)
{
    if (block.bits == nullptr)
        return nullptr;
    const SourceReader source(block, rect);
    const unsigned int alpha = getAlphafromFormat(block.format);
    // The colour is reduced to the block's own precision before comparing. In a 16-bit block,
    // components 247 to 254 all become 30, so colours differing just within that range match the
    // same pixels.
    const uint32_t match = DCFormatLayout(block.format).pixelOf(color);
    const DCFormatLayout dest(destFormat);
    const uint32_t white = dest.mask[0] | dest.mask[1] | dest.mask[2] | dest.alpha;
    // Pixels that do not match are fully 0, alpha bits included, unlike the results of the other
    // conversions.
    return makeBlock(rect, destFormat, [&](long x, long y) { return (source(x, y) | alpha) == match ? white : 0u; });
}

DCBlock DCConvertBitsFormat(const DCBlockRef& block, const DCRect* rect, unsigned int destFormat)
{
    if (block.bits == nullptr)
        return nullptr;
    const SourceReader source(block, rect);
    const DCFormatLayout from(block.format);
    const DCFormatLayout to(destFormat);
    return makeBlock(rect, destFormat, [&](long x, long y) {
        const uint32_t pixel = source(x, y);
        // The source's alpha is not carried over; the result starts with the destination's alpha
        // bits set.
        uint32_t result = to.alpha;
        for (int i = 0; i < 3; ++i) {
            // For example, BGRA32 pixel 0x00FF0000 to 5551: component 0 is 255, reduced to 31,
            // shifted by 11 to 0xF800, and with the alpha bit the pixel is 0xF801. Between formats
            // of equal depth the components just change place.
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
    // A pattern that cannot be read is no failure: the block is filled with the colour instead.
    if (!DCReadPattern(pattern, &brush)) {
        const uint32_t solid = layout.pixelOf(color);
        return makeBlock(rect, format, [&](long, long) { return solid; });
    }
    const long columns = rect->right - rect->left + 1;
    const long rows = rect->bottom - rect->top + 1;
    if (columns <= 0 || rows <= 0 || !DCBlockFits(columns, rows))
        return nullptr;
    const long stride = DCBlockStride(columns, format);
    DCBlock block(new unsigned char[static_cast<size_t>(stride * rows)]());
    // The start is the distance from the pattern's origin, wrapped. With left 10, patternX 12 and
    // a brush 8 wide, -2 wraps to column 6, so brush column 0 falls on x = 12 as it should.
    const Tiling tiling{brush, layout, wrap(rect->left - patternX, brush.width), wrap(rect->top - patternY, brush.height)};
    if (getBPPfromFormat(format) == 16)
        tileRows<uint16_t>(block.get(), stride, columns, rows, tiling);
    else
        tileRows<uint32_t>(block.get(), stride, columns, rows, tiling);
    return block;
}
