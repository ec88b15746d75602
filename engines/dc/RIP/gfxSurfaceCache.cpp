/*
 * Keeps its own copy of an encoded image and hands it to a surface to decode whenever one is to be
 * defined from it.
 */
#include "dc/RIP/gfxSurfaceCache.h"

#include "dc/AbstractgfxSurface.h"

gfxSurfaceCache::gfxSurfaceCache(long width, long height, unsigned long length, long bitsPerPixel, int compression,
                                 const unsigned char* data, bool used)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_compression(compression), m_used(used)
{
    if (data != nullptr)
        m_data.assign(data, data + length);
}

bool gfxSurfaceCache::createSurface(AbstractgfxSurface* surface, gfxColorMap* colorMap) const
{
    if (surface == nullptr)
        return false;
    // The length is that of the stored copy, so null data is passed on with length 0.
    return surface->createDefinedSurface(m_width, m_height, m_data.size(), m_bitsPerPixel, m_compression, colorMap,
                                         m_data.empty() ? nullptr : m_data.data());
}
