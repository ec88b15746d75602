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
