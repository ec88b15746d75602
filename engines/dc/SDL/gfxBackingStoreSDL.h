#pragma once
// The backing store shown on screen: the software store's pixels seen as an SDL surface of
// SDL's XBGR8888 format (red first in memory, the fourth byte ignored), so a pixel the host drew
// with alpha 0 still shows opaque.

#include "dc/RIP/gfxBackingStoreRIP.h"

struct SDL_Surface;
struct SDL_Window;

class gfxBackingStoreSDL : public gfxBackingStoreRIP {
public:
    gfxBackingStoreSDL() = default;
    ~gfxBackingStoreSDL() override;

    // The software store's checked size and pixels, then the surface over them; false, with
    // the store as it was, where the software store refuses.
    bool createBackingStore(unsigned long width, unsigned long height, unsigned int sessionId,
                            bool allocate) override;

    // Framed sessions: copies the session's invalid box into the root window and updates just
    // that rectangle on screen. A session shown in another program's window has no root
    // window: the box goes into that X window when the server knows it, else nowhere. Returns 0.
    int refresh() override;
    // Loose windows: copies the part of the store under a host window into its view, placed as
    // the window lies over the store (rows and columns off the store's edges stay undrawn), and
    // records the refresh with the window. After the window's own redraw request (ownExpose)
    // only what the host drew since the last refresh is copied; after X's exposes and shows,
    // which keep no contents, the whole visible part. Nothing for windows that no WindowSDL made;
    // a window wholly off the store is neither drawn nor validated.
    void refreshWindow(SDL_Window* window, bool ownExpose = false);

    // The surface over the whole store (owned by the store); null without pixels.
    SDL_Surface* getSurface() const { return m_surface; }
    // A new surface over the store's pixels from (x, y), clipped to the store (the caller frees
    // it, before the store changes); null when the area lies outside the store.
    SDL_Surface* getSubSurface(int x, int y, int width, int height) const;

private:
    void freeSurface();
    // The SDL window over the session's embedding window (made once per handle); null without.
    SDL_Window* embeddingWindow();

    SDL_Surface* m_surface = nullptr;
    SDL_Window* m_embedded = nullptr;
    unsigned long long m_embeddedHandle = 0;
};
