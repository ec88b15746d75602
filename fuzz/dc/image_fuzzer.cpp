// Defines surfaces from arbitrary image data as the host sends it: the first bytes choose the
// size, the depth and the packing (none, RLE4, RLE8, LZW), the rest is the data.

#include <cstddef>
#include <cstdint>

#include "dc/RIP/gfxColorMap.h"
#include "dc/RIP/gfxSurfaceRIP.h"

namespace {
volatile unsigned char g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4)
        return 0;
    static const long depths[8] = {1, 4, 8, 16, 24, 32, 8, 4};
    static const int packings[4] = {0, 1, 2, 4};
    const long width = data[0] % 70;
    const long height = static_cast<long>(data[1] % 90) - 20;
    const long bits = depths[data[2] & 7];
    const int packing = packings[(data[2] >> 3) & 3];
    const unsigned int colors[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    gfxColorMap map;
    map.setColors(data[3] % 10, colors, 0);
    gfxSurfaceRIP surface;
    surface.createDefinedSurface(width, height, size - 4, bits, packing, &map, data + 4);
    unsigned int format;
    long stride;
    // Reads every pixel, so that the sanitizers see the whole buffer.
    if (unsigned char* bits = surface.getBits(&format, &stride)) {
        unsigned char folded = 0;
        for (long i = 0; i < stride * surface.getHeight(); ++i)
            folded ^= bits[i];
        g_sink = folded;
    }
    return 0;
}
