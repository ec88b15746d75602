/*
 * Selects where display areas come from and turns them into a session's monitor rectangles.
 * DisplayBounds falls back to a source with no displays, so its callers get a usable reference in
 * every case. DCTakeMonitors fills both lists from the full bounds and then lets DCFirstWorkArea
 * replace the first work area, which needs the first bounds to be known.
 */
#include "dc/DisplayBounds.h"

#include <atomic>

#include "dc/DCObjectFactory.h"
#include "dc/RootWin.h"

namespace {

std::atomic<IDisplayBounds*> installed{nullptr};

// Without a presentation layer there is no display.
class HeadlessDisplayBounds : public IDisplayBounds {
public:
    int getNumVideoDisplays() override { return 0; }
    int getDisplayBounds(int, DCDisplayArea*) override { return -1; }
    int getDisplayUsableBounds(int, DCDisplayArea*) override { return -1; }
};

DCRect toRect(const DCDisplayArea& r)
{
    // Widening x and y first makes the sums in long rather than int. The edges are exclusive: x 10
    // and w 100 give right 110.
    return DCRect{r.x, r.y, static_cast<long>(r.x) + r.w, static_cast<long>(r.y) + r.h};
}

} // namespace

IDisplayBounds* SetDisplayBounds(IDisplayBounds* source) { return installed.exchange(source); }

IDisplayBounds& DisplayBounds()
{
    static HeadlessDisplayBounds headless;
    if (IDisplayBounds* source = installed.load())
        return *source;
    IDisplayBounds* shown = nativeDisplayBounds();
    return shown != nullptr ? *shown : headless;
}

DCMonitors DCTakeMonitors(unsigned int sessionId, bool usableWidthAsRight)
{
    IDisplayBounds& displays = DisplayBounds();
    DCMonitors monitors;
    int count = 1;
    if (bUseMultiMonitors(sessionId))
        count = displays.getNumVideoDisplays();
    // Past this test there is at least one monitor, which the [0] accesses below rely on.
    if (count < 1)
        return monitors;
    monitors.count = static_cast<unsigned int>(count);
    for (int i = 0; i < count; ++i) {
        DCDisplayArea r;
        // A display that cannot be read keeps its place as an empty rectangle, so indexes still
        // match.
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
    // Measures upward from the bottom: with b 1080, y 30 and h 1000, top is 50 and bottom 1050.
    work->top = b - usable.y - usable.h;
    work->right = usableWidthAsRight ? usable.w : firstBounds.right;
    work->bottom = b - usable.y;
    return true;
}
