/*
 * Copies the damaged parts of an image to a window's surface and shows just those. The constructor
 * stores the view in the window's data, of() reads it back and the destructor removes it, so the
 * window must outlive the view.
 */
#include "platform/view/SurfaceView.h"

namespace view {

SurfaceView::SurfaceView(SDL_Window* window) : m_window(window)
{
    if (m_window != nullptr)
        SDL_SetWindowData(m_window, DataKey, this);
}

SurfaceView::~SurfaceView()
{
    // A later view on the same window replaces the entry, which must then stay.
    if (m_window != nullptr && SDL_GetWindowData(m_window, DataKey) == this)
        SDL_SetWindowData(m_window, DataKey, nullptr);
}

SurfaceView* SurfaceView::of(SDL_Window* window)
{
    return window == nullptr ? nullptr : static_cast<SurfaceView*>(SDL_GetWindowData(window, DataKey));
}

std::vector<SDL_Rect> SurfaceView::present(SDL_Surface* image, const std::vector<SDL_Rect>& damaged, SDL_Point origin)
{
    std::vector<SDL_Rect> updated;
    SDL_Surface* screen = m_window != nullptr ? SDL_GetWindowSurface(m_window) : nullptr;
    if (screen == nullptr || image == nullptr)
        return updated;
    SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
    const SDL_Rect imageBounds{0, 0, image->w, image->h};
    const SDL_Rect screenBounds{0, 0, screen->w, screen->h};
    for (const SDL_Rect& rect : damaged) {
        SDL_Rect source;
        if (!SDL_IntersectRect(&rect, &imageBounds, &source))
            continue;
        SDL_Rect shifted{source.x - origin.x, source.y - origin.y, source.w, source.h};
        SDL_Rect target;
        if (!SDL_IntersectRect(&shifted, &screenBounds, &target))
            continue;
        // Carries the window's clipping back to the image. With origin.x 10, a source at x 5 of
        // width 20 shifts to -5, is clipped to 0 with width 15, and so reads from image x 10.
        source.x = target.x + origin.x;
        source.y = target.y + origin.y;
        source.w = target.w;
        source.h = target.h;
        // A copy, because SDL_BlitSurface writes the clipped rectangle back into its argument.
        SDL_Rect destination = target;
        if (SDL_BlitSurface(image, &source, screen, &destination) == 0)
            updated.push_back(target);
    }
    if (!updated.empty())
        SDL_UpdateWindowSurfaceRects(m_window, updated.data(), static_cast<int>(updated.size()));
    return updated;
}

} // namespace view
