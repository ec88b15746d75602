#include "dc/RIP/DCDrawSurface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dc/AbstractgfxBackingStore.h"
#include "dc/AbstractgfxGraphics.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/DCCopyPixels.h"
#include "dc/RIP/DCPixelFormat.h"
#include "dc/RIP/DCPixelOps.h"
#include "dc/RIP/DCStretch.h"
#include "dc/RIP/DCSurfaceTarget.h"
#include "dc/RIP/RIPSession.h"

namespace {

long widthOf(const DCRect& r) { return r.right - r.left + 1; }
long heightOf(const DCRect& r) { return r.bottom - r.top + 1; }

// The parts of the request's destination rectangle that are drawn, in buffer coordinates: the
// rectangle itself or its intersections with the clip rectangles (last pixel right - 1,
// bottom - 1), moved by the offset and clipped to the buffer.
std::vector<DCRect> destinationParts(const DCRect& request, const DCSurfaceTarget& target, unsigned int clipCount,
                                     const DCRect* clips)
{
    std::vector<DCRect> parts;
    auto add = [&](DCRect part) {
        if (target.place(&part))
            parts.push_back(part);
    };
    if (clipCount == 0 || clips == nullptr) {
        add(request);
        return parts;
    }
    for (unsigned int i = 0; i < clipCount; ++i) {
        DCRect part = request;
        const DCRect clip{clips[i].left, clips[i].top, clips[i].right - 1, clips[i].bottom - 1};
        if (ClipRectToBounds(&part, &clip))
            add(part);
    }
    return parts;
}

// Keeps of every part what lies in the area.
void keepWithin(std::vector<DCRect>* parts, const DCRect& area)
{
    std::vector<DCRect> kept;
    for (DCRect part : *parts)
        if (ClipRectToBounds(&part, &area))
            kept.push_back(part);
    *parts = kept;
}

DCRect boundsOf(const std::vector<DCRect>& parts)
{
    DCRect bounds = parts.front();
    for (const DCRect& part : parts)
        bounds = DCUnionRect(bounds, part);
    return bounds;
}

// One draw of DCRIP_DrawSurface, as its steps share it.
struct SurfaceDraw {
    DCSurfaceTarget target;  // the destination's buffer
    bool destMono = false;
    DCScaledArea area;        // the request's source position (surface coordinates) and both sizes
    DCRect whole{};           // the destination rectangle in buffer coordinates
    std::vector<DCRect> parts;  // what is drawn of it, in buffer coordinates
};

// A block of its own as the raster calls read it.
DCBlockRef ownedBlock(const DCBlock& block, long width, long height, unsigned int format)
{
    return DCBlockRef{block.get(), DCBlockStride(width, format), format, width, height};
}

// The source copy from the screen: rows of the session's store moved to the destination. Where
// the sizes differ only the common part is copied. In the store itself a single part moves its
// rows in an order that reads each row before it is overwritten; several parts read from a copy.
void screenCopy(const SurfaceDraw& draw, IRIPSession* session)
{
    const DCSurfaceTarget& target = draw.target;
    const DCRect& dest = draw.whole;
    AbstractgfxBackingStore* store = session != nullptr ? session->getBackingStore() : nullptr;
    uint32_t* storeBits = store != nullptr ? store->getBits() : nullptr;
    if (storeBits == nullptr || getBPPfromFormat(target.format) != 32)
        return;
    const long storeWidth = store->getWidth();
    const long storeHeight = store->getHeight();
    const long x = draw.area.x - session->GetVirtualDesktopOrgX();
    const long y = draw.area.y - session->GetVirtualDesktopOrgY();
    const long columns = std::min(draw.area.sourceWidth, widthOf(dest));
    const long rows = std::min(draw.area.sourceHeight, heightOf(dest));
    if (columns <= 0 || rows <= 0)
        return;
    // Destination pixel (u, v) reads store pixel (x + u - dest.left, y + v - dest.top).
    std::vector<DCRect> parts = draw.parts;
    keepWithin(&parts, DCRect{dest.left, dest.top, dest.left + columns - 1, dest.top + rows - 1});
    keepWithin(&parts, DCRect{dest.left - x, dest.top - y, dest.left - x + storeWidth - 1,
                              dest.top - y + storeHeight - 1});
    if (parts.empty())
        return;

    DCBlockRef from{reinterpret_cast<const unsigned char*>(storeBits), 4 * storeWidth, target.format, storeWidth,
                    storeHeight};
    long fromX = x - dest.left;  // add to a destination column to get the source column
    long fromY = y - dest.top;
    const bool sameBuffer = from.bits == target.bits;
    DCBlock copy;
    if (sameBuffer && parts.size() > 1) {
        const DCRect bounds = boundsOf(parts);
        const DCRect area{bounds.left + fromX, bounds.top + fromY, bounds.right + fromX, bounds.bottom + fromY};
        copy = DCDuplicateBits(from, &area);
        if (!copy)
            return;
        from = ownedBlock(copy, widthOf(bounds), heightOf(bounds), target.format);
        fromX = -bounds.left;
        fromY = -bounds.top;
    }
    for (const DCRect& part : parts) {
        const bool upwards = copy == nullptr && sameBuffer && fromY < 0;
        const size_t bytes = static_cast<size_t>(widthOf(part)) * 4;
        for (long i = 0; i < heightOf(part); ++i) {
            const long row = upwards ? part.bottom - i : part.top + i;
            std::memmove(target.bits + row * target.stride + part.left * 4,
                         from.bits + (row + fromY) * from.stride + (part.left + fromX) * 4, bytes);
        }
    }
}

// The source block that the parts read, with the destination position that its (x, y) stands for.
struct PartsSource {
    DCSourceBits bits;
    DCRect origin{};
};

// The source's pixels for the parts, in the destination's format and size. Without a stretch only
// the parts whose source pixels exist stay in the draw, and only their bounds are read; with one,
// only the part of the stretched block that the parts draw is made.
PartsSource sourceForParts(SurfaceDraw& draw, AbstractgfxSurface* source, const DCSourceConversion& conversion)
{
    PartsSource result;
    result.origin = draw.whole;
    const DCSurfaceTarget from = DCSurfaceTarget::of(source, source->IsWindow() || source->IsScreen());
    const DCRect& whole = draw.whole;
    const long x = draw.area.x + from.offsetX;
    const long y = draw.area.y + from.offsetY;
    if (!draw.area.stretches()) {
        keepWithin(&draw.parts, DCRect{whole.left - x, whole.top - y, whole.left - x + from.width - 1,
                                       whole.top - y + from.height - 1});
        if (draw.parts.empty())
            return result;
        result.origin = boundsOf(draw.parts);
        const long width = widthOf(result.origin);
        const long height = heightOf(result.origin);
        const DCScaledArea read{x + result.origin.left - whole.left, y + result.origin.top - whole.top, width, height,
                                width, height};
        result.bits = DCConvertSourceBits(from, read, draw.target, conversion);
    } else {
        result.origin = boundsOf(draw.parts);
        const DCRect drawn{result.origin.left - whole.left, result.origin.top - whole.top,
                           result.origin.right - whole.left, result.origin.bottom - whole.top};
        DCScaledArea read = draw.area;
        read.x = x;
        read.y = y;
        result.bits = DCConvertSourceBits(from, read, draw.target, conversion, &drawn);
    }
    return result;
}

// The brush block over the parts' bounds: the context's pattern tiled from its origin (or its
// foreground colour), a monochrome pattern in the foreground and background colours on a colour
// destination.
struct PartsBrush {
    DCBlock block;
    DCRect area{};
};

PartsBrush brushForParts(const SurfaceDraw& draw, AbstractgfxGraphics* graphics)
{
    PartsBrush brush;
    brush.area = boundsOf(draw.parts);
    const unsigned int format = draw.target.format;
    AbstractgfxSurface* pattern = graphics->getPattern();
    brush.block = DCGetPatternBits(&brush.area, format, pattern, graphics->getPatternX(), graphics->getPatternY(),
                                   graphics->getForeColor());
    DCSurfaceTarget patternPixels;
    if (brush.block && pattern != nullptr && pattern->isMono() && !draw.destMono &&
        DCReadPattern(pattern, &patternPixels)) {
        const long width = widthOf(brush.area);
        const long height = heightOf(brush.area);
        const DCRect all{0, 0, width - 1, height - 1};
        brush.block = DCConvertFromMono(ownedBlock(brush.block, width, height, format), &all,
                                        graphics->getForeColor(), graphics->getBackColor(), format);
    }
    return brush;
}

// DCCopyPixels for each part: the source from the part's place relative to the source's origin,
// the brush from the part's place in the brush's area.
void copyParts(const SurfaceDraw& draw, const PartsSource& source, const PartsBrush& brush, unsigned int code)
{
    const DCBlockRef pattern =
        ownedBlock(brush.block, widthOf(brush.area), heightOf(brush.area), draw.target.format);
    for (const DCRect& part : draw.parts) {
        const long sx = source.bits.x + part.left - source.origin.left;
        const long sy = source.bits.y + part.top - source.origin.top;
        const DCRect sourceRect{sx, sy, sx + widthOf(part) - 1, sy + heightOf(part) - 1};
        const long px = part.left - brush.area.left;
        const long py = part.top - brush.area.top;
        const DCRect patternRect{px, py, px + widthOf(part) - 1, py + heightOf(part) - 1};
        DCCopyPixels(source.bits.pixels, &sourceRect, draw.target, &part, pattern, &patternRect, code);
    }
}

// The general path: the source and brush blocks that the code reads, then the copy of the parts;
// nothing is drawn when a block the code reads could not be made.
void drawThroughBlocks(SurfaceDraw& draw, AbstractgfxGraphics* graphics, AbstractgfxSurface* source,
                       unsigned int color, unsigned int code)
{
    const bool usesSource = DCRopUsesSource(code);
    const bool usesPattern = DCRopUsesPattern(code);
    PartsSource bits{DCSourceBits{}, draw.whole};
    if (usesSource && source != nullptr)
        bits = sourceForParts(draw, source,
                              DCSourceConversion{source->isMono(), draw.destMono, color, graphics->getBackColor()});
    PartsBrush brush;
    if (usesPattern && !draw.parts.empty())
        brush = brushForParts(draw, graphics);
    if ((!usesSource || bits.bits.pixels.bits != nullptr) && (!usesPattern || brush.block))
        copyParts(draw, bits, brush, code);
    if (usesSource && source != nullptr)
        source->releaseBits();
}

} // namespace

