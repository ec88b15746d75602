/*
 * Holds the drawing state of one graphics context and passes itself, with the target surface, to
 * the DCRIP functions that do the drawing. Fills, masks, text and surface copies go through
 * withCaretsHidden, which takes the carets off a window or screen surface for the time of the
 * call; outlines and lines are broken up here and go to those functions directly. The session is
 * looked up by the id that init stores, so init must run before a null surface can be resolved to
 * the session's screen.
 */
#include "dc/RIP/gfxGraphicsRIP.h"

#include <cstdio>

#include "dc/AbstractDCCaret.h"
#include "dc/AbstractWindow.h"
#include "dc/AbstractgfxSurface.h"
#include "dc/DCObjectFactory.h"
#include "dc/RIP/DCDrawSurface.h"
#include "dc/RIP/DCDrawText.h"
#include "dc/RIP/DCFill.h"
#include "dc/RIP/DCLine.h"
#include "dc/RIP/DCScreenOverlay.h"
#include "dc/RIP/RIPSession.h"

namespace {

constexpr DCBinaryRasterMode InvertMode = 4;

} // namespace

AbstractgfxGraphics* CreateDCgfxGraphics() { return new gfxGraphicsRIP(); }

// Sets every caret in the map to the given visibility and tells whether there was at least one,
// which is how withCaretsHidden knows if it has anything to show again.
bool setCaretVisibleHelper(DCCaretMap* carets, bool visible)
{
    if (carets == nullptr)
        return false;
    bool any = false;
    DCCaretMap::Iter entries(carets);
    AbstractDCCaret* caret = nullptr;
    while (entries.next(nullptr, &caret)) {
        if (caret == nullptr)
            continue;
        caret->setVisible(visible);
        any = true;
    }
    return any;
}

// A dash list is usable only when it has entries and none of them is 0: {4, 2} passes, {4, 0} and
// an empty list do not.
bool checkDashes(unsigned int count, const unsigned char* dashes)
{
    if (count == 0 || dashes == nullptr)
        return false;
    for (unsigned int i = 0; i < count; ++i)
        if (dashes[i] == 0)
            return false;
    return true;
}

gfxGraphicsRIP::~gfxGraphicsRIP()
{
    // The layered window exists only if drawScreenOutline created one; it belongs to this context
    // and goes back to the overlay that made it.
    if (m_layeredWindow != nullptr)
        if (IDCScreenOverlay* overlay = nativeScreenOverlay())
            overlay->destroyScreenLayeredWindow(m_layeredWindow);
    releaseSurface();
}

// Looked up on each use instead of being kept, because the directory's pointer is valid only until
// the session ends.
IRIPSession* gfxGraphicsRIP::session() const { return FindRIPSession(m_sessionId); }

bool gfxGraphicsRIP::init(unsigned int sessionId)
{
    m_sessionId = sessionId;
    return true;
}

bool gfxGraphicsRIP::setSurface(AbstractgfxSurface* surface)
{
    releaseSurface();
    // Null stands for the session's screen surface. Without a session, or before it has a screen
    // surface, m_surface stays null and withCaretsHidden refuses to draw.
    if (surface == nullptr)
        if (IRIPSession* state = session())
            surface = state->getTopLevelSurface();
    m_surface = surface;
    return true;
}

bool gfxGraphicsRIP::checkSurface(AbstractgfxSurface* surface)
{
    // The surface is replaced only when it differs from the current one, so repeated calls with
    // the same surface cost nothing.
    return surface == m_surface || setSurface(surface);
}

bool gfxGraphicsRIP::makeClipRgn(unsigned int count, const DCRect* rects)
{
    // The context keeps its own copy of the rectangles; a count of 0 or a null pointer leaves the
    // list empty.
    m_clips.clear();
    if (count != 0 && rects != nullptr)
        m_clips.assign(rects, rects + count);
    return true;
}

bool gfxGraphicsRIP::setForegroundColor(unsigned int color)
{
    m_foreground = color;
    return true;
}

bool gfxGraphicsRIP::setBackgroundColor(unsigned int color)
{
    m_background = color;
    return true;
}

bool gfxGraphicsRIP::setBackgroundMode(DCBackgroundMode mode)
{
    m_backMode = mode;
    return true;
}

bool gfxGraphicsRIP::setRasterMode(DCBinaryRasterMode mode)
{
    m_rop2 = mode;
    return true;
}

bool gfxGraphicsRIP::setLineStyle(long style)
{
    m_lineStyle = style;
    return true;
}

bool gfxGraphicsRIP::setDashOffset(int offset)
{
    m_dashOffset = offset;
    return true;
}

