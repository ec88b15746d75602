/*
 * Hands the display calls that a request makes through DCRequestTarget to the WndGfxImpl behind
 * m_model, one model call per method, made before the method returns. Nothing is stored, checked
 * or reordered on the way, so ids, counts and pointers arrive as they were given, and an exception
 * from the model passes on to the caller. Most methods keep both name and arguments. Those that
 * adapt something are placeWindow, SetClipRegion, createDefinedSurface and the two that cast const
 * away, clipCursor and setDesktopAttributes.
 */
#include "dc/requests/WndGfxTarget.h"

#include "dc/WndGfxImpl.h"

void WndGfxTarget::activateWindow(unsigned long window)
{
    m_model.activateWindow(window);
}

// Both ids are unsigned long, so swapping window and owner would still compile. The same goes for
// the other calls here that take two ids.
void WndGfxTarget::changeOwnership(unsigned long window, unsigned long owner)
{
    m_model.changeOwnership(window, owner);
}

void WndGfxTarget::clipCursor(const DCRect* rect)
{
    // The cast changes the type alone: a null rect stays null, and the model gets the caller's own
    // rectangle, not a copy. The caller passed it as const, so this relies on the model not
    // writing through the pointer.
    m_model.clipCursor(const_cast<DCRect*>(rect));
}

// The rectangle is given by its four edges and is followed by a separate x, y position. All six
// are long, so their order is the one thing that tells them apart.
void WndGfxTarget::createCaret(unsigned long id, unsigned long window, long left, long top, long right, long bottom, long x, long y)
{
    m_model.createCaret(id, window, left, top, right, bottom, x, y);
}

void WndGfxTarget::createColormap(unsigned long id)
{
    m_model.createColormap(id);
}

void WndGfxTarget::createCursor(unsigned long id, unsigned long surface, unsigned long mask, short hotX, short hotY, int kind)
{
    m_model.createCursor(id, surface, mask, hotX, hotY, kind);
}

void WndGfxTarget::createGraphics(unsigned long id)
{
    m_model.createGraphics(id);
}

void WndGfxTarget::createSurface(unsigned long id, long width, long height, long depth)
{
    m_model.createSurface(id, width, height, depth);
}

void WndGfxTarget::createWindow(unsigned long id, unsigned long owner, long style, long flags)
{
    m_model.createWindow(id, owner, style, flags);
}

void WndGfxTarget::destroyCaret(unsigned long id)
{
    m_model.destroyCaret(id);
}

// Spelled with a capital M, unlike createColormap and setColormap. Each spelling has to match the
// base class exactly, or override fails to compile.
void WndGfxTarget::destroyColorMap(unsigned long id)
{
    m_model.destroyColorMap(id);
}

void WndGfxTarget::destroyCursor(unsigned long id)
{
    m_model.destroyCursor(id);
}

void WndGfxTarget::destroyGraphics(unsigned long id)
{
    m_model.destroyGraphics(id);
}

void WndGfxTarget::destroySurface(unsigned long id)
{
    m_model.destroySurface(id);
}

void WndGfxTarget::destroyWindow(unsigned long id)
{
    m_model.destroyWindow(id);
}

void WndGfxTarget::messageBeep()
{
    m_model.messageBeep();
}

void WndGfxTarget::setBackgroundMode(unsigned long gc, int mode)
{
    m_model.setBackgroundMode(gc, mode);
}

void WndGfxTarget::setCaretPosition(unsigned long id, long x, long y)
{
    m_model.setCaretPosition(id, x, y);
}

void WndGfxTarget::setCaretVisible(unsigned long id, bool visible)
{
    m_model.setCaretVisible(id, visible);
}

void WndGfxTarget::setCapture(unsigned long window)
{
    m_model.setCapture(window);
}

// The surface comes first and the colour map second, whereas setColors and setColorMasks start
// with the colour map.
void WndGfxTarget::setColormap(unsigned long surface, unsigned long colorMap)
{
    m_model.setColormap(surface, colorMap);
}

