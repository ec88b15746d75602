/*
 * Adapts SDL's display queries to IDisplayBounds, converting rectangles and passing SDL's return
 * values through unchanged.
 */
#include "dc/SDL/SDLDisplayBounds.h"

#include <SDL2/SDL_video.h>

namespace {

DCDisplayArea toArea(const SDL_Rect& r) { return DCDisplayArea{r.x, r.y, r.w, r.h}; }

// SDL's answers with its conventions: a count below 1 or a non-zero result is a failure.
class SDLBounds : public IDisplayBounds {
public:
    int getNumVideoDisplays() override { return SDL_GetNumVideoDisplays(); }
    int getDisplayBounds(int index, DCDisplayArea* area) override
    {
        return read(SDL_GetDisplayBounds, index, area);
    }
    int getDisplayUsableBounds(int index, DCDisplayArea* area) override
    {
        return read(SDL_GetDisplayUsableBounds, index, area);
    }

private:
    // Both bounds queries have this signature, so they share the conversion. On a non-zero result
    // the caller's area keeps what it held before.
    static int read(int (*query)(int, SDL_Rect*), int index, DCDisplayArea* area)
    {
        SDL_Rect r{0, 0, 0, 0};
        const int result = query(index, &r);
        if (result == 0)
            *area = toArea(r);
        return result;
    }
};

} // namespace

IDisplayBounds& SDLDisplayBounds()
{
    // Built on the first call; later calls return the same object.
    static SDLBounds bounds;
    return bounds;
}
