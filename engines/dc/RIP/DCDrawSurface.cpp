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

// The source copy from the screen: rows of the session's store moved to the destination. Where
// the sizes differ only the common part is copied. In the store itself a single part moves its
// rows in an order that reads each row before it is overwritten; several parts read from a copy.
void screenCopy(const DCSurfaceTarget& target, std::vector<DCRect> parts, const DCRect& dest, IRIPSession* session,
                long sourceX, long sourceY, long sourceWidth, long sourceHeight)
{
    AbstractgfxBackingStore* store = session != nullptr ? session->getBackingStore() : nullptr;
    uint32_t* storeBits = store != nullptr ? store->getBits() : nullptr;
    if (storeBits == nullptr || getBPPfromFormat(target.format) != 32)
        return;
    const long storeWidth = store->getWidth();
    const long storeHeight = store->getHeight();
    const long x = sourceX - session->GetVirtualDesktopOrgX();
    const long y = sourceY - session->GetVirtualDesktopOrgY();
    const long columns = std::min(sourceWidth, widthOf(dest));
    const long rows = std::min(sourceHeight, heightOf(dest));
    if (columns <= 0 || rows <= 0)
        return;
    // Destination pixel (u, v) reads store pixel (x + u - dest.left, y + v - dest.top).
    keepWithin(&parts, DCRect{dest.left, dest.top, dest.left + columns - 1, dest.top + rows - 1});
    keepWithin(&parts, DCRect{dest.left - x, dest.top - y, dest.left - x + storeWidth - 1,
                              dest.top - y + storeHeight - 1});
    if (parts.empty())
        return;

    const unsigned char* from = reinterpret_cast<const unsigned char*>(storeBits);
    long fromStride = 4 * storeWidth;
    long fromX = x - dest.left;  // add to a destination column to get the source column
    long fromY = y - dest.top;
    const bool sameBuffer = from == target.bits;
    DCBlock copy;
    if (sameBuffer && parts.size() > 1) {
        const DCRect bounds = boundsOf(parts);
        const DCRect area{bounds.left + fromX, bounds.top + fromY, bounds.right + fromX, bounds.bottom + fromY};
        copy = DCDuplicateBits(from, &area, target.format, fromStride);
        if (!copy)
            return;
        from = copy.get();
        fromStride = DCBlockStride(widthOf(bounds), target.format);
        fromX = -bounds.left;
        fromY = -bounds.top;
    }
    for (const DCRect& part : parts) {
        const bool upwards = copy == nullptr && sameBuffer && fromY < 0;
        const size_t bytes = static_cast<size_t>(widthOf(part)) * 4;
        for (long i = 0; i < heightOf(part); ++i) {
            const long row = upwards ? part.bottom - i : part.top + i;
            std::memmove(target.bits + row * target.stride + part.left * 4,
                         from + (row + fromY) * fromStride + (part.left + fromX) * 4, bytes);
        }
    }
}

} // namespace

