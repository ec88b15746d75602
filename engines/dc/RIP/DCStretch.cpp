#include "dc/RIP/DCStretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"

namespace {

constexpr long One = 1L << 16;

// Destination column -> source column (mirrored and clamped), or -1 where no source pixel lands:
// the horizontal scaling worked out once for every row. B is the smaller and A the larger width;
// 64-bit, so B << 16 cannot overflow. Enlarging, column x shows source pixel
// (start + x * step) >> 16; shrinking, source pixel s goes to (start + s * step) >> 16 and later
// pixels overwrite earlier ones.
std::vector<long> columnMap(long sw, long dw, long left, bool mirror, long readWidth)
{
    const long b = std::min(sw, dw), a = std::max(sw, dw);
    const long step = (b << 16) / a;
    const long start = ((b << 16) - a * step) / 2;
    std::vector<long> map(static_cast<size_t>(dw), -1);
    if (sw < dw)
        for (long x = 0; x < dw; ++x)
            map[static_cast<size_t>(x)] = (start + x * step) >> 16;
    else
        for (long s = 0; s < sw; ++s)
            map[static_cast<size_t>((start + s * step) >> 16)] = s;
    for (long& column : map)
        if (column >= 0)
            column = std::clamp(left + (mirror ? sw - 1 - column : column), 0L, readWidth - 1);
    return map;
}

// The count destination columns from the map's columns.
template <typename Word>
void scaleRow(const unsigned char* sourceRow, unsigned char* destRow, const long* columns, long count)
{
    const Word* from = reinterpret_cast<const Word*>(sourceRow);
    Word* to = reinterpret_cast<Word*>(destRow);
    for (long x = 0; x < count; ++x)
        to[x] = columns[x] < 0 ? Word{0} : from[columns[x]];
}

} // namespace

DCBlock DCStretchPixels(const DCBlockRef& source, const DCScaledArea& area, const DCRect* part)
{
    const long sw = std::abs(area.sourceWidth), sh = std::abs(area.sourceHeight);
    const long dw = std::abs(area.destWidth), dh = std::abs(area.destHeight);
    const long readWidth = source.width, readHeight = source.height;
    if (source.bits == nullptr || sw == 0 || sh == 0 || dw == 0 || dh == 0 || readWidth <= 0 || readHeight <= 0 ||
        !DCBlockFits(dw, dh) || sw > DCMaxSurfaceDimension || sh > DCMaxSurfaceDimension)
        return nullptr;
    const DCRect made = part != nullptr ? *part : DCRect{0, 0, dw - 1, dh - 1};
    if (made.left < 0 || made.top < 0 || made.right >= dw || made.bottom >= dh || made.left > made.right ||
        made.top > made.bottom)
        return nullptr;
    const long pw = made.right - made.left + 1;
    const bool mirrorX = (area.sourceWidth < 0) != (area.destWidth < 0);
    const bool mirrorY = (area.sourceHeight < 0) != (area.destHeight < 0);
    const int bytes = getBPPfromFormat(source.format) / 8;
    const long destStride = DCBlockStride(pw, source.format);
    DCBlock block(new unsigned char[static_cast<size_t>(destStride * (made.bottom - made.top + 1))]());

    const std::vector<long> map = columnMap(sw, dw, area.x, mirrorX, readWidth);
    const long* columns = map.data() + made.left;
    auto buildRow = [&](long sourceRowIndex, unsigned char* out) {
        const long clamped = std::clamp(area.y + sourceRowIndex, 0L, readHeight - 1);
        const unsigned char* row = source.bits + clamped * source.stride;
        if (bytes == 2)
            scaleRow<uint16_t>(row, out, columns, pw);
        else
            scaleRow<uint32_t>(row, out, columns, pw);
    };

    if (sh < dh) {
        const long step = sh * One / dh;
        long built = -1;
        for (long r = made.top; r <= made.bottom; ++r) {
            const long sourceRow = (mirrorY ? (dh - 1 - r) * step : r * step) >> 16;
            unsigned char* out = block.get() + (r - made.top) * destStride;
            // A run of rows from the same source row copies the row already built.
            if (sourceRow == built)
                std::memcpy(out, out - destStride, static_cast<size_t>(pw * bytes));
            else
                buildRow(sourceRow, out);
            built = sourceRow;
        }
    } else {
        long step = dh * One / sh;
        long start = (dh * One - sh * step) / 2;
        if (mirrorY) {
            start += (sh - 1) * step;
            step = -step;
        }
        long previous = -1;
        for (long r = 0; r < sh; ++r) {
            // Of the source rows that land on one destination row, the first is used.
            const long dest = (start + r * step) >> 16;
            if (dest < 0 || dest >= dh || dest == previous)
                continue;
            previous = dest;
            if (dest >= made.top && dest <= made.bottom)
                buildRow(r, block.get() + (dest - made.top) * destStride);
        }
    }
    return block;
}
