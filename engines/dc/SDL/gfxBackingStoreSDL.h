#pragma once
// The backing store shown on screen: the software store's pixels seen as an SDL surface of
// SDL's XBGR8888 format (red first in memory, the fourth byte ignored), so a pixel the host drew
// with alpha 0 still shows opaque.

#include "dc/RIP/gfxBackingStoreRIP.h"

struct SDL_Surface;

class gfxBackingStoreSDL : public gfxBackingStoreRIP {
public:
    gfxBackingStoreSDL() = default;
    ~gfxBackingStoreSDL() override;

    // The software store's checked size and pixels, then the surface over them; false, with
    // the store as it was, where the software store refuses.
    bool createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                            bool allocate) override;

    // The surface over the whole store (owned by the store); null without pixels.
    SDL_Surface* getSurface() const { return m_surface; }
    // A new surface over the store's pixels from (x, y), clipped to the store (the caller frees
    // it, before the store changes); null when the area lies outside the store.
    SDL_Surface* getSubSurface(int x, int y, int width, int height) const;

private:
    void freeSurface();

    SDL_Surface* m_surface = nullptr;
};
