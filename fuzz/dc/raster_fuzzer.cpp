// Draws with random geometry, modes, codes, patterns and masks on small images and on windows of
// a small backing store: fills, lines, masked fills and DCCopyPixels between blocks of images.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCLine.h"
#include "dc/RIP/gfxGraphicsRIP.h"
#include "dc/RIP/gfxSurfaceRIP.h"
#include "fuzz/dc/FuzzDisplay.h"

namespace {

// A block of an image that the rectangle w x h fits in at a chosen place, or false.
bool block(FuzzInput& in, gfxSurfaceRIP& surface, long w, long h, DCMutableBlockRef* pixels, DCRect* rect)
{
    // The format, stride and size are filled in even when the function then returns false; the
    // rectangle is set only on success.
    pixels->bits = surface.getBits(&pixels->format, &pixels->stride);
    pixels->width = surface.getWidth();
    pixels->height = surface.getHeight();
    if (pixels->bits == nullptr || w > surface.getWidth() || h > surface.getHeight())
        return false;
    // The size check above keeps the divisor at 1 or more. With an image 24 wide and w = 20 it is
    // 5, so left is 0 to 4 and the inclusive right edge, left + 19, is at most 23.
    const long left = in.byte() % (surface.getWidth() - w + 1);
    const long top = in.byte() % (surface.getHeight() - h + 1);
    *rect = DCRect{left, top, left + w - 1, top + h - 1};
    return true;
}

} // namespace

// One graphics object and one set of images serve the whole input, so later draws work on pixels
// that earlier ones left behind.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    FuzzInput in(data, size);
    FuzzDisplay display(in);
    auto& images = display.images;

    gfxGraphicsRIP graphics;
    graphics.init(1);
    while (in.more()) {
        // The first byte picks the kind of mode: below 200 the next byte gives 0 to 16 (35 % 17 =
        // 1), otherwise a whole word goes in unreduced.
        graphics.setRasterMode(in.byte() < 200 ? in.byte() % 17 : in.word());
        graphics.setForegroundColor(static_cast<unsigned int>(in.word()));
        graphics.setBackgroundColor(static_cast<unsigned int>(in.word()));
        graphics.setPattern(display.surface(in));
        // X is read in its own statement because C++ leaves the evaluation order of function
        // arguments open; this way the same input gives the same origin.
        const int patternX = static_cast<int>(in.coordinate());
        graphics.setPatternOrg(patternX, static_cast<int>(in.coordinate()));
        const std::vector<DCRect> clips = in.rects(3);
        graphics.makeClipRgn(static_cast<unsigned int>(clips.size()), clips.data());
        AbstractgfxSurface* target = display.surface(in);
        switch (in.byte() % 4) {
        case 0: {
            const std::vector<DCRect> rects = in.rects(4);
            DCRIP_FillRectangles(target, &graphics, rects.size(), rects.data());
            break;
        }
        case 1:
            DCRIP_breakLineIntoRects(target, &graphics, static_cast<int>(in.coordinate()),
                                     static_cast<int>(in.coordinate()), static_cast<int>(in.coordinate()),
                                     static_cast<int>(in.coordinate()));
            break;
        case 2: {
            // Braced values are evaluated left to right, so the input supplies left, top, right
            // and bottom in that order. Nothing sorts them, so right may lie before left.
            const DCRect r{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
            DCRIP_pushPixels(target, &graphics, display.surface(in), &r);
            break;
        }
        default: {
            // Adding 1 keeps both sides at 1 to 20, never zero: a byte of 40 gives 40 % 20 + 1 =
            // 1.
            const long w = in.byte() % 20 + 1;
            const long h = in.byte() % 20 + 1;
            DCMutableBlockRef source, dest, pattern;
            DCRect sourceRect, destRect, patternRect;
            // All three blocks share w x h. The first one that does not fit ends the chain, and
            // the copy is skipped.
            if (block(in, *images[0], w, h, &source, &sourceRect) && block(in, *images[1], w, h, &dest, &destRect) &&
                block(in, *images[2], w, h, &pattern, &patternRect))
                DCCopyPixels(source, &sourceRect, dest, &destRect, pattern, &patternRect,
                             static_cast<unsigned int>(in.word()));
            break;
        }
        }
    }
    return 0;
}