DCSourceBits DCConvertSourceBits(const DCBlockRef& source, const DCScaledArea& area, const DCBlockRef& dest,
                                 const DCSourceConversion& conversion, const DCRect* part)
{
    DCSourceBits result;
    if (source.bits == nullptr)
        return result;
    result.pixels = source;
    result.x = area.x;
    result.y = area.y;
    // Nearest-pixel stretching first: the conversions below work pixel by pixel, so they give the
    // same result after it, and they then read only the block.
    long width = std::abs(area.destWidth);
    long height = std::abs(area.destHeight);
    if (area.stretches()) {
        result.owned = DCStretchPixels(source, area, part);
        if (!result.owned)
            return DCSourceBits{};
        if (part != nullptr) {
            width = part->right - part->left + 1;
            height = part->bottom - part->top + 1;
        }
        result.pixels = ownedBlock(result.owned, width, height, source.format);
        result.x = 0;
        result.y = 0;
    }
    const DCRect drawn{result.x, result.y, result.x + width - 1, result.y + height - 1};
    DCBlock converted;
    if (conversion.sourceMono && !conversion.destMono)
        converted = DCConvertFromMono(result.pixels, &drawn, conversion.color, conversion.background, dest.format);
    else if (!conversion.sourceMono && conversion.destMono)
        converted = DCConvertToMono(result.pixels, &drawn, conversion.color, dest.format);
    else if (source.format != dest.format)
        converted = DCConvertBitsFormat(result.pixels, &drawn, dest.format);
    else if (!result.owned && result.pixels.bits == dest.bits)
        converted = DCDuplicateBits(result.pixels, &drawn);
    else
        return result;
    if (!converted)
        return DCSourceBits{};
    result.owned = std::move(converted);
    result.pixels = ownedBlock(result.owned, width, height, dest.format);
    result.x = 0;
    result.y = 0;
    return result;
}

