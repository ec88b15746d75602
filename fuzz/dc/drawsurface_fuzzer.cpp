// Draws surfaces onto surfaces with random geometry (negative sizes, stretches, sources partly
// outside), ternary codes, brushes, clip rectangles and monochrome flags, on small images,
// a window and the screen of a small backing store (the null source is the screen).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dc/RIP/DCDrawSurface.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "fuzz/dc/FuzzDisplay.h"

namespace {

// Codes the pipeline treats apart, and any other.
unsigned int code(FuzzInput& in)
{
    static const unsigned int codes[] = {0xCC0020, 0x660046, 0x8800C6, 0xEE0086, 0xF00021, 0xB8074A, 0xFFFFFFFF};
    const uint8_t choice = in.byte();
    return choice < 7 * 24 ? codes[choice % 7] : static_cast<unsigned int>(in.word());
}

// Sizes mostly small (negative ones mirror or draw nothing); rarely any 32-bit value, whose
// stretches allocate blocks of up to the working-block cap.
long extent(FuzzInput& in) { return in.byte() < 255 ? static_cast<long>(in.byte() % 40) - 8 : in.word(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    FuzzInput in(data, size);
    FuzzDisplay display(in);
    gfxGraphicsRIP graphics;
    graphics.init(1);
    while (in.more()) {
        graphics.setTernaryRasterMode(code(in));
        graphics.setForegroundColor(static_cast<unsigned int>(in.word()));
        graphics.setBackgroundColor(static_cast<unsigned int>(in.word()));
        graphics.setPattern(display.surface(in));
        const int patternX = static_cast<int>(in.coordinate());
        graphics.setPatternOrg(patternX, static_cast<int>(in.coordinate()));
        const std::vector<DCRect> contextClips = in.rects(3);
        graphics.makeClipRgn(static_cast<unsigned int>(contextClips.size()), contextClips.data());
        const std::vector<DCRect> requestClips = in.rects(3);
        AbstractgfxSurface* dest = display.surface(in);
        AbstractgfxSurface* source = display.surface(in);
        long geometry[8];
        for (int i = 0; i < 8; ++i)
            geometry[i] = i % 4 < 2 ? in.coordinate() : extent(in);
        DCRIP_DrawSurface(dest, &graphics, geometry[0], geometry[1], geometry[2], geometry[3], geometry[4],
                          geometry[5], geometry[6], geometry[7], source,
                          static_cast<unsigned int>(requestClips.size()), requestClips.data(),
                          static_cast<unsigned int>(in.word()));
    }
    return 0;
}
