/*
 * Draws glyphs into a rectangle of a surface in two passes over one list of visible parts. The
 * text rectangle is first cut by the clip rectangles and moved into buffer coordinates. The parts
 * are then filled with the background colour if it is opaque, and a single glyph image spanning
 * their union is composed and painted through fillText as a mask of one byte per pixel. The
 * background pass must come first, since its copy fill overwrites whatever lies in the parts.
 */
#include "dc/RIP/DCDrawText.h"

#include <cstdint>
#include <vector>

#include "dc/AbstractgfxFontClient.h"
#include "dc/AbstractgfxGraphics.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCSurfaceTarget.h"

namespace {

constexpr DCBackgroundMode Opaque = 1;
constexpr DCBinaryRasterMode CopyMode = 2;

template <typename Word>
void paint(const DCRect* part, const DCSurfaceTarget& target, const unsigned char* image, long imageX, long imageY,
           long imageWidth, Word value)
{
    const long columns = part->right - part->left + 1;
    for (long r = 0; r <= part->bottom - part->top; ++r) {
        // The stride counts bytes, so the row is found on the byte pointer before the cast;
        // part->left then counts pixels of type Word.
        Word* d = reinterpret_cast<Word*>(target.bits + (part->top + r) * target.stride) + part->left;
        const unsigned char* mask = image + (imageY + r) * imageWidth + imageX;
        // Bytes other than 1 write the old pixel back, so the whole part must lie inside the
        // buffer even where no glyph pixel is set.
        for (long c = 0; c < columns; ++c)
            d[c] = mask[c] == 1 ? value : d[c];
    }
}

} // namespace

void fillText(const DCRect* part, const DCSurfaceTarget& target, const unsigned char* image, long imageX, long imageY,
              long imageWidth, unsigned int color)
{
    const uint32_t value = DCFormatLayout(target.format).pixelOf(color);
    if (getBPPfromFormat(target.format) == 16)
        paint<uint16_t>(part, target, image, imageX, imageY, imageWidth, static_cast<uint16_t>(value));
    else
        paint<uint32_t>(part, target, image, imageX, imageY, imageWidth, value);
}

bool DCRIP_DrawText(AbstractgfxSurface* surface, AbstractgfxGraphics* graphics, AbstractgfxFontClient* glyphs,
                    unsigned long count, const unsigned int* ids, unsigned int clipCount, const DCRect* clips,
                    unsigned long xCount, const int* xs, unsigned long yCount, const int* ys, const DCRect* rect)
{
    if (surface == nullptr || graphics == nullptr)
        return false;
    if (rect == nullptr)
        return true;
    if (graphics->getNumClipRects() > 0 && graphics->getClipRects() != nullptr) {
        clipCount = graphics->getNumClipRects();
        clips = graphics->getClipRects();
    }
    const DCSurfaceTarget target = DCSurfaceTarget::of(surface, surface->IsWindow() || surface->IsScreen());

    // The parts of the text rectangle that are drawn, in buffer coordinates.
    std::vector<DCRect> parts;
    auto add = [&](DCRect part) {
        // A part that place rejects is dropped here, so the later passes need no test of
        // target.bits.
        if (target.bits != nullptr && target.place(&part))
            parts.push_back(part);
    };
    if (clipCount == 0 || clips == nullptr)
        add(*rect);
    for (unsigned int i = 0; clips != nullptr && i < clipCount; ++i) {
        DCRect part = *rect;
        if (ClipRectToBounds(&part, &clips[i]))
            add(part);
    }

    if (graphics->getBackMode() == Opaque)
        for (const DCRect& part : parts)
            fillRectROP2OrMask(&part, target, nullptr, 0, 0, nullptr, 0, 0, CopyMode, graphics->getBackColor(),
                               graphics->getBackColor());
    if (!parts.empty() && glyphs != nullptr) {
        // Only the area that the parts cover is composed, in image coordinates.
        const long originX = rect->left + target.offsetX;
        const long originY = rect->top + target.offsetY;
        DCRect area = parts.front();
        for (const DCRect& part : parts)
            area = DCUnionRect(area, part);
        // With originX 70 and parts starting at buffer column 75, the area starts at image column
        // 5. If the returned image starts there too, that part is read from imageX 75 - 70 - 5 =
        // 0.
        area = DCRect{area.left - originX, area.top - originY, area.right - originX, area.bottom - originY};
        const DCTextImage image = glyphs->displayText(count, ids, xCount, xs, yCount, ys, rect, &area);
        if (image.pixels)
            for (DCRect part : parts) {
                // The part as the image covers it (rows of a negative-height rectangle may lie beyond it).
                const DCRect covered{image.area.left + originX, image.area.top + originY,
                                     image.area.right + originX, image.area.bottom + originY};
                if (ClipRectToBounds(&part, &covered))
                    fillText(&part, target, image.pixels.get(), part.left - originX - image.area.left,
                             part.top - originY - image.area.top, image.width, graphics->getForeColor());
            }
    }
    // The whole rectangle is reported in surface coordinates, even when no part was drawn; the + 1
    // makes the inclusive edges exclusive.
    surface->addInvalidRect(rect->left, rect->top, rect->right + 1, rect->bottom + 1);
    surface->releaseBits();
    return true;
}