bool gfxGraphicsRIP::setDash(unsigned int count, const unsigned char* dashes)
{
    m_dashValid = false;
    m_dashes.clear();
    if (count != 0 && dashes != nullptr)
        m_dashes.assign(dashes, dashes + count);
    // Judged on the stored copy, so a list with a zero dash is still kept but marked as not valid,
    // and a null pointer with a count ends up as an empty, invalid list.
    m_dashValid = checkDashes(static_cast<unsigned int>(m_dashes.size()), m_dashes.data());
    return true;
}

bool gfxGraphicsRIP::setPlaneMask(unsigned int mask)
{
    // The mask of all planes of the depth, every bit for a depth of 32 or more (a shift by the
    // width of the type or beyond is undefined).
    const unsigned int all = m_depth >= 32 ? 0xFFFFFFFF : m_depth <= 0 ? 0 : (1u << m_depth) - 1;
    m_planeMask = mask;
    // At depth 16 the full mask is 0xFFFF: setting 0xFFFF restricts nothing, while 0x00FF does.
    m_planeMaskRestricts = mask != all;
    return true;
}

bool gfxGraphicsRIP::setDepth(int depth)
{
    // The depth must be stored first, since setPlaneMask compares against it. This call also
    // resets the mask to all planes, so a restricting mask has to be set after the depth.
    m_depth = depth;
    return setPlaneMask(depth >= 32 ? 0xFFFFFFFF : depth <= 0 ? 0 : (1u << depth) - 1);
}

bool gfxGraphicsRIP::setTernaryRasterMode(long code)
{
    m_rop3 = code;
    return true;
}

bool gfxGraphicsRIP::setPattern(AbstractgfxSurface* pattern)
{
    m_pattern = pattern;
    return true;
}

bool gfxGraphicsRIP::setPatternOrg(int x, int y)
{
    m_patternX = x;
    m_patternY = y;
    return true;
}

// Runs draw between hiding and showing the carets and returns its result. Fails without a surface,
// in which case draw is not run.
template <typename Draw>
bool gfxGraphicsRIP::withCaretsHidden(Draw draw)
{
    if (m_surface == nullptr)
        return false;
    // The window gets its chance to check its visibility before anything is drawn on it.
    if (m_surface->IsWindow() && m_surface->getWindow() != nullptr)
        m_surface->getWindow()->verifyVisible();
    // Other surfaces, such as images, are drawn at once; the carets are left alone.
    if (!m_surface->IsScreen() && !m_surface->IsWindow())
        return draw();
    IRIPSession* state = session();
    DCCaretMap* carets = state != nullptr ? state->getCaretMap() : nullptr;
    const bool hidden = setCaretVisibleHelper(carets, false);
    const bool result = draw();
    // Shown again whether or not the drawing succeeded, but only if the first pass found a caret.
    if (hidden)
        setCaretVisibleHelper(carets, true);
    return result;
}

bool gfxGraphicsRIP::fillRectangle(long left, long top, long right, long bottom)
{
    return withCaretsHidden([&] { return DCRIP_FillRectangle(m_surface, this, left, top, right, bottom); });
}

bool gfxGraphicsRIP::fillRectangles(unsigned long count, const DCRect* rects)
{
    return withCaretsHidden([&] { return DCRIP_FillRectangles(m_surface, this, count, rects); });
}

bool gfxGraphicsRIP::pushPixels(AbstractgfxSurface* mask, const DCRect* rect)
{
    // Refused before the carets are touched.
    if (mask == nullptr)
        return false;
    return withCaretsHidden([&] { return DCRIP_pushPixels(m_surface, this, mask, rect); });
}

bool gfxGraphicsRIP::drawText(AbstractgfxFontClient* glyphs, unsigned long count, const unsigned int* ids,
                              unsigned int clipCount, const DCRect* clips, unsigned long xCount, const int* xs,
                              unsigned long yCount, const int* ys, const DCRect* rect)
{
    return withCaretsHidden([&] {
        return DCRIP_DrawText(m_surface, this, glyphs, count, ids, clipCount, clips, xCount, xs, yCount, ys, rect);
    });
}

bool gfxGraphicsRIP::drawSurface(long sourceX, long sourceY, long sourceWidth, long sourceHeight, long destX,
                                 long destY, long destWidth, long destHeight, AbstractgfxSurface* source,
                                 unsigned int clipCount, const DCRect* clips, unsigned int color)
{
    return withCaretsHidden([&] {
        return DCRIP_DrawSurface(m_surface, this, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY,
                                 destWidth, destHeight, source, clipCount, clips, color);
    });
}

