#include "dc/RIP/DCStretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dc/RIP/DCLimits.h"
#include "dc/RIP/DCPixelFormat.h"

namespace {

constexpr long One = 1L << 16;

} // namespace

void DCGetRow(const unsigned char* pixels, unsigned char* rowBuffer, long row, long left, long width, long stride,
              int bytesPerPixel, bool mirror, long readWidth)
{
    const unsigned char* line = pixels + row * stride;
    for (long i = 0; i < width; ++i) {
        const long column = std::clamp(left + (mirror ? width - 1 - i : i), 0L, readWidth - 1);
        std::memcpy(rowBuffer + i * bytesPerPixel, line + column * bytesPerPixel, static_cast<size_t>(bytesPerPixel));
    }
}

void DCStretchRow(const unsigned char* source, unsigned char* dest, long count, long step, long start,
                  int bytesPerPixel)
{
    for (long i = 0; i < count; ++i)
        std::memcpy(dest + i * bytesPerPixel, source + ((start + i * step) >> 16) * bytesPerPixel,
                    static_cast<size_t>(bytesPerPixel));
}

void DCShrinkRow(const unsigned char* source, unsigned char* dest, long count, long step, long start,
                 int bytesPerPixel)
{
    for (long i = 0; i < count; ++i)
        std::memcpy(dest + ((start + i * step) >> 16) * bytesPerPixel, source + i * bytesPerPixel,
                    static_cast<size_t>(bytesPerPixel));
}

DCBlock DCStretchPixels(const unsigned char* pixels, long left, long top, long sourceWidth, long sourceHeight,
                        long destWidth, long destHeight, unsigned int format, long stride, long readWidth,
                        long readHeight)
{
    const long sw = std::abs(sourceWidth), sh = std::abs(sourceHeight);
    const long dw = std::abs(destWidth), dh = std::abs(destHeight);
    if (pixels == nullptr || sw == 0 || sh == 0 || dw == 0 || dh == 0 || readWidth <= 0 || readHeight <= 0 ||
        !DCBlockFits(dw, dh) || !DCBlockFits(sw, 1))
        return nullptr;
    const bool mirrorX = (sourceWidth < 0) != (destWidth < 0);
    const bool mirrorY = (sourceHeight < 0) != (destHeight < 0);
    const int bytes = getBPPfromFormat(format) / 8;
    const long destStride = DCBlockStride(dw, format);
    DCBlock block(new unsigned char[static_cast<size_t>(destStride * dh)]());

    // Horizontal: B the smaller and A the larger width; 64-bit, so B << 16 cannot overflow.
    const long b = std::min(sw, dw), a = std::max(sw, dw);
    const long stepX = (b << 16) / a;
    const long startX = ((b << 16) - a * stepX) / 2;
    std::vector<unsigned char> sourceRow(static_cast<size_t>(sw * bytes));
    auto buildRow = [&](long sourceRowIndex, unsigned char* out) {
        const long row = std::clamp(top + sourceRowIndex, 0L, readHeight - 1);
        DCGetRow(pixels, sourceRow.data(), row, left, sw, stride, bytes, mirrorX, readWidth);
        if (sw < dw)
            DCStretchRow(sourceRow.data(), out, dw, stepX, startX, bytes);
        else
            DCShrinkRow(sourceRow.data(), out, sw, stepX, startX, bytes);
    };
    // Within the picture: rows beyond it keep their zero pixels.
    auto rowOf = [&](long position) { return position >> 16; };

    if (sh < dh) {
        const long step = sh * One / dh;
        long built = -1;
        for (long r = 0; r < dh; ++r) {
            const long position = mirrorY ? (dh - 1 - r) * step : r * step;
            const long source = rowOf(position);
            if (source < 0 || source >= sh)
                continue;
            unsigned char* out = block.get() + r * destStride;
            if (source == built && r > 0)
                std::memcpy(out, out - destStride, static_cast<size_t>(dw * bytes));
            else
                buildRow(source, out);
            built = source;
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
            const long dest = rowOf(start + r * step);
            if (dest < 0 || dest >= dh || dest == previous)
                continue;
            previous = dest;
            buildRow(r, block.get() + dest * destStride);
        }
    }
    return block;
}
