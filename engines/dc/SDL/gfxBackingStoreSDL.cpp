#include "dc/SDL/gfxBackingStoreSDL.h"

#include <SDL.h>

namespace {

SDL_Surface* SurfaceOver(uint32_t* pixels, int width, int height, int rowPixels)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, rowPixels * 4,
                                                              SDL_PIXELFORMAT_XBGR8888);
    if (surface != nullptr)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

} // namespace

gfxBackingStoreSDL::~gfxBackingStoreSDL() { freeSurface(); }

void gfxBackingStoreSDL::freeSurface()
{
    SDL_FreeSurface(m_surface);
    m_surface = nullptr;
}

bool gfxBackingStoreSDL::createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                                            bool allocate)
{
    if (!gfxBackingStoreRIP::createBackingStore(width, height, sessionId, allocate))
        return false;
    freeSurface();
    if (hasBuffer())
        m_surface = SurfaceOver(getBits(), static_cast<int>(m_width), static_cast<int>(m_height),
                                static_cast<int>(m_width));
    return true;
}

SDL_Surface* gfxBackingStoreSDL::getSubSurface(int x, int y, int width, int height) const
{
    if (m_surface == nullptr)
        return nullptr;
    const SDL_Rect wanted{x, y, width, height};
    const SDL_Rect store{0, 0, static_cast<int>(m_width), static_cast<int>(m_height)};
    SDL_Rect area;
    if (!SDL_IntersectRect(&wanted, &store, &area))
        return nullptr;
    auto* pixels = static_cast<uint32_t*>(m_surface->pixels) + static_cast<std::size_t>(area.y) * m_width + area.x;
    return SurfaceOver(pixels, area.w, area.h, static_cast<int>(m_width));
}