// Draws an inverting outline on the screen surface through the overlay when windows are shown on
// their own. False means the outline is not one for the overlay and drawRectangle must fill its
// edges instead; true means it was dealt with, even if nothing was drawn.
bool gfxGraphicsRIP::drawScreenOutline(long left, long top, long right, long bottom)
{
    IRIPSession* state = session();
    if (m_surface == nullptr || !m_surface->IsScreen() || m_rop2 != InvertMode || state == nullptr ||
        !state->isLooseWindows() || m_surface != state->getTopLevelSurface())
        return false;
    IDCScreenOverlay* overlay = nativeScreenOverlay();
    // Without an overlay the outline is dropped, and true keeps drawRectangle from filling it into
    // the surface.
    if (overlay == nullptr)
        return true;
    DCRect root;
    state->getRootWinScreenRect(&root);
    // The ring of the outline: (left, top) to (right - 1, bottom - 1), as the other outlines.
    if (m_layeredWindow == nullptr)
        m_layeredWindow = overlay->createScreenLayeredWindow(
            root.left, state->getDisplayHeight() - (root.bottom - root.top) + root.top, root.right - root.left,
            root.bottom - root.top);
    // The position is relative to the root window, with y measured upwards from its bottom. For a
    // root from (-1920, 0) to (0, 1080), the outline (-1900, 100, -1700, 300) is drawn at x 20, y
    // 780, 200 wide and 200 high.
    if (m_layeredWindow != nullptr && m_foreground == 0)
        overlay->drawLayeredScreenRect(m_layeredWindow, left - root.left, root.bottom - bottom, right - left,
                                       bottom - top);
    return true;
}

bool gfxGraphicsRIP::drawRectangle(long left, long top, long right, long bottom)
{
    if (drawScreenOutline(left, top, right, bottom))
        return true;
    const DCRect rect{left, top, right, bottom};
    return drawRectangles(1, &rect);
}

bool gfxGraphicsRIP::drawRectangles(unsigned long count, const DCRect* rects)
{
    if (rects == nullptr)
        return false;
    // Edges (l, t, r, t + 1), (r - 1, t, r, b), (l, b - 1, r, b) and (l, t, l + 1, b), right and
    // bottom exclusive, as the inclusive rectangles the fill takes.
    std::vector<DCRect> edges;
    // Four edges for each rectangle: (10, 10, 20, 15) becomes (10, 10, 19, 10), (19, 10, 19, 14),
    // (10, 14, 19, 14) and (10, 10, 10, 14).
    edges.reserve(4 * count);
    for (unsigned long i = 0; i < count; ++i) {
        const DCRect& r = rects[i];
        edges.push_back(DCRect{r.left, r.top, r.right - 1, r.top});
        edges.push_back(DCRect{r.right - 1, r.top, r.right - 1, r.bottom - 1});
        edges.push_back(DCRect{r.left, r.bottom - 1, r.right - 1, r.bottom - 1});
        edges.push_back(DCRect{r.left, r.top, r.left, r.bottom - 1});
    }
    return DCRIP_FillRectangles(m_surface, this, edges.size(), edges.data());
}

bool gfxGraphicsRIP::drawArcs(unsigned long, const DCArc*)
{
    std::fputs("drawArcs called but not supported.\n", stderr);
    return true;
}

bool gfxGraphicsRIP::drawLines(unsigned long count, const DCPoint* points, unsigned long step)
{
    if (points == nullptr)
        return false;
    bool result = true;
    // Each line joins a point to the next one, and step says how far to move on: five points give
    // four joined lines with step 1, but two separate ones with step 2, the fifth point being left
    // over. Writing i + 1 < count also keeps a count of 0 from wrapping, so fewer than two points
    // draw nothing and return true.
    for (unsigned long i = 0; i + 1 < count; i += step)
        result = DCRIP_breakLineIntoRects(m_surface, this, static_cast<int>(points[i].x),
                                          static_cast<int>(points[i].y), static_cast<int>(points[i + 1].x),
                                          static_cast<int>(points[i + 1].y));
    return result;
}

bool gfxGraphicsRIP::drawSegments(unsigned long count, const DCPoint* points) { return drawLines(count, points, 2); }

bool gfxGraphicsRIP::drawPolyline(unsigned long count, const DCPoint* points) { return drawLines(count, points, 1); }

bool gfxGraphicsRIP::drawLine(DCPoint from, DCPoint to)
{
    // Goes the way of a polyline with two points, which yields exactly one line.
    const DCPoint points[2] = {from, to};
    return drawPolyline(2, points);
}