void WndGfxTarget::setColorMasks(unsigned long colorMap, unsigned long red, unsigned long green, unsigned long blue)
{
    m_model.setColorMasks(colorMap, red, green, blue);
}

void WndGfxTarget::setCursor(unsigned long id)
{
    m_model.setCursor(id);
}

void WndGfxTarget::setCursorPos(unsigned long id, long x, long y)
{
    m_model.setCursorPos(id, x, y);
}

void WndGfxTarget::setPattern(unsigned long gc, unsigned long surface)
{
    m_model.setPattern(gc, surface);
}

void WndGfxTarget::setPatternOrg(unsigned long gc, long x, long y)
{
    m_model.setPatternOrg(gc, x, y);
}

void WndGfxTarget::setRasterMode(unsigned long gc, int mode)
{
    m_model.setRasterMode(gc, mode);
}

void WndGfxTarget::setScreenBltState(unsigned long surface, bool allowed)
{
    m_model.setScreenBltState(surface, allowed);
}

void WndGfxTarget::setSurfaceId(unsigned long window, unsigned long surface)
{
    m_model.setSurfaceId(window, surface);
}

// Takes a position and a size, not the four edges that createCaret and fillRectangle take. No
// conversion between the two forms happens here.
void WndGfxTarget::setWindowBounds(unsigned long window, long x, long y, long width, long height)
{
    m_model.setWindowBounds(window, x, y, width, height);
}

void WndGfxTarget::setWindowLong(unsigned long window, int index, long value)
{
    m_model.setWindowLong(window, index, value);
}

void WndGfxTarget::placeWindow(unsigned long window, unsigned long after, short order, bool flag)
{
    // Calls the five-argument setWindowStackOrder of the model, a different overload from the
    // id-list one used further down. The last argument is fixed to false, because the interface
    // has no parameter for it; a caller that needs true there would need a wider placeWindow.
    m_model.setWindowStackOrder(window, after, order, flag, false);
}

void WndGfxTarget::setWindowVisible(unsigned long window, bool visible, bool second)
{
    m_model.setWindowVisible(window, visible, second);
}

void WndGfxTarget::showCursor(bool show, bool absolute)
{
    m_model.showCursor(show, absolute);
}

void WndGfxTarget::PushPixels(unsigned long gc, unsigned long surface, int maskFlag, const DCRect* rect)
{
    m_model.PushPixels(gc, surface, maskFlag, rect);
}

void WndGfxTarget::setDesktopAttributes(unsigned long window, unsigned short flags, unsigned long mask, unsigned long image, unsigned int titleLength, const wchar_t* title, int state, unsigned int count, const DCRect* rects)
{
    // title and rects lose their const for this call, as in clipCursor, and the model again sees
    // the caller's memory. titleLength goes with title and count with rects; the length is passed
    // on as given and is not recomputed from a terminator.
    m_model.setDesktopAttributes(window, flags, mask, image, titleLength, const_cast<wchar_t*>(title), state, count, const_cast<DCRect*>(rects));
}

// item is a pointer to non-const, so the model is able to change the caller's structure; values is
// read-only.
void WndGfxTarget::updateSystemMenu(unsigned long window, unsigned int operation, tagMENUITEMINFOW* item, const unsigned long* values)
{
    m_model.updateSystemMenu(window, operation, item, values);
}

void WndGfxTarget::fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right, long bottom)
{
    m_model.fillRectangle(gc, surface, left, top, right, bottom);
}

// A count of 0 is not filtered out: the model is called for an empty list too. The other list
// calls here behave the same way.
void WndGfxTarget::fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects)
{
    m_model.fillRectangles(gc, surface, count, rects);
}

// The rectangle comes by value, so unlike PushPixels, which takes a pointer, there is no null
// case.
void WndGfxTarget::DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect)
{
    m_model.DrawRectangle(gc, surface, rect);
}

