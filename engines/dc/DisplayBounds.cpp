#include "dc/DisplayBounds.h"

#include <atomic>

#include "dc/RootWin.h"
#include "dc/SDL/SDLDisplayBounds.h"

namespace {

std::atomic<IDisplayBounds*> installed{nullptr};

DCRect toRect(const DCDisplayArea& r)
{
    return DCRect{r.x, r.y, static_cast<long>(r.x) + r.w, static_cast<long>(r.y) + r.h};
}

} // namespace

IDisplayBounds* SetDisplayBounds(IDisplayBounds* source) { return installed.exchange(source); }

IDisplayBounds& DisplayBounds()
{
    IDisplayBounds* source = installed.load();
    return source != nullptr ? *source : SDLDisplayBounds();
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
        DCDisplayArea r;
        if (displays.getDisplayBounds(i, &r) != 0)
            r = DCDisplayArea{};
        monitors.bounds.push_back(toRect(r));
        monitors.workAreas.push_back(toRect(r));
    }
    DCFirstWorkArea(displays, monitors.bounds[0], usableWidthAsRight, &monitors.workAreas[0]);
    return monitors;
}

bool DCFirstWorkArea(IDisplayBounds& displays, DCRect const& firstBounds, bool usableWidthAsRight, DCRect* work)
{
    DCDisplayArea usable;
    if (displays.getDisplayUsableBounds(0, &usable) != 0)
        return false;
    const long b = firstBounds.bottom;
    work->left = usable.x;
    work->top = b - usable.y - usable.h;
    work->right = usableWidthAsRight ? usable.w : firstBounds.right;
    work->bottom = b - usable.y;
    return true;
}
