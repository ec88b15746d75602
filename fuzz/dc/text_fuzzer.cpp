// Stores glyph set data from the input through setGlyphs, then draws text with random glyph counts,
// ids (some beyond the table), position counts and values, text rectangles, clip rectangles and
// background modes on small images, a window and the screen.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dc/RIP/DCDrawText.h"
#include "dc/RIP/gfxFontClientRIP.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "fuzz/dc/FuzzDisplay.h"

namespace {

std::vector<int> positions(FuzzInput& in)
{
    std::vector<int> out(in.byte() % 4);
    for (int& v : out)
        v = static_cast<int>(in.coordinate());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    FuzzInput in(data, size);
    FuzzDisplay display(in);
    gfxFontClientRIP glyphs;
    glyphs.initializeGlyphCache(in.byte() % 64);
    const unsigned long records = in.byte();
    std::vector<unsigned char> glyphData(static_cast<size_t>(in.byte()) * 4);
    for (unsigned char& b : glyphData)
        b = in.byte();
    glyphs.setGlyphs(records, glyphData.data(), glyphData.size());

    gfxGraphicsRIP graphics;
    graphics.init(1);
    while (in.more()) {
        graphics.setBackgroundMode(in.byte() % 3);
        graphics.setForegroundColor(static_cast<unsigned int>(in.word()));
        graphics.setBackgroundColor(static_cast<unsigned int>(in.word()));
        const std::vector<DCRect> contextClips = in.rects(3);
        graphics.makeClipRgn(static_cast<unsigned int>(contextClips.size()), contextClips.data());
        std::vector<unsigned int> ids(in.byte() % 12);
        for (unsigned int& id : ids)
            id = in.byte() % 70;
        const std::vector<int> xs = positions(in);
        const std::vector<int> ys = positions(in);
        const DCRect rect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        const std::vector<DCRect> clips = in.rects(3);
        DCRIP_DrawText(display.surface(in), &graphics, &glyphs, ids.size(), ids.data(),
                       static_cast<unsigned int>(clips.size()), clips.data(), xs.size(), xs.data(), ys.size(),
                       ys.data(), &rect);
    }
    return 0;
}
