#include "dc/requests/WndGfxTarget.h"

#include "dc/WndGfxImpl.h"

void WndGfxTarget::fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right, long bottom)
{
    m_model.fillRectangle(gc, surface, left, top, right, bottom);
}

void WndGfxTarget::fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects)
{
    m_model.fillRectangles(gc, surface, count, rects);
}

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
    m_model.SetClipRegion(gc, DCClipRegion{count, rects});
}

void WndGfxTarget::drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                            const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                            const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips)
{
    m_model.drawText(gc, surface, glyphCount, glyphIds, xCount, xs, yCount, ys, rect, clipCount, clips);
}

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
    m_model.ChangeGraphics(gc, flags, foreground, background, backgroundMode, patternId, patternOrigin, rasterMode,
                           unused, lineStyle, dashOffset, dashCount, dashes, planeMask);
}
