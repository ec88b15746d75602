/*
 * Shows the software backing store's pixels in SDL windows without copying them into a second
 * buffer: the SDL surface lies directly over the store's memory. refresh() presents the session's
 * invalid box in the root or embedding window, and refreshWindow() presents the part of the store
 * under one host window. Both turn desktop coordinates into store coordinates by subtracting the
 * screen's origin, and clip before presenting. The surface is rebuilt whenever the store is
 * created again.
 */
#include "dc/SDL/gfxBackingStoreSDL.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "dc/GlobalData.h"
#include "dc/RootWin.h"
#include "dc/SDL/NativeX11.h"
#include "dc/SDL/WindowSDL.h"
#include "dc/SessionData.h"
#include "platform/view/SurfaceView.h"

namespace {

SDL_Surface* SurfaceOver(uint32_t* pixels, int width, int height, int rowPixels)
{
    // The surface borrows the pixels and must not be used after they are freed. The pitch is in
    // bytes, at 4 bytes a pixel.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, rowPixels * 4,
                                                              SDL_PIXELFORMAT_XBGR8888);
    // Pixels are copied as they are, so the store's alpha values have no influence on what is
    // shown.
    if (surface != nullptr)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

// The part of the rectangle (x, y, width, height; any 32-bit values) that lies in a store of the
// given size; empty (zero width) when none does.
SDL_Rect ClipToStore(long x, long y, long width, long height, unsigned int storeWidth, unsigned int storeHeight)
{
    // For x -10 and width 50 the left edge becomes 0 and the right edge 40, leaving a width of 40.
    const long left = std::max(x, 0L);
    const long top = std::max(y, 0L);
    const long right = std::min(x + width, static_cast<long>(storeWidth));
    const long bottom = std::min(y + height, static_cast<long>(storeHeight));
    if (left >= right || top >= bottom)
        return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top)};
}

} // namespace

gfxBackingStoreSDL::~gfxBackingStoreSDL()
{
    freeSurface();
    if (m_embedded != nullptr)
        SDL_DestroyWindow(m_embedded);
}

SDL_Window* gfxBackingStoreSDL::embeddingWindow()
{
    const unsigned long long handle = GetEmbeddingWindowHandle(m_sessionId);
    // The handle is remembered even when no window could be wrapped, so a failed attempt is not
    // repeated at each refresh until the handle changes.
    if (handle == m_embeddedHandle)
        return m_embedded;
    if (m_embedded != nullptr)
        SDL_DestroyWindow(m_embedded);
    m_embedded = nullptr;
    m_embeddedHandle = handle;
    // SDL wraps the window without owning it: destroying the wrapper leaves the X window alone.
    if (X11WindowExists(handle))
        m_embedded = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(handle)));
    return m_embedded;
}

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
    // The old surface still refers to the previous buffer, so it goes before a new one is laid
    // over the current bits. Without a buffer the surface stays null and nothing is presented.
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
    // In a store 800 pixels wide, the area at (10, 2) starts 2 * 800 + 10 = 1610 pixels in. The
    // sub-surface keeps the full store's row length, shares its pixels, and is the caller's to
    // free.
    auto* pixels = static_cast<uint32_t*>(m_surface->pixels) + static_cast<std::size_t>(area.y) * m_width + area.x;
    return SurfaceOver(pixels, area.w, area.h, static_cast<int>(m_width));
}

int gfxBackingStoreSDL::refresh()
{
    SDL_Window* root = GetRootWindow(m_sessionId);
    if (root == nullptr)
        root = embeddingWindow();
    GlobalData* registry = GlobalData::findGlobalData();
    SessionData* state = registry != nullptr ? registry->findSessionData(m_sessionId) : nullptr;
    if (root == nullptr || state == nullptr || m_surface == nullptr)
        return 0;
    DCRect screen;
    GetRootWinScreenRect(&screen, m_sessionId);
    const DCRect box = state->getInvalidBox();
    // With the screen's left edge at 1920, a box starting at 1930 starts at 10 in the store.
    const SDL_Rect damaged = ClipToStore(box.left - screen.left, box.top - screen.top, box.right - box.left,
                                         box.bottom - box.top, m_width, m_height);
    if (damaged.w == 0)
        return 0;
    view::SurfaceView rootView(root);
    rootView.present(m_surface, {damaged}, SDL_Point{0, 0});
    return 0;
}

void gfxBackingStoreSDL::refreshWindow(SDL_Window* window, bool ownExpose)
{
    WindowSDL* host = WindowSDL::of(window);
    if (host == nullptr)
        return;
    DCRect screen;
    GetRootWinScreenRect(&screen, m_sessionId);
    const long dx = host->getX() - screen.left;
    const long dy = host->getY() - screen.top;
    const long width = host->getWidth();
    const long height = host->getHeight();
    // A window wholly outside the store has nothing to show.
    if (dx >= static_cast<long>(m_width) || dy >= static_cast<long>(m_height) || dx + width <= 0 || dy + height <= 0)
        return;
    VL_SDLView* view = VL_SDLView::of(window);
    if (m_surface != nullptr && view != nullptr) {
        // After the window's own redraw request only its damage is copied. Any other expose, or no
        // recorded damage, takes all of the window that lies on the store.
        const std::optional<SDL_Rect> damage = ownExpose ? host->getDamage() : std::nullopt;
        SDL_Rect part = ClipToStore(dx, dy, width, height, m_width, m_height);
        if (damage) {
            // The damage in window coordinates, kept within the window, then placed on the store.
            const SDL_Rect bounds{0, 0, static_cast<int>(width), static_cast<int>(height)};
            SDL_Rect inside;
            // With the window at (100, 50) on the store, damage at (5, 5) is read from (105, 55).
            // Damage wholly outside the window leaves an empty part.
            part = SDL_IntersectRect(&*damage, &bounds, &inside)
                       ? ClipToStore(dx + inside.x, dy + inside.y, inside.w, inside.h, m_width, m_height)
                       : SDL_Rect{0, 0, 0, 0};
        }
        if (part.w > 0)
            view->present(m_surface, {part}, SDL_Point{static_cast<int>(dx), static_cast<int>(dy)});
    }
    // Runs even when nothing was presented, so that the damage is dropped and the next invalidate
    // can request a redraw.
    host->validate();
}
