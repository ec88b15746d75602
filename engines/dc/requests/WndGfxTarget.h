#pragma once
// The display requests' calls passed to the session's object model.

#include "dc/requests/DCRequestTarget.h"

class WndGfxImpl;

class WndGfxTarget : public DCRequestTarget {
public:
    explicit WndGfxTarget(WndGfxImpl& model) : m_model(model) {}

    void fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right,
                       long bottom) override;
    void fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    void DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect) override;
    void DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) override;
    void DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) override;
    void DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to) override;
    void setForegroundColor(unsigned long gc, unsigned int color) override;
    void setBackgroundColor(unsigned long gc, unsigned int color) override;
    void setWindowStackOrder(const unsigned long* ids, int count) override;
    void setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                   const unsigned int* colors) override;
    void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) override;
    void DrawArcs(unsigned long gc, unsigned long surface, unsigned long count, const DCArc* arcs) override;
    void SetClipRegion(unsigned long gc, unsigned int count, const DCRect* rects) override;
    void drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                          const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                          const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips) override;
    void drawSurface(unsigned long gc, unsigned long surface, long sourceX, long sourceY, long sourceWidth,
                             long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                             unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                             unsigned int ternaryCode) override;
    void createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                      long bitsPerPixel, int compression, unsigned long colorMapId,
                                      const unsigned char* data, unsigned long cacheKey, unsigned long evictionCount,
                                      const unsigned long* evictionKeys) override;
    void ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int foreground,
                                unsigned int background, int backgroundMode, unsigned long patternId,
                                DCPoint patternOrigin, int rasterMode, unsigned char unused, long lineStyle,
                                int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                unsigned int planeMask) override;

private:
    WndGfxImpl& m_model;
};
