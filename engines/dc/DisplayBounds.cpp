#include "dc/DisplayBounds.h"

#include <SDL2/SDL_video.h>

#include <atomic>

#include "dc/RootWin.h"

namespace {

class SDLDisplayBounds : public IDisplayBounds {
public:
    int getNumVideoDisplays() override { return SDL_GetNumVideoDisplays(); }
    int getDisplayBounds(int index, SDL_Rect* rect) override { return SDL_GetDisplayBounds(index, rect); }
    int getDisplayUsableBounds(int index, SDL_Rect* rect) override { return SDL_GetDisplayUsableBounds(index, rect); }
};

SDLDisplayBounds sdlBounds;
std::atomic<IDisplayBounds*> installed{nullptr};

DCRect toRect(const SDL_Rect& r) { return DCRect{r.x, r.y, static_cast<long>(r.x) + r.w, static_cast<long>(r.y) + r.h}; }

} // namespace

IDisplayBounds* SetDisplayBounds(IDisplayBounds* source) { return installed.exchange(source); }

IDisplayBounds& DisplayBounds()
{
    IDisplayBounds* source = installed.load();
    return source != nullptr ? *source : sdlBounds;
}

DCMonitors DCTakeMonitors(unsigned int sessionId, bool usableWidthAsRight)
{
    IDisplayBounds& displays = DisplayBounds();
    DCMonitors monitors;
    int count = 1;
    if (bUseMultiMonitors(sessionId))
        count = displays.getNumVideoDisplays();
    if (count < 1)
        return monitors;
    monitors.count = static_cast<unsigned int>(count);
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{0, 0, 0, 0};
        if (displays.getDisplayBounds(i, &r) != 0)
            r = SDL_Rect{0, 0, 0, 0};
        monitors.bounds.push_back(toRect(r));
        monitors.workAreas.push_back(toRect(r));
    }
    SDL_Rect usable{0, 0, 0, 0};
    if (displays.getDisplayUsableBounds(0, &usable) == 0) {
        const long b = monitors.bounds[0].bottom;
        DCRect& work = monitors.workAreas[0];
        work.left = usable.x;
        work.top = b - usable.y - usable.h;
        work.right = usableWidthAsRight ? usable.w : monitors.bounds[0].right;
        work.bottom = b - usable.y;
    }
    return monitors;
}