bool DCRIP_DrawSurface(AbstractgfxSurface* dest, AbstractgfxGraphics* graphics, long sourceX, long sourceY,
                       long sourceWidth, long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                       AbstractgfxSurface* source, unsigned int clipCount, const DCRect* clips, unsigned int color)
{
    if (dest == nullptr || graphics == nullptr)
        return false;
    // The context's clip region replaces the request's clip rectangles.
    if (graphics->getNumClipRects() > 0 && graphics->getClipRects() != nullptr) {
        clipCount = graphics->getNumClipRects();
        clips = graphics->getClipRects();
    }
    SurfaceDraw draw;
    draw.target = DCSurfaceTarget::of(dest, dest->IsWindow() || dest->IsScreen());
    draw.destMono = dest->isMono();
    draw.area = DCScaledArea{sourceX, sourceY, sourceWidth, sourceHeight, destWidth, destHeight};
    const unsigned int code = graphics->getRop3();
    IRIPSession* session = FindRIPSession(dest->getSessionId());
    if (destWidth > 0 && destHeight > 0 && draw.target.bits != nullptr)
        draw.parts = destinationParts(DCRect{destX, destY, destX + destWidth - 1, destY + destHeight - 1},
                                      draw.target, clipCount, clips);
    draw.whole = DCRect{destX + draw.target.offsetX, destY + draw.target.offsetY,
                        destX + draw.target.offsetX + destWidth - 1, destY + draw.target.offsetY + destHeight - 1};

    if (source == nullptr && code == DCRopSrcCopy && !draw.destMono) {
        screenCopy(draw, session);
    } else if (!draw.parts.empty()) {
        // Any other draw from the screen reads the session's screen surface.
        if (source == nullptr && session != nullptr)
            source = session->getTopLevelSurface();
        drawThroughBlocks(draw, graphics, source, color, code);
    }
    dest->addInvalidRect(destX, destY, destX + destWidth, destY + destHeight);
    dest->releaseBits();
    return true;
}
