#include "dc/RIP/DCLine.h"

#include <algorithm>

#include "dc/AbstractgfxSurface.h"
#include "dc/DCTypes.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCSurfaceTarget.h"

namespace {

// Where run i of j starts along the longer axis: the rounded share i * n / j. 128 bits, since
// 2 * i * n reaches 2^66 for lines across the whole 32-bit plane.
long runStart(long i, long n, long j)
{
    const __int128 twice = static_cast<__int128>(2) * i * n + j;
    return static_cast<long>(twice / (2 * static_cast<__int128>(j)));
}

} // namespace

bool DCRIP_breakLineIntoRects(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, int x1, int y1, int x2,
                              int y2)
{
    if (surface == nullptr || graphics == nullptr)
        return false;
    const long dx = x2 > x1 ? static_cast<long>(x2) - x1 : static_cast<long>(x1) - x2;
    const long dy = y2 > y1 ? static_cast<long>(y2) - y1 : static_cast<long>(y1) - y2;
    if (dx == 0 || dy == 0) {
        const DCRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return DCRIP_FillRectangles(surface, graphics, 1, &rect);
    }

    // The surface coordinates that the buffer holds.
    const DCSurfaceTarget target = DCSurfaceTarget::of(surface, surface->IsWindow() || surface->IsScreen());
    const DCRect visible{-target.offsetX, -target.offsetY, target.width - 1 - target.offsetX,
                         target.height - 1 - target.offsetY};

    // Along the longer ("major") axis the line lays n pixels in j runs, one per step of the other.
    const bool xMajor = dy < dx;
    const long n = (xMajor ? dx : dy) + 1;
    const long j = (xMajor ? dy : dx) + 1;
    const long majorStart = xMajor ? x1 : y1;
    const long minorStart = xMajor ? y1 : x1;
    const long majorStep = (xMajor ? x2 > x1 : y2 > y1) ? 1 : -1;
    const long minorStep = (xMajor ? y2 > y1 : x2 > x1) ? 1 : -1;
    const long minorLow = xMajor ? visible.top : visible.left;
    const long minorHigh = xMajor ? visible.bottom : visible.right;

    // Only the runs on the buffer's rows (or columns) can reach it.
    long first = minorStep > 0 ? minorLow - minorStart : minorStart - minorHigh;
    long last = minorStep > 0 ? minorHigh - minorStart : minorStart - minorLow;
    first = std::max(first, 0L);
    last = std::min(last, j - 1);

    bool result = true;
    for (long i = first; i <= last; ++i) {
        const long begin = majorStart + majorStep * runStart(i, n, j);
        const long end = majorStart + majorStep * (runStart(i + 1, n, j) - 1);
        const long minor = minorStart + minorStep * i;
        const long low = std::min(begin, end);
        const long high = std::max(begin, end);
        const DCRect slice = xMajor ? DCRect{low, minor, high, minor} : DCRect{minor, low, minor, high};
        result = DCRIP_FillRectangles(surface, graphics, 1, &slice);
    }
    return result;
}