void WndGfxTarget::DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects)
{
    m_model.DrawRectangles(gc, surface, count, rects);
}

void WndGfxTarget::DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points)
{
    m_model.DrawPolyline(gc, surface, count, points);
}

// Has the same parameter list as DrawPolyline, so mixing up the two would compile. count is handed
// on unchanged, neither halved nor doubled to turn points into segments.
void WndGfxTarget::DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points)
{
    m_model.DrawSegments(gc, surface, count, points);
}

void WndGfxTarget::DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to)
{
    m_model.DrawLine(gc, surface, from, to);
}

void WndGfxTarget::setForegroundColor(unsigned long gc, unsigned int color) { m_model.setForegroundColor(gc, color); }

void WndGfxTarget::setBackgroundColor(unsigned long gc, unsigned int color) { m_model.setBackgroundColor(gc, color); }

void WndGfxTarget::setWindowStackOrder(const unsigned long* ids, int count) { m_model.setWindowStackOrder(ids, count); }

// colors is passed as received and is not advanced by first.
void WndGfxTarget::setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                             const unsigned int* colors)
{
    m_model.setColors(colorMap, first, count, colors);
}

void WndGfxTarget::setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data)
{
    m_model.setFontGlyphs(count, byteCount, data);
}

void WndGfxTarget::DrawArcs(unsigned long gc, unsigned long surface, unsigned long count, const DCArc* arcs)
{
    m_model.DrawArcs(gc, surface, count, arcs);
}

void WndGfxTarget::SetClipRegion(unsigned long gc, unsigned int count, const DCRect* rects)
{
    // The model wants count and rectangles as one DCClipRegion, so the pair is wrapped here. The
    // wrapper is a temporary that does not outlast this statement. A count of 0 still makes a
    // region and a call.
    m_model.SetClipRegion(gc, DCClipRegion{count, rects});
}

// Glyph ids, xs, ys and clips each have their own count, and the counts are not compared with each
// other here. Each count stands directly before its array, but rect sits between ys and clipCount.
void WndGfxTarget::drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                            const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                            const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips)
{
    m_model.drawText(gc, surface, glyphCount, glyphIds, xCount, xs, yCount, ys, rect, clipCount, clips);
}

// Eight long values in a row: source x, y, width, height, then the same four for the destination.
// The id of the source surface follows them, while surface is the second argument.
void WndGfxTarget::drawSurface(unsigned long gc, unsigned long surface, long sourceX, long sourceY, long sourceWidth,
                               long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                               unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                               unsigned int ternaryCode)
{
    m_model.drawSurface(gc, surface, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY, destWidth, destHeight,
                        sourceId, clipCount, clips, color, ternaryCode);
}

void WndGfxTarget::createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                        long bitsPerPixel, int compression, unsigned long colorMapId,
                                        const unsigned char* data, unsigned long cacheKey,
                                        unsigned long evictionCount, const unsigned long* evictionKeys)
{
    // The interface carries compression as a plain int, so its signature need not name the model's
    // enum. static_cast changes the type without mapping or checking the value. byteCount stands
    // well before data in the list, while evictionCount is directly before evictionKeys.
    m_model.createDefinedSurface(id, width, height, byteCount, bitsPerPixel,
                                 static_cast<DCBitmapCompressionMode>(compression), colorMapId, data, cacheKey,
                                 evictionCount, evictionKeys);
}

void WndGfxTarget::ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int foreground,
                                  unsigned int background, int backgroundMode, unsigned long patternId,
                                  DCPoint patternOrigin, int rasterMode, unsigned char unused, long lineStyle,
                                  int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                  unsigned int planeMask)
{
    // flags and all the values go over together; this method does not look at flags to leave any
    // of them out. The parameter called unused is forwarded as well, since the model's call has a
    // place for it.
    m_model.ChangeGraphics(gc, flags, foreground, background, backgroundMode, patternId, patternOrigin, rasterMode,
                           unused, lineStyle, dashOffset, dashCount, dashes, planeMask);
}
