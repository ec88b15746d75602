// Builds host cursor pictures from arbitrary sizes, row strides and pixels: mask and colour
// surfaces that disagree in size, short rows, monochrome surfaces of any height. The builder
// must refuse what the buffers cannot fill and never read past them.

#include "FuzzBytes.h"
#include "dc/SDL/CursorPicture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader : FuzzBytes {
    long side() { return static_cast<long>(next() % 80) - 4; }
};

// A source whose buffer holds exactly what its claimed size and stride need (or, at random,
// fewer rows), filled from the input.
CursorSource Source(Reader& in, std::vector<std::uint32_t>& buffer)
{
    CursorSource source;
    source.width = in.side();
    source.height = in.side();
    source.strideInPixels = source.width + static_cast<long>(in.next() % 4) - 1;
    const bool shortBuffer = (in.next() & 1) != 0;
    const long rows = shortBuffer ? source.height / 2 : source.height;
    if (source.width <= 0 || source.height <= 0 || source.strideInPixels <= 0 || rows <= 0)
        return source; // no pixels: the builder must not read any
    buffer.assign(static_cast<std::size_t>(rows * source.strideInPixels), 0);
    for (auto& pixel : buffer)
        pixel = static_cast<std::uint32_t>(in.next()) * 0x01010101u;
    if (!shortBuffer)
        source.pixels = buffer.data();
    return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{{data, size}};
    std::vector<std::uint32_t> maskPixels, colourPixels;
    const bool monochrome = (in.next() & 1) != 0;
    const CursorSource mask = Source(in, maskPixels);
    std::optional<CursorSource> colour;
    if (!monochrome)
        colour = Source(in, colourPixels);
    const auto picture = BuildCursorPicture(mask, colour);
    if (picture && picture->pixels.size() != static_cast<std::size_t>(picture->width * picture->height))
        __builtin_trap();
    return 0;
}
