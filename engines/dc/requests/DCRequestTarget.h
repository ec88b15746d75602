#pragma once
// What the display requests call on a session's object model. The object model WndGfxImpl
// answers through WndGfxTarget; the tests record the calls. Ids are the host's ids; the graphics
// context and surface of a drawing call are the session's current ones.

#include "dc/DCTypes.h"

class DCRequestTarget {
public:
    virtual ~DCRequestTarget() = default;

    virtual void fillRectangle(unsigned long gc, unsigned long surface, long left, long top, long right,
                               long bottom) = 0;
    virtual void fillRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) = 0;
    virtual void DrawRectangle(unsigned long gc, unsigned long surface, DCRect rect) = 0;
    virtual void DrawRectangles(unsigned long gc, unsigned long surface, unsigned long count, const DCRect* rects) = 0;
    virtual void DrawPolyline(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) = 0;
    virtual void DrawSegments(unsigned long gc, unsigned long surface, unsigned long count, const DCPoint* points) = 0;
    virtual void DrawLine(unsigned long gc, unsigned long surface, DCPoint from, DCPoint to) = 0;
    virtual void setForegroundColor(unsigned long gc, unsigned int color) = 0;
    virtual void setBackgroundColor(unsigned long gc, unsigned int color) = 0;
    virtual void setWindowStackOrder(const unsigned long* ids, int count) = 0;
    virtual void setColors(unsigned long colorMap, unsigned long first, unsigned long count,
                           const unsigned int* colors) = 0;
    virtual void setFontGlyphs(unsigned long count, unsigned long byteCount, const unsigned char* data) = 0;
    virtual void DrawArcs(unsigned long gc, unsigned long surface, unsigned long count, const DCArc* arcs) = 0;
    virtual void SetClipRegion(unsigned long gc, unsigned int count, const DCRect* rects) = 0;
    virtual void drawText(unsigned long gc, unsigned long surface, unsigned long glyphCount,
                          const unsigned int* glyphIds, unsigned long xCount, const int* xs, unsigned long yCount,
                          const int* ys, const DCRect* rect, unsigned int clipCount, const DCRect* clips) = 0;
    virtual void drawSurface(unsigned long gc, unsigned long surface, long sourceX, long sourceY, long sourceWidth,
                             long sourceHeight, long destX, long destY, long destWidth, long destHeight,
                             unsigned long sourceId, unsigned int clipCount, const DCRect* clips, unsigned int color,
                             unsigned int ternaryCode) = 0;
    virtual void createDefinedSurface(unsigned long id, long width, long height, unsigned long byteCount,
                                      long bitsPerPixel, int compression, unsigned long colorMapId,
                                      const unsigned char* data, unsigned long cacheKey, unsigned long evictionCount,
                                      const unsigned long* evictionKeys) = 0;
    virtual void ChangeGraphics(unsigned long gc, unsigned long flags, unsigned int foreground,
                                unsigned int background, int backgroundMode, unsigned long patternId,
                                DCPoint patternOrigin, int rasterMode, unsigned char unused, long lineStyle,
                                int dashOffset, unsigned int dashCount, const unsigned char* dashes,
                                unsigned int planeMask) = 0;
};