DCSourceBits DCConvertSourceBits(const unsigned char* pixels, long sourceX, long sourceY, long sourceWidth,
                                 long sourceHeight, long destWidth, long destHeight, unsigned int sourceFormat,
                                 long sourceStride, unsigned int destFormat, bool sourceMono, bool destMono,
                                 unsigned int color, const unsigned char* destPixels, unsigned int background,
                                 long readWidth, long readHeight, const DCRect* part)
{
    DCSourceBits result;
    if (pixels == nullptr)
        return result;
    result.bits = pixels;
    result.stride = sourceStride;
    result.x = sourceX;
    result.y = sourceY;
    // Nearest-pixel stretching first: the conversions below work pixel by pixel, so they give the
    // same result after it, and they then read only the block.
    long width = std::abs(destWidth);
    long height = std::abs(destHeight);
    if (sourceWidth != destWidth || sourceHeight != destHeight) {
        result.owned = DCStretchPixels(pixels, sourceX, sourceY, sourceWidth, sourceHeight, destWidth, destHeight,
                                       sourceFormat, sourceStride, readWidth, readHeight, part);
        if (!result.owned)
            return DCSourceBits{};
        if (part != nullptr) {
            width = part->right - part->left + 1;
            height = part->bottom - part->top + 1;
        }
        result.bits = result.owned.get();
        result.stride = DCBlockStride(width, sourceFormat);
        result.x = 0;
        result.y = 0;
    }
    const DCRect area{result.x, result.y, result.x + width - 1, result.y + height - 1};
    DCBlock converted;
    if (sourceMono && !destMono)
        converted = DCConvertFromMono(result.bits, &area, sourceFormat, result.stride, color, background, destFormat);
    else if (!sourceMono && destMono)
        converted = DCConvertToMono(result.bits, &area, sourceFormat, result.stride, color, destFormat);
    else if (sourceFormat != destFormat)
        converted = DCConvertBitsFormat(result.bits, &area, sourceFormat, result.stride, destFormat);
    else if (!result.owned && result.bits == destPixels)
        converted = DCDuplicateBits(result.bits, &area, sourceFormat, result.stride);
    else
        return result;
    if (!converted)
        return DCSourceBits{};
    result.owned = std::move(converted);
    result.bits = result.owned.get();
    result.stride = DCBlockStride(width, destFormat);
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
    if (graphics->getNumClipRects() > 0 && graphics->getClipRects() != nullptr) {
        clipCount = graphics->getNumClipRects();
        clips = graphics->getClipRects();
    }
    const DCSurfaceTarget target = DCSurfaceTarget::of(dest, dest->IsWindow() || dest->IsScreen());
    const unsigned int code = graphics->getRop3();
    IRIPSession* session = FindRIPSession(dest->getSessionId());
    std::vector<DCRect> parts;
    if (destWidth > 0 && destHeight > 0 && target.bits != nullptr)
        parts = destinationParts(DCRect{destX, destY, destX + destWidth - 1, destY + destHeight - 1}, target,
                                 clipCount, clips);
    // The destination rectangle in buffer coordinates.
    const DCRect whole{destX + target.offsetX, destY + target.offsetY, destX + target.offsetX + destWidth - 1,
                       destY + target.offsetY + destHeight - 1};
    const bool usesSource = DCRopUsesSource(code);

    if (source == nullptr && code == DCRopSrcCopy && !dest->isMono()) {
        screenCopy(target, parts, whole, session, sourceX, sourceY, sourceWidth, sourceHeight);
    } else if (!parts.empty()) {
        if (source == nullptr && session != nullptr)
            source = session->getTopLevelSurface();
        DCSourceBits bits;
        DCRect sourceOrigin = whole;  // the destination position that the source bits' (x, y) stands for
        if (usesSource && source != nullptr) {
            const DCSurfaceTarget from = DCSurfaceTarget::of(source, source->IsWindow() || source->IsScreen());
            const long x = sourceX + from.offsetX;
            const long y = sourceY + from.offsetY;
            if (sourceWidth == destWidth && sourceHeight == destHeight) {
                // Only the parts whose source pixels exist are drawn.
                keepWithin(&parts, DCRect{whole.left - x, whole.top - y, whole.left - x + from.width - 1,
                                          whole.top - y + from.height - 1});
                if (!parts.empty()) {
                    sourceOrigin = boundsOf(parts);
                    bits = DCConvertSourceBits(from.bits, x + sourceOrigin.left - whole.left,
                                               y + sourceOrigin.top - whole.top, widthOf(sourceOrigin),
                                               heightOf(sourceOrigin), widthOf(sourceOrigin), heightOf(sourceOrigin),
                                               from.format, from.stride, target.format, source->isMono(),
                                               dest->isMono(), color, target.bits, graphics->getBackColor(),
                                               from.width, from.height);
                }
            } else {
                // Only the part of the stretched block that the parts draw is made.
                sourceOrigin = boundsOf(parts);
                const DCRect drawn{sourceOrigin.left - whole.left, sourceOrigin.top - whole.top,
                                   sourceOrigin.right - whole.left, sourceOrigin.bottom - whole.top};
                bits = DCConvertSourceBits(from.bits, x, y, sourceWidth, sourceHeight, destWidth, destHeight,
                                           from.format, from.stride, target.format, source->isMono(), dest->isMono(),
                                           color, target.bits, graphics->getBackColor(), from.width, from.height,
                                           &drawn);
            }
        }
        DCBlock pattern;
        DCRect patternArea{};
        if (DCRopUsesPattern(code) && !parts.empty()) {
            patternArea = boundsOf(parts);
            AbstractgfxSurface* brush = graphics->getPattern();
            pattern = DCGetPatternBits(&patternArea, target.format, brush, graphics->getPatternX(),
                                       graphics->getPatternY(), graphics->getForeColor());
            DCSurfaceTarget brushPixels;
            if (pattern && brush != nullptr && brush->isMono() && !dest->isMono() &&
                DCReadPattern(brush, &brushPixels)) {
                const DCRect all{0, 0, widthOf(patternArea) - 1, heightOf(patternArea) - 1};
                pattern = DCConvertFromMono(pattern.get(), &all, target.format,
                                            DCBlockStride(widthOf(patternArea), target.format),
                                            graphics->getForeColor(), graphics->getBackColor(), target.format);
            }
        }
        const bool ready = (!usesSource || bits.bits != nullptr) && (!DCRopUsesPattern(code) || pattern);
        const long patternStride = DCBlockStride(widthOf(patternArea), target.format);
        for (const DCRect& part : parts) {
            if (!ready)
                break;
            const long sx = bits.x + part.left - sourceOrigin.left;
            const long sy = bits.y + part.top - sourceOrigin.top;
            const DCRect sourceRect{sx, sy, sx + widthOf(part) - 1, sy + heightOf(part) - 1};
            const long px = part.left - patternArea.left;
            const long py = part.top - patternArea.top;
            const DCRect patternRect{px, py, px + widthOf(part) - 1, py + heightOf(part) - 1};
            DCCopyPixels(bits.bits, &sourceRect, target.format, bits.stride, target.bits, &part, target.format,
                         target.stride, pattern.get(), &patternRect, target.format, patternStride, code);
        }
        if (usesSource && source != nullptr)
            source->releaseBits();
    }
    dest->addInvalidRect(destX, destY, destX + destWidth, destY + destHeight);
    dest->releaseBits();
    return true;
}
