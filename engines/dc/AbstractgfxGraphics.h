#pragma once
// A graphics context: the drawing state the host sets for one of its drawing contexts and the
// surface it draws on. The object model calls its setters and drawing operations; the rasteriser
// reads the state through the getters. Setters and drawing operations return true unless their
// comment says otherwise.

#include "dc/DCTypes.h"

class AbstractgfxFontClient;
class AbstractgfxSurface;

class AbstractgfxGraphics {
public:
    virtual ~AbstractgfxGraphics() = default;

    virtual bool init(unsigned int sessionId) = 0;
    virtual bool setSurface(AbstractgfxSurface* surface) = 0;
    virtual bool checkSurface(AbstractgfxSurface* surface) = 0;
    virtual bool releaseSurface() = 0;
    virtual bool makeClipRgn(unsigned int count, const DCRect* rects) = 0;
    virtual bool setForegroundColor(unsigned int color) = 0;
    virtual bool setBackgroundColor(unsigned int color) = 0;
    virtual bool setBackgroundMode(DCBackgroundMode mode) = 0;
    virtual bool setRasterMode(DCBinaryRasterMode mode) = 0;
    virtual bool setLineStyle(long style) = 0;
    virtual bool setDashOffset(int offset) = 0;
    virtual bool setDash(unsigned int count, const unsigned char* dashes) = 0;
    virtual bool setPlaneMask(unsigned int mask) = 0;
    virtual bool setDepth(int depth) = 0;
    virtual bool setTernaryRasterMode(long code) = 0;
    virtual bool setPattern(AbstractgfxSurface* pattern) = 0;
    virtual bool setPatternOrg(int x, int y) = 0;
    virtual bool fillRectangle(long left, long top, long right, long bottom) = 0;
    virtual bool fillRectangles(unsigned long count, const DCRect* rects) = 0;
    virtual bool drawRectangle(long left, long top, long right, long bottom) = 0;
    virtual bool drawRectangles(unsigned long count, const DCRect* rects) = 0;
    virtual bool drawArcs(unsigned long count, const DCArc* arcs) = 0;
    virtual bool drawSegments(unsigned long count, const DCPoint* points) = 0;
    virtual bool drawPolyline(unsigned long count, const DCPoint* points) = 0;
    virtual bool drawLine(DCPoint from, DCPoint to) = 0;
    virtual bool drawText(AbstractgfxFontClient* glyphs, unsigned long count, const unsigned int* ids,
                          unsigned int clipCount, const DCRect* clips, unsigned long xCount, const int* xs,
                          unsigned long yCount, const int* ys, const DCRect* rect) = 0;
    virtual bool drawSurface(long sourceX, long sourceY, long sourceWidth, long sourceHeight, long destX, long destY,
                             long destWidth, long destHeight, AbstractgfxSurface* source, unsigned int clipCount,
                             const DCRect* clips, unsigned int color) = 0;
    virtual bool pushPixels(AbstractgfxSurface* mask, const DCRect* rect) = 0;

    virtual DCBinaryRasterMode getRop2() const = 0;
    // The ternary raster code (the operation index in bits 16-23).
    virtual unsigned int getRop3() const = 0;
    // Colours with the first component in bits 0-7, the second in 8-15, the third in 16-23.
    virtual unsigned int getForeColor() const = 0;
    virtual unsigned int getBackColor() const = 0;
    // The brush pattern, not owned; null for none.
    virtual AbstractgfxSurface* getPattern() const = 0;
    virtual int getPatternX() const = 0;
    virtual int getPatternY() const = 0;
    virtual DCBackgroundMode getBackMode() const = 0;
    // The clip rectangles (left, top, right, bottom as the host gave them); none when the count is 0.
    virtual unsigned int getNumClipRects() const = 0;
    virtual const DCRect* getClipRects() const = 0;
};
