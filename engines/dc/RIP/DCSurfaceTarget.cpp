/*
 * Gathers what drawing needs to know of a surface's buffer: bits, format, stride, size and offset.
 * A rectangle in surface coordinates is moved and clipped by place before pixels are touched.
 * Clips return false when nothing is left, and a buffer of unknown size counts as 0 x 0, so
 * nothing passes.
 */
#include "dc/RIP/DCSurfaceTarget.h"

#include <algorithm>

#include "dc/AbstractgfxBackingStore.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/RIP/RIPSession.h"

void DCGetBufferSize(AbstractgfxSurface* surface, long* width, long* height)
{
    *width = 0;
    *height = 0;
    if (surface == nullptr)
        return;
    // Windows and screens take their size from the session's backing store rather than from the
    // surface itself.
    if (!surface->IsWindow() && !surface->IsScreen()) {
        *width = std::max(surface->getWidth(), 0L);
        *height = std::max(surface->getHeight(), 0L);
        return;
    }
    IRIPSession* session = FindRIPSession(surface->getSessionId());
    AbstractgfxBackingStore* store = session != nullptr ? session->getBackingStore() : nullptr;
    if (store == nullptr)
        return;
    *width = store->getWidth();
    *height = store->getHeight();
}

DCSurfaceTarget DCSurfaceTarget::of(AbstractgfxSurface* surface, bool withOffset)
{
    DCSurfaceTarget target;
    if (surface == nullptr)
        return target;
    if (withOffset)
        surface->getOffset(&target.offsetX, &target.offsetY);
    target.bits = surface->getBits(&target.format, &target.stride);
    DCGetBufferSize(surface, &target.width, &target.height);
    return target;
}

bool DCSurfaceTarget::place(DCRect* rect) const
{
    // The offset must be added before clipping, because the bounds are in buffer coordinates.
    rect->left += offsetX;
    rect->right += offsetX;
    rect->top += offsetY;
    rect->bottom += offsetY;
    return ClipRectToRect(rect, 0, 0, width, height);
}

bool DCReadPattern(AbstractgfxSurface* pattern, DCSurfaceTarget* target)
{
    if (pattern == nullptr)
        return false;
    DCSurfaceTarget buffer = DCSurfaceTarget::of(pattern, false);
    const long width = pattern->getWidth();
    const long height = pattern->getHeight();
    // The stride is in bytes, so a quarter of it is how many 32-bit pixels a row holds; tileRows
    // reads that many bytes per pixel. On failure the target is left untouched.
    if (buffer.bits == nullptr || width <= 0 || height <= 0 || width > buffer.width || height > buffer.height ||
        width > buffer.stride / 4)
        return false;
    // The buffer may be larger than the pattern, and tiling must repeat at the pattern's size.
    buffer.width = width;
    buffer.height = height;
    *target = buffer;
    return true;
}

bool ClipRectToBounds(DCRect* rect, const DCRect* bounds)
{
    // The rectangle is changed even when the result is false, and its edges may then be crossed.
    rect->left = std::max(rect->left, bounds->left);
    rect->top = std::max(rect->top, bounds->top);
    rect->right = std::min(rect->right, bounds->right);
    rect->bottom = std::min(rect->bottom, bounds->bottom);
    return rect->left <= rect->right && rect->top <= rect->bottom;
}

bool ClipRectToRect(DCRect* rect, long left, long top, long width, long height)
{
    // Bounds are inclusive, so a width of 0 puts the right edge left of the left one and every
    // rectangle fails.
    const DCRect bounds{left, top, left + width - 1, top + height - 1};
    return ClipRectToBounds(rect, &bounds);
}

bool ClipRectToSurfaceBounds(DCRect* rect, AbstractgfxSurface* surface)
{
    long width, height;
    DCGetBufferSize(surface, &width, &height);
    return ClipRectToRect(rect, 0, 0, width, height);
}
